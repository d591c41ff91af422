#include "history/read/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "history/base/group_index.h"
#include "history/base/messages.h"
#include "history/base/text.h"
#include "history/read/records_reader.h"

namespace history {
namespace {

// An open file descriptor for `name`, and what it is; -1 with the errno.
int openQuietly(const std::string& name, struct stat& info, int& error) {
  if (name == "-") {
    return STDIN_FILENO;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  error = errno;
  const bool directory = fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  if (directory) {
    close(fd);
    error = EISDIR;
    return -1;
  }
  return fd;
}

void sayCannotRead(const std::string& name, int error) {
  complain("%s", readingProblem(name, {.status = ReadStatus::cannotOpen, .error = error}).c_str());
}

// An open file descriptor for `name`, or -1 after a message.
int openRecords(const std::string& name) {
  struct stat info {};
  int error = 0;
  const int fd = openQuietly(name, info, error);
  if (fd < 0) {
    sayCannotRead(name, error);
  }
  return fd;
}

// A hash of `size` bytes of `fd` from `at`, and of how many could be read.
std::uint64_t hashOfBytes(int fd, std::uint64_t at, std::uint64_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t part =
        pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(at + got));
    if (part < 0 && errno == EINTR) {
      continue;
    }
    if (part <= 0) {
      break;
    }
    got += static_cast<std::size_t>(part);
  }
  bytes.resize(got);
  return sipHash(0x706c696e6b6f72U, got, bytes);
}

}  // namespace

bool Selection::takes(const TestRecord& test) const { return takesPlayer(test) && takesDay(test); }

bool Selection::takesPlayer(const TestRecord& test) const {
  return !player || sameName(*player, test.player, foldNames);
}

bool Selection::takesDay(const TestRecord& test) const {
  if (!sinceDay && !untilDay) {
    return true;
  }
  if (!test.start.known) {
    return false;  // a window needs a start to place the test in it
  }
  const std::int64_t day = daysFromCivil(test.start.year, test.start.month, test.start.day);
  return (!sinceDay || day >= *sinceDay) && (!untilDay || day <= *untilDay);
}

bool Selection::isLater(const TestRecord& test) const {
  return reportDay && test.start.known &&
         daysFromCivil(test.start.year, test.start.month, test.start.day) > *reportDay;
}

std::optional<Roster> readRosterFile(const std::string& path) {
  const int fd = openRecords(path);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  std::array<char, 4096> block{};
  ssize_t got = 0;
  while ((got = read(fd, block.data(), block.size())) > 0 || (got < 0 && errno == EINTR)) {
    text.append(block.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  }
  const int error = errno;
  if (fd != STDIN_FILENO) {
    close(fd);
  }
  if (got < 0) {
    complain("cannot read '%s': %s", safeText(path, Display{}).c_str(), std::strerror(error));
    return std::nullopt;
  }
  return parseRoster(text, path);
}

std::optional<std::vector<std::string>> readRoster(const std::string& path) {
  const std::optional<Roster> roster = readRosterFile(path);
  return roster ? std::optional(rosterNames(*roster)) : std::nullopt;
}

ReadResult RecordsFile::read(ReadingState& shared, const TestUse& use, bool finishing,
                             std::uint64_t budget) {
  ReadResult result;
  struct stat named {};
  const bool standardInput = name_ == "-";
  if (!standardInput && stat(name_.c_str(), &named) != 0) {
    result.status = ReadStatus::cannotOpen;
    result.error = errno;
    return result;
  }
  if (!standardInput && !finishing && !more_ && unchanged(named)) {
    return result;
  }
  const int fd = open(named, result);
  if (fd < 0) {
    return result;
  }
  readFrom(fd, shared, use, finishing, budget, result);
  if (fd != STDIN_FILENO) {
    close(fd);
  }
  return result;
}

// An open descriptor, or -1 with the status set. A followed file is opened
// without waiting (a pipe without a writer would hold the view up) and only
// when it is a regular file, before and after opening.
int RecordsFile::open(const struct stat& named, ReadResult& result) const {
  if (name_ == "-") {
    return STDIN_FILENO;
  }
  const auto refuses = [&](const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
      result.status = ReadStatus::cannotOpen;
      result.error = EISDIR;
      return true;
    }
    if (followed_ && !S_ISREG(info.st_mode)) {
      result.status = ReadStatus::notRegular;
      return true;
    }
    return false;
  };
  if (refuses(named)) {
    return -1;
  }
  const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC | (followed_ ? O_NONBLOCK : 0));
  if (fd < 0) {
    result.status = ReadStatus::cannotOpen;
    result.error = errno;
    return -1;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || refuses(opened)) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when stat shows the file as it was at the last call, and it had been
