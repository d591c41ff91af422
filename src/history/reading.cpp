#include "history/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "history/messages.h"
#include "history/records_reader.h"
#include "history/text.h"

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
  complain("cannot read '%s': %s", safeText(name, Display{}).c_str(),
           error == EISDIR ? "Is a directory" : std::strerror(error));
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

RecordsFile::~RecordsFile() {
  if (fd_ >= 0 && fd_ != STDIN_FILENO) {
    close(fd_);
  }
}

ReadResult RecordsFile::read(ReadingState& shared, const TestUse& use, bool finishing) {
  ReadResult result;
  if (fd_ < 0) {
    open(result);
  } else {
    restartIfChanged(result);
  }
  if (fd_ < 0) {
    return result;
  }
  const std::uint64_t skippedBefore = reader_->skippedLines();
  reader_->follow(!finishing);
  reader_->readOn();
  try {
    result.stopped = !handOver(shared, use, result);
  } catch (const std::bad_alloc&) {
    result.status = ReadStatus::outOfMemory;
    return result;
  }
  result.skippedLines = reader_->skippedLines() - skippedBefore;
  if (reader_->failed()) {
    result.status = ReadStatus::readError;
  }
  noteFirstBytes();
  return result;
}

bool RecordsFile::open(ReadResult& result) {
  struct stat info {};
  fd_ = openQuietly(name_, info, result.error);
  if (fd_ < 0) {
    result.status = ReadStatus::cannotOpen;
    return false;
  }
  regular_ = fd_ != STDIN_FILENO && S_ISREG(info.st_mode);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  startReading();
  return true;
}

// A file replaced by another under its name is opened anew; one that shrank
// or was rewritten in place is read again from its start.
void RecordsFile::restartIfChanged(ReadResult& result) {
  if (!regular_) {
    return;
  }
  struct stat named {};
  if (stat(name_.c_str(), &named) == 0 && (named.st_dev != device_ || named.st_ino != inode_)) {
    close(fd_);
    fd_ = -1;
    reader_.reset();
    result.restarted = true;
    open(result);
    return;
  }
  if (changedInPlace() && lseek(fd_, 0, SEEK_SET) == 0) {
    result.restarted = true;
    startReading();
  }
}

bool RecordsFile::changedInPlace() const {
  struct stat now {};
  if (fstat(fd_, &now) != 0) {
    return false;
  }
  if (static_cast<std::uint64_t>(now.st_size) < reader_->bytesRead()) {
    return true;
  }
  std::string first(firstBytes_.size(), '\0');
  const ssize_t got = pread(fd_, first.data(), first.size(), 0);
  return got >= 0 && first != firstBytes_;
}

void RecordsFile::startReading() {
  reader_.emplace(fd_);
  reading_ = 0;  // a reading anew: what it gives again is a copy of the last one's
  firstBytes_.clear();
  // A file's tests of unknown start before its first known one go first.
  when_ = std::numeric_limits<std::int64_t>::min();
}

// False when `use` asked to stop.
bool RecordsFile::handOver(ReadingState& shared, const TestUse& use, ReadResult& result) {
  while (reader_->next(test_)) {
    when_ = test_.start.known ? secondsOf(test_.start) : when_;
    const TestOrder order{when_, shared.sequence++};
    if (!shared.selection.takesPlayer(test_)) {
      continue;
    }
    if (!shared.windowFirst && isCopy(shared, result)) {
      continue;
    }
    if (!shared.selection.takesDay(test_)) {
      ++result.outsideWindow;
      continue;
    }
    if (shared.windowFirst && isCopy(shared, result)) {
      continue;
    }
    if (shared.selection.isLater(test_)) {
      ++result.later;
      if (shared.selection.leaveOutLater) {
        continue;
      }
    }
    ++result.tests;
    if (!use(test_, order)) {
      return false;
    }
  }
  return true;
}

// Whether the test just read is a copy of one another file (or an earlier
// reading of this one) gave; counted when it is.
bool RecordsFile::isCopy(ReadingState& shared, ReadResult& result) {
  if (!shared.copies) {
    return false;
  }
  reading_ = reading_ != 0 ? reading_ : ++shared.readings;
  if (shared.copies->isNew(test_, reading_)) {
    return false;
  }
  ++result.copies;
  ++result.copiesHeldBy[shared.copies->lastHolder()];
  return true;
}

// Keeps the first bytes read, up to a first entry: a rewrite that leaves the
// size as it was still changes them, since each entry's times do.
void RecordsFile::noteFirstBytes() {
  constexpr std::size_t kept = 512;
  const std::uint64_t known = std::min<std::uint64_t>(reader_->bytesRead(), kept);
  if (!regular_ || firstBytes_.size() >= known) {
    return;
  }
  std::string first(known, '\0');
  const ssize_t got = pread(fd_, first.data(), first.size(), 0);
  first.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  firstBytes_ = std::move(first);
}

void sayHowReadingWent(const std::string& name, const ReadResult& result) {
  switch (result.status) {
    case ReadStatus::read:
      return;
    case ReadStatus::cannotOpen:
      sayCannotRead(name, result.error);
      return;
    case ReadStatus::readError:
      complain("error reading '%s'", safeText(name, Display{}).c_str());
      return;
    case ReadStatus::outOfMemory:
      complain("out of memory reading '%s'", safeText(name, Display{}).c_str());
      throw OutOfMemoryReading();
  }
}

std::vector<FileOutcome> readTests(const std::vector<std::string>& files,
                                   const Selection& selection, const TestUse& use) {
  std::vector<FileOutcome> outcomes;
  // One file cannot copy itself: only several need the filter.
  ReadingState shared(selection, files.size() > 1);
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
