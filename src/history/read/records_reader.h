// Reading the entries that plinkor appends to records.txt.
// Stage: read; includes base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "history/read/line_source.h"
#include "history/read/test_record.h"

namespace history {

/// Reads whole entries from a file descriptor in constant memory. Lines end
/// in LF or CR LF. An entry is whole only when its nine lines are in their
/// form and its figures can be true together: an elapsed time that plinkor's
/// clock can give (see records_reader.cpp), a right
/// count from 0 to the problem count, the percent and grade plinkor gives that
/// count, the timed score it gives them and the elapsed time, and real dates
/// and times. Every line that is not part of a whole
/// entry is passed over and counted, and so is a line longer than
/// LineSource::LongestLine; an entry whose header continues a line (one cut
/// short before it) is still read.
class RecordsReader {
 public:
  explicit RecordsReader(int fd) : lines_(fd) {}

  /// Where an earlier reader of the same file stopped while following: the
  /// lines of an unfinished entry read so far, and the start of a line not
  /// yet ended. The entry's fields wait in the record passed to next().
  struct Unfinished {
    std::size_t entryLines = 0;
    std::string line;
    bool lineDropped = false;
  };
  /// Goes on from `unfinished`, with `fd` where that reader stopped.
  RecordsReader(int fd, const Unfinished& unfinished)
      : lines_(fd, unfinished.line, unfinished.lineDropped), entryLines_(unfinished.entryLines) {}
  /// Where this reader stopped; nothing unfinished gives an empty line and
  /// no entry lines.
  [[nodiscard]] Unfinished unfinished() const {
    return {entryLines_, std::string(lines_.heldLine()), lines_.heldLineDropped()};
  }

  /// Reads at most `bytes` more from the descriptor in this reader's life
  /// (see LineSource::limitTo).
  void limitTo(std::uint64_t bytes) { lines_.limitTo(bytes); }
  [[nodiscard]] bool budgetSpent() const { return lines_.budgetSpent(); }

  /// Reads from `offset` of the descriptor on (see LineSource::readAt).
  void readAt(std::uint64_t offset) { lines_.readAt(offset); }

  /// The next whole entry; false at the end of the input. `record` is
  /// scratch space until true is returned; while following, it holds the
  /// unfinished entry between calls, so the same one is passed each time.
  bool next(TestRecord& record);

  /// While following, the end of the input is taken as where the writer has
  /// got to: an unfinished last line and entry wait, uncounted, for the rest.
  /// Following stops when the input is known to end there; the next call of
  /// next() then counts what was left unfinished.
  void follow(bool following) {
    following_ = following;
    lines_.holdLastLine(following);
  }

  /// After next() gave false, reads on: bytes appended since come next.
  void readOn() { lines_.readOn(); }

  /// Bytes read from the descriptor so far.
  [[nodiscard]] std::uint64_t bytesRead() const { return lines_.bytesRead(); }
  /// Just after next() gave a test: the bytes of the descriptor up to the
  /// end of its entry.
  [[nodiscard]] std::uint64_t bytesThroughEntry() const { return lines_.bytesHandedOut(); }

  /// Lines passed over so far.
  [[nodiscard]] std::uint64_t skippedLines() const { return skipped_; }

  /// True when reading failed (as opposed to reaching the end).
  [[nodiscard]] bool failed() const { return lines_.failed(); }

 private:
  bool nextLine(std::string_view& line);
  bool nextWholeLine(std::string_view& line);

  LineSource lines_;
  std::string_view pending_;    // the rest of a line that held two
  std::size_t entryLines_ = 0;  // lines of the current entry read so far
  std::uint64_t skipped_ = 0;
  bool following_ = false;
};

}  // namespace history
