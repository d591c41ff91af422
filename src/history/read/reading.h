// Reading the tests of several records files, in order, through a selection;
// reading a roster's file; and how the reading of a file went, in words.
// Stage: read; includes base.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "history/base/names.h"
#include "history/read/records_reader.h"
#include "history/read/roster.h"
#include "history/read/shared_names.h"
#include "history/read/test_copies.h"
#include "history/read/test_record.h"

namespace history {

/// Which tests a report takes.
struct Selection {
  std::optional<std::string> player;
  bool foldNames = false;
  std::optional<std::int64_t> sinceDay;
  std::optional<std::int64_t> untilDay;
  // The day the report is made on: tests that started after it are counted
  // as later, and left out with `leaveOutLater` (--as-of) or kept (a clock
  // that ran ahead of today's).
  std::optional<std::int64_t> reportDay = std::nullopt;
  bool leaveOutLater = false;

  [[nodiscard]] bool takes(const TestRecord& test) const;
  /// Whether the test is of the player asked for (of every player without one).
  [[nodiscard]] bool takesPlayer(const TestRecord& test) const;
  /// Whether the test started within the days asked for (any test without a
  /// window; none of unknown start with one).
  [[nodiscard]] bool takesDay(const TestRecord& test) const;
  /// Whether the test started after the report's day (never without one).
  [[nodiscard]] bool isLater(const TestRecord& test) const;
};

/// What the files of one report share: which tests it takes, and the count
/// that orders the tests read.
struct ReadingState {
  explicit ReadingState(Selection taken, bool passOverCopies = false)
      : selection(std::move(taken)) {
    if (passOverCopies) {
      copies.emplace();
    }
  }

  Selection selection;
  std::uint64_t sequence = 0;
  // Where files may copy one another: a test another file (or an earlier
  // reading of the same file) gave is passed over and counted. The filter
  // remembers each test it sees (about 80 bytes: two files of 200,000 tests
  // peak at 37 MB, one alone at 6.5 MB): with `windowFirst`
  // it sees only the tests within the days, else every test of the player
  // asked for, so that the count of those outside the days holds no copy.
  std::optional<CopyFilter> copies;
  // With `copies`, the names whose tests it sees (a copy has its original's
  // name): those that two files hold. Null: every test's.
  const SharedNames* copiedNames = nullptr;
  bool windowFirst = false;
  std::uint32_t readings = 0;  // readings of files from their start, numbered for `copies`
};

enum class ReadStatus {
  read,         // read through to the end of what is there
  cannotOpen,   // ReadResult::error says why
  notRegular,   // a followed file that is no regular file (a pipe, a device): not read
  readError,    // a read failed; what came before it was handed over
  outOfMemory,  // in reading or in handing over a test
};

/// What one call of RecordsFile::read came to. The counts are of this call.
struct ReadResult {
  ReadStatus status = ReadStatus::read;
  int error = 0;                    // the errno of a file that could not be opened
  bool restarted = false;           // read from its start again: what came before is stale
  bool shrank = false;              // restarted because it is shorter than what was read
  bool more = false;                // the call's budget ran out: the file has more to read
  bool stopped = false;             // the receiver of the tests asked to stop
  std::uint64_t bytes = 0;          // bytes read
  std::uint64_t tests = 0;          // tests handed over
  std::uint64_t skippedLines = 0;   // lines not part of a whole entry
  std::uint64_t outsideWindow = 0;  // the player's tests left out by the days
  std::uint64_t copies = 0;         // the player's tests passed over as copies
  // Those copies by the reading (see ReadingState::readings) that holds them.
  std::map<std::uint32_t, std::uint64_t> copiesHeldBy = {};
  std::uint64_t later = 0;  // tests within the days that started after the report's day
};

/// The bytes of a file before a place: the first ones and the last ones, by
/// hash, so that a file rewritten before there is told from one that grew.
struct FileMarks {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool operator==(const FileMarks&) const = default;
};

/// The marks of the bytes of `fd` before `end`.
FileMarks marksOfBytes(int fd, std::uint64_t end);

/// Receives a selected test and its place in the order; false to stop.
using TestUse = std::function<bool(const TestRecord&, TestOrder)>;

/// One records file ("-" is standard input), read as far as it goes and, on
/// a later call, from there on: a file that grows is followed. Between calls
/// the file is closed and only a small record of it is kept (where reading
/// stopped, what tells a rewrite, an unfinished entry), so that any number
/// of files can be followed. Never prints; the caller says what each result
/// means, once.
class RecordsFile {
 public:
  /// A `followed` file is read only while it is a regular file: a pipe or a
  /// device under its name is not opened for reading (a pipe never ends,
  /// /dev/zero never ends, and neither can be told to have been rewritten).
  explicit RecordsFile(std::string name, bool followed = false)
      : name_(std::move(name)), followed_(followed) {}

