#include "history/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "history/messages.h"
#include "history/records_reader.h"
#include "history/text.h"

namespace history {
namespace {

// An open file descriptor for `name`, or -1 after a message.
int openRecords(const std::string& name) {
  if (name == "-") {
    return STDIN_FILENO;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  const bool directory = fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  if (fd < 0 || directory) {
    complain("cannot read '%s': %s", safeText(name, Display{}).c_str(),
             directory ? "Is a directory" : std::strerror(errno));
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  return fd;
}

}  // namespace

Selection Selection::from(const Options& options) {
  return {options.player, options.ignoreCase, options.sinceDay, options.untilDay};
}

bool Selection::takes(const TestRecord& test) const {
  if (player && !sameName(*player, test.player, foldNames)) {
    return false;
  }
  if (!sinceDay && !untilDay) {
    return true;
  }
  if (!test.start.known) {
    return false;  // a window needs a start to place the test in it
  }
  const std::int64_t day = daysFromCivil(test.start.year, test.start.month, test.start.day);
  return (!sinceDay || day >= *sinceDay) && (!untilDay || day <= *untilDay);
}

std::vector<FileOutcome> readTests(const std::vector<std::string>& files,
                                   const Selection& selection,
                                   const std::function<bool(const TestRecord&, TestOrder)>& use) {
  std::vector<FileOutcome> outcomes;
  std::uint64_t sequence = 0;
  bool going = true;
  for (const std::string& name : files) {
    FileOutcome& outcome = outcomes.emplace_back(FileOutcome{name});
    const int fd = going ? openRecords(name) : -1;
    if (fd < 0) {
      continue;
    }
    RecordsReader reader(fd);
    try {
      TestRecord test;
      // A file's tests of unknown start before its first known one go first.
      TestOrder order{std::numeric_limits<std::int64_t>::min(), 0};
      while (going && reader.next(test)) {
        order.when = test.start.known ? secondsOf(test.start) : order.when;
        order.sequence = sequence++;
        going = !selection.takes(test) || use(test, order);
      }
    } catch (const std::bad_alloc&) {
      complain("out of memory reading '%s'", safeText(name, Display{}).c_str());
      throw OutOfMemoryReading();
    }
    outcome.skippedLines = reader.skippedLines();
    outcome.read = !reader.failed();
    if (reader.failed()) {
      complain("error reading '%s'", safeText(name, Display{}).c_str());
    }
    if (fd != STDIN_FILENO) {
      close(fd);
    }
  }
  return outcomes;
}

}  // namespace history
