// The records files of a live view, followed as tests finish.
// Stage: live; includes base, read, model, class, write.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "history/live/lesson.h"
#include "history/live/live_writers.h"
#include "history/model/state_file.h"
#include "history/read/inputs.h"
#include "history/read/reading.h"
#include "history/read/test_copies.h"

namespace history {

/// The files and folders of the arguments, each file followed from where it
/// was read to; files that appear in a folder later are followed too. The
/// lesson holds the tests of the files as the report would count them: a
/// test in several files counts as often as the file holding it most often
/// holds it, and a file read anew from its start (rewritten, shrunk,
/// replaced) gives its tests anew in place of what it gave before. A file
/// that disappears keeps its tests.
class Follower {
 public:
  /// Bytes read of one file at a time, between looks at `interrupted`.
  static constexpr std::uint64_t SliceBytes = std::uint64_t{4} << 20;

  /// A file read anew makes `lesson` anew (Lesson::anew()), of its class.
  /// With `starts`, a file of the state they are of is read from its start
  /// there, past the entries that started before the lesson's day.
  Follower(std::vector<std::string> arguments, Selection selection, Lesson& lesson,
           std::uint64_t sliceBytes = SliceBytes, const LessonStarts* starts = nullptr);
  /// A check hands the loop back after about this long with more to read.
  static constexpr int CheckMilliseconds = 100;
  /// The folders are looked through again once the time since the last look
  /// is this many times what that look took (of the CPU): each second for a
  /// few hundred folders, every few seconds for thousands.
  static constexpr std::int64_t WalkShare = 250;

  struct Outcome {
    bool changed = false;  // the lesson or the files changed
    bool more = false;     // reading stopped before the end: check again soon
  };
  /// Reads what each file gained, a slice at a time, until everything is
  /// read, `interrupted` returns true (a key or a signal waits) or the time
  /// of a check is up.
  Outcome check(const std::function<bool()>& interrupted);

  /// The tests that came since the last call, in the order of their ends,
  /// each named as the view names its student.
  std::vector<FinishedTest> takeFresh();

  [[nodiscard]] LiveHeader header() const;

  /// What went wrong with a file, and files that shrank, each said once.
  std::vector<std::string> takeProblems() { return std::exchange(problems_, {}); }

  /// True when no file could be followed at all.
  [[nodiscard]] bool followedNone() const { return !followedAny_; }

  /// Every test the lesson holds, in no particular order.
  [[nodiscard]] const std::vector<TestRecord>& shownTests() const { return shown_; }

 private:
  struct Followed {
    explicit Followed(const std::string& path, std::uint32_t number)
        : file(std::make_unique<RecordsFile>(path, true)), number(number) {}
    std::unique_ptr<RecordsFile> file;
    std::uint32_t number;                             // the file's own, for the copy filter
    std::vector<TestRecord> tests;                    // the lesson's tests its reading gave so far
    std::unique_ptr<std::vector<TestRecord>> before;  // while read anew: what it gave
    bool shrank = false;                              // read anew because it shrank
    bool gone = false;
    bool said = false;  // its problem was said
  };

  static std::int64_t cpuNanoseconds();
  bool discover();
  void sayOnce(std::string problem);
  bool saidMissing(const std::string& path);
  bool follow(const std::string& path, Followed& followed, bool& more, bool& read);
  bool take(const std::string& path, Followed& followed, std::vector<TestRecord>& tests,
            const ReadResult& result);
  void add(std::uint32_t file, const TestRecord& test);
  bool rebuild();
  void sayShrunk(const std::string& path, std::size_t went);

  std::vector<std::string> arguments_;
  KeptListings listings_;
  std::uint64_t sliceBytes_;
  const LessonStarts* starts_;
  ReadingState state_;
  Lesson& lesson_;
  CopyFilter copies_{true};
  std::map<std::string, Followed> files_;  // by path: a fixed order
  std::uint32_t numbers_ = 0;
  std::chrono::steady_clock::time_point nextLook_;  // when the folders are looked through again
  std::vector<TestRecord> shown_;
  std::vector<FinishedTest> fresh_;
  std::vector<std::string> problems_;
  std::vector<std::string> shrunk_;  // for the page, as long as the view runs
  std::set<std::string> said_;       // the folders' problems said so far
  bool followedAny_ = false;
};

}  // namespace history