  /// Opens the file, hands each selected test read since the last call to
  /// `use`, and closes it. An entry whose end has not been written yet waits
  /// for a later call; with `finishing` the input ends here, and its lines
  /// count as skipped. A file that shrank, was replaced by another, or whose
  /// bytes before where reading stopped changed is read again from its start.
  /// At most `budget` bytes are read; ReadResult::more says that the rest
  /// waits for the next call. A file whose size, times and identity are as
  /// they were is not opened at all (one stat), unless `finishing`.
  ReadResult read(ReadingState& shared, const TestUse& use, bool finishing,
                  std::uint64_t budget = std::numeric_limits<std::uint64_t>::max());

  /// The file's bytes before `offset` (an entry boundary) hold no test the
  /// reading takes: its first reading starts there. A reading anew starts
  /// at the beginning.
  void skipTo(std::uint64_t offset) { skipTo_ = offset; }

  [[nodiscard]] const std::string& name() const { return name_; }
  /// Bytes of the file read so far, since it was last read from its start.
  [[nodiscard]] std::uint64_t bytesRead() const { return stoppedAt_; }
  /// This reading's number for the copy filter; 0 before its first test.
  [[nodiscard]] std::uint32_t reading() const { return reading_; }

 private:
  // What stat tells of the file, to see that it changed.
  struct Seen {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
  };
  using Marks = FileMarks;

  int open(const struct stat& named, ReadResult& result) const;
  [[nodiscard]] bool unchanged(const struct stat& named) const;
  [[nodiscard]] bool mustRestart(int fd, const struct stat& now, ReadResult& result) const;
  void startReading();
  void readFrom(int fd, ReadingState& shared, const TestUse& use, bool finishing,
                std::uint64_t budget, ReadResult& result);
  bool handOver(RecordsReader& reader, TestRecord& test, ReadingState& shared, const TestUse& use,
                ReadResult& result);
  void keepWaiting(const RecordsReader& reader, TestRecord& test, bool finishing);
  void note(int fd, const struct stat& now, bool marked);

  std::string name_;
  bool followed_ = false;
  bool known_ = false;    // read at least once: seen_ and marks_ hold
  bool more_ = false;     // the last call left bytes to read
  bool settled_ = false;  // its times were a while old when it was last read
  Seen seen_;
  Marks marks_;
  std::uint64_t stoppedAt_ = 0;  // bytes read of this reading from the start
  std::uint64_t skipTo_ = 0;     // where the first reading starts
  // An entry, or a line, whose end had not been written at the last call.
  struct Waiting {
    TestRecord test;
    RecordsReader::Unfinished reader;
  };
  std::unique_ptr<Waiting> waiting_;
  std::int64_t when_ = 0;
  std::uint32_t reading_ = 0;  // this reading from the start, for the copy filter; 0: none yet
};

/// Whether a test read from a file is taken, as every reader decides: one of
/// the player asked for, no copy of a test that another file gave (`reading`
/// is the file's number for the copy filter; 0 takes the next number on the
/// first test that needs one), within the days, and not after the report's
/// day where such tests are left out. What is left out, and what is taken,
/// is counted in `result`.
bool takesTest(const TestRecord& test, ReadingState& shared, std::uint32_t& reading,
               ReadResult& result);

/// What reading one file came to.
struct FileOutcome {
  std::string name;
  bool read = false;  // false when it could not be opened or read through
  std::uint64_t skippedLines = 0;
  std::uint64_t outsideWindow = 0;  // the player's tests left out by --since or --until
  std::uint64_t copies = 0;         // the player's tests an earlier file also holds, passed over
  // Those copies by the earlier file that holds them, in the order read.
  std::vector<std::pair<std::string, std::uint64_t>> copiesAlsoIn = {};
  std::uint64_t later = 0;  // tests started after the report's day: left out with --as-of
};

/// The pupils' names of a roster file in either of its forms (roster.h): one
/// per line (a UTF-8 byte order mark at its start and a CR before the line
/// end are dropped, empty lines are passed over), or a CSV file's names;
/// nothing after a message.
std::optional<std::vector<std::string>> readRoster(const std::string& path);
/// The roster of a roster file ("-" is standard input); nothing after a message.
std::optional<Roster> readRosterFile(const std::string& path);
/// Memory ran out while reading a file: said on standard error, with the
/// file's name, where it was thrown.
struct OutOfMemoryReading : std::bad_alloc {};

/// Says on standard error what went wrong in reading the file `name`, if
/// anything did; throws OutOfMemoryReading after saying that memory ran out.
void sayHowReadingWent(const std::string& name, const ReadResult& result);

/// What went wrong in reading the file `name`, as sayHowReadingWent says it
/// (without the program's name); empty when nothing did.
std::string readingProblem(const std::string& name, const ReadResult& result);

/// Hands each selected test to `use`, with its place in the order, file by
/// file ("-" is standard input), each read once to its end. Stops early when
/// `use` returns false. A file that cannot be read is reported on standard
/// error and passed over. A test that an earlier file also holds (a copy of
/// that file's) is passed over and counted; the names that could be copied
/// are found first on `threads` threads (shared_names.h). Throws
/// OutOfMemoryReading when memory runs out, in `use` or in reading.
std::vector<FileOutcome> readTests(const std::vector<std::string>& files,
                                   const Selection& selection, const TestUse& use,
                                   unsigned threads = 1);

}  // namespace history