// left alone for a while then: a change within the same tick of the file
// system's clock leaves the times as they were.
bool RecordsFile::unchanged(const struct stat& named) const {
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return known_ && settled_ && named.st_dev == seen_.device && named.st_ino == seen_.inode &&
         named.st_size == seen_.size && same(named.st_mtim, seen_.modified) &&
         same(named.st_ctim, seen_.changed);
}

// A file replaced by another under its name, or one that shrank or whose
// bytes before where reading stopped changed, is read again from its start.
bool RecordsFile::mustRestart(int fd, const struct stat& now, ReadResult& result) const {
  if (static_cast<std::uint64_t>(now.st_size) < stoppedAt_) {
    result.shrank = true;
    return true;
  }
  return now.st_dev != seen_.device || now.st_ino != seen_.inode ||
         marksOfBytes(fd, stoppedAt_) != marks_;
}

void RecordsFile::startReading() {
  stoppedAt_ = 0;
  waiting_.reset();
  more_ = false;
  reading_ = 0;  // a reading anew: what it gives again is a copy of the last one's
  // A file's tests of unknown start before its first known one go first.
  when_ = std::numeric_limits<std::int64_t>::min();
}

void RecordsFile::readFrom(int fd, ReadingState& shared, const TestUse& use, bool finishing,
                           std::uint64_t budget, ReadResult& result) {
  struct stat now {};
  const bool regular = fstat(fd, &now) == 0 && S_ISREG(now.st_mode);
  if (!known_) {
    startReading();
    stoppedAt_ = regular ? std::min(skipTo_, static_cast<std::uint64_t>(now.st_size)) : 0;
  } else if (regular && mustRestart(fd, now, result)) {
    result.restarted = true;
    startReading();
  }
  if (stoppedAt_ > 0 && lseek(fd, static_cast<off_t>(stoppedAt_), SEEK_SET) < 0) {
    result.status = ReadStatus::readError;
    return;
  }
  std::optional<RecordsReader> reader;
  TestRecord test;
  if (waiting_) {
    reader.emplace(fd, waiting_->reader);
    test = std::move(waiting_->test);
  } else {
    reader.emplace(fd);
  }
  reader->follow(!finishing);
  if (!finishing) {
    reader->limitTo(budget);  // finishing reads to the end, as it must to count what is left
  }
  try {
    result.stopped = !handOver(*reader, test, shared, use, result);
    keepWaiting(*reader, test, finishing);
  } catch (const std::bad_alloc&) {
    result.status = ReadStatus::outOfMemory;
    return;
  }
  result.skippedLines = reader->skippedLines();
  if (reader->failed()) {
    result.status = ReadStatus::readError;
  }
  result.bytes = reader->bytesRead();
  stoppedAt_ += result.bytes;
  result.more = more_ = reader->budgetSpent();
  note(fd, now, regular && !finishing);
}

// Keeps an entry or a line whose end is not there yet for the next call.
void RecordsFile::keepWaiting(const RecordsReader& reader, TestRecord& test, bool finishing) {
  RecordsReader::Unfinished unfinished = reader.unfinished();
  if (finishing || (unfinished.entryLines == 0 && unfinished.line.empty())) {
    waiting_.reset();
    return;
  }
  waiting_ = std::make_unique<Waiting>(Waiting{std::move(test), std::move(unfinished)});
}

// What tells the next call whether the file changed: its times, size and
// identity, and marks of the bytes read (not needed when it is read once).
void RecordsFile::note(int fd, const struct stat& now, bool marked) {
  known_ = true;
  seen_ = {now.st_dev, now.st_ino, now.st_size, now.st_mtim, now.st_ctim};
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  settled_ = clock.tv_sec - now.st_mtim.tv_sec > 1 && clock.tv_sec - now.st_ctim.tv_sec > 1;
  if (marked) {
    marks_ = marksOfBytes(fd, stoppedAt_);
  }
}

// False when `use` asked to stop.
bool RecordsFile::handOver(RecordsReader& reader, TestRecord& test, ReadingState& shared,
                           const TestUse& use, ReadResult& result) {
  while (reader.next(test)) {
    when_ = test.start.known ? secondsOf(test.start) : when_;
    const TestOrder order{when_, shared.sequence++};
    if (!takesTest(test, shared, reading_, result)) {
      continue;
    }
    if (!use(test, order)) {
      return false;
    }
  }
  return true;
}

