#include "history/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_map>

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

std::optional<std::vector<std::string>> readRoster(const std::string& path) {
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
  std::vector<std::string> names;
  // A byte order mark, as some editors save UTF-8, is no part of the first name.
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  for (std::size_t at = text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
       at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view name(text.data() + at, end - at);
    if (name.ends_with('\r')) {
      name.remove_suffix(1);
    }
    if (!name.empty()) {
      names.emplace_back(name);
    }
    at = end + 1;
  }
  return names;
}

namespace {

// With names folded, one spelling per player: that of their first test read,
// without surrounding blanks, so that every report, the CSV's rows included,
// shows a player alike.
class Spellings {
 public:
  explicit Spellings(bool fold) : fold_(fold) {}
  void respell(TestRecord& test) {
    if (fold_) {
      test.player = spellings_.try_emplace(nameKey(test.player, true), trimmedName(test.player))
                        .first->second;
    }
  }

 private:
  bool fold_;
  std::unordered_map<std::string, std::string> spellings_;
};

}  // namespace

std::vector<FileOutcome> readTests(const std::vector<std::string>& files,
                                   const Selection& selection,
                                   const std::function<bool(const TestRecord&, TestOrder)>& use) {
  std::vector<FileOutcome> outcomes;
  std::uint64_t sequence = 0;
  Spellings spellings(selection.foldNames);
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
        if (!selection.takesPlayer(test)) {
          continue;
        }
        if (!selection.takesDay(test)) {
          ++outcome.outsideWindow;
          continue;
        }
        spellings.respell(test);
        going = use(test, order);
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
