// Replacing a file whole: SafeOutput, and where -o FILE sends a report.
// Stage: write; includes base, read, model, class.
//
// SafeOutput writes a new file beside the one it replaces, and commit()
// renames it over that file, so that a reader finds the old file or the new
// one, never part of one. The new file goes beside the file a symbolic link
// leads to (Links::followed), so that the link stays a link; it gets the old
// file's mode, or 0666 less the umask when there was none. Until commit()
// succeeds the old file stays as it was: a failed or unfinished write, an
// object destroyed without commit(), or a terminating signal (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, where the program leaves them to end it) leaves
// no temporary file behind. SafeOutput returns errors as errno values and
// prints nothing: the caller says what failed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace history {

class SafeOutput {
 public:
  /// What becomes of a path that is a symbolic link or no regular file.
  enum class Links {
    followed,  // the file a link leads to is replaced
    replaced,  // the name itself is given a new regular file
  };

  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  SafeOutput(SafeOutput&&) = delete;
  SafeOutput& operator=(SafeOutput&&) = delete;
  ~SafeOutput() { abandon(); }

  /// Opens a new file to take the place of `path`, abandoning any before it.
  /// 0, or the errno of what failed.
  int open(const std::string& path, Links links = Links::followed);
  /// Where the new file is written; null when none is open.
  [[nodiscard]] std::FILE* stream() const { return out_; }
  /// The file that commit() replaces.
  [[nodiscard]] const std::string& target() const { return target_; }
  /// Puts the new file, written in full, in place of the target; 0, or the
  /// errno of what failed, after which the new file is gone and the old one
  /// as it was. A write to the stream that failed earlier fails the commit
  /// with EIO: the stream keeps that it failed, not why.
  int commit();
  /// Removes the new file; the old one stays as it was.
  void abandon();

 private:
  int openTemporary();
  int nameUnnamed();

  std::FILE* out_ = nullptr;
  bool unnamed_ = false;  // O_TMPFILE: no name until commit() gives it one
  std::string name_;      // the new file's name, "" while it has none
  std::string target_;
};

/// What -o does with a path that is a symbolic link or no regular file.
enum class Existing {
  followed,  // a link is followed, a terminal, FIFO or device written through
  replaced,  // the name is given a new regular file
};

/// A report that -o sends to a file: into a SafeOutput for a regular file
/// or a new one; straight through for a terminal, /dev/null or a FIFO (when
/// `existing` is followed), and to standard output itself when the path is
/// the file standard output already writes to (a log appended to stays
/// appended to). Messages go to standard error.
class ReportFile {
 public:
  /// False, with a message and nothing created, when it cannot; refuses a
  /// path that names one of `inputs` ("-" is standard input): the report
  /// would take the place of what it is made from.
  bool open(const std::string& path, const std::vector<std::string>& inputs,
            Existing existing = Existing::followed);
  /// Where the report is written once open() succeeded.
  [[nodiscard]] std::FILE* stream() const { return out_; }
  /// When `whole` (the report was written in full), puts it in place; false,
  /// with a message, when that fails. Otherwise it is let go and the old
  /// file stays as it was.
  bool finish(bool whole);

 private:
  SafeOutput file_;
  std::FILE* out_ = nullptr;
  bool through_ = false;  // out_ is a stream of its own on a non-regular file
  std::string shown_;
};

/// A name for a temporary file of this program's: ".plinkor-history-" and 12
/// random hexadecimal digits.
std::string temporaryFileName();

}  // namespace history