namespace {

// Whether the test just read is a copy of one another file (or an earlier
// reading of this one) gave; counted when it is.
bool isCopy(const TestRecord& test, ReadingState& shared, std::uint32_t& reading,
            ReadResult& result) {
  if (!shared.copies ||
      (shared.copiedNames != nullptr && !shared.copiedNames->holds(test.player))) {
    return false;
  }
  reading = reading != 0 ? reading : ++shared.readings;
  if (shared.copies->isNew(test, reading)) {
    return false;
  }
  ++result.copies;
  ++result.copiesHeldBy[shared.copies->lastHolder()];
  return true;
}

}  // namespace

bool takesTest(const TestRecord& test, ReadingState& shared, std::uint32_t& reading,
               ReadResult& result) {
  if (!shared.selection.takesPlayer(test)) {
    return false;
  }
  if (!shared.windowFirst && isCopy(test, shared, reading, result)) {
    return false;
  }
  if (!shared.selection.takesDay(test)) {
    ++result.outsideWindow;
    return false;
  }
  if (shared.windowFirst && isCopy(test, shared, reading, result)) {
    return false;
  }
  if (shared.selection.isLater(test)) {
    ++result.later;
    if (shared.selection.leaveOutLater) {
      return false;
    }
  }
  ++result.tests;
  return true;
}

// Hashes of the first bytes before `end` and of the last: a rewrite from the
// start changes the first (each entry's times differ), and one that keeps
// them and inserts or replaces entries before `end` changes the last.
FileMarks marksOfBytes(int fd, std::uint64_t end) {
  constexpr std::uint64_t firstMarked = 512;
  constexpr std::uint64_t lastMarked = std::uint64_t{64} * 1024;
  const std::uint64_t lastFrom = end - std::min(end, lastMarked);
  return {hashOfBytes(fd, 0, std::min(end, firstMarked)),
          hashOfBytes(fd, lastFrom, end - lastFrom)};
}

void sayHowReadingWent(const std::string& name, const ReadResult& result) {
  if (result.status == ReadStatus::read) {
    return;
  }
  complain("%s", readingProblem(name, result).c_str());
  if (result.status == ReadStatus::outOfMemory) {
    throw OutOfMemoryReading();
  }
}

std::string readingProblem(const std::string& name, const ReadResult& result) {
  const std::string shown = safeText(name, Display{});
  switch (result.status) {
    case ReadStatus::read:
      return {};
    case ReadStatus::cannotOpen:
      return "cannot read '" + shown +
             "': " + (result.error == EISDIR ? "Is a directory" : std::strerror(result.error));
    case ReadStatus::notRegular:
      return "not following '" + shown + "': not a regular file";
    case ReadStatus::readError:
      return "error reading '" + shown + "'";
    case ReadStatus::outOfMemory:
      return "out of memory reading '" + shown + "'";
  }
  return {};
}

std::vector<FileOutcome> readTests(const std::vector<std::string>& files,
                                   const Selection& selection, const TestUse& use,
                                   unsigned threads) {
  std::vector<FileOutcome> outcomes;
  // One file cannot copy itself: only several need the filter.
  ReadingState shared(selection, files.size() > 1);
  // Only a name that two files hold can be copied: the filter sees its tests alone.
  const std::optional<SharedNames> copiedNames =
      shared.copies ? findSharedNames(files, threads) : std::nullopt;
  shared.copiedNames = copiedNames ? &*copiedNames : nullptr;
  std::vector<std::string> readingNames(1);  // by the copy filter's number of each reading
  bool going = true;
  for (const std::string& name : files) {
    FileOutcome& outcome = outcomes.emplace_back(FileOutcome{name});
    if (!going) {
      continue;
    }
    RecordsFile file(name);
    const ReadResult result = file.read(shared, use, true);
    sayHowReadingWent(name, result);
    outcome.read = result.status == ReadStatus::read;
    outcome.skippedLines = result.skippedLines;
    outcome.outsideWindow = result.outsideWindow;
    outcome.copies = result.copies;
    if (file.reading() != 0) {
      readingNames.resize(std::max<std::size_t>(readingNames.size(), file.reading() + 1));
      readingNames[file.reading()] = name;
    }
    for (const auto& [holder, tests] : result.copiesHeldBy) {
      outcome.copiesAlsoIn.emplace_back(readingNames.at(holder), tests);
    }
    outcome.later = result.later;
    going = !result.stopped;
  }
  return outcomes;
}

}  // namespace history
