#include "history/read/shared_names.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "history/base/group_index.h"
#include "history/read/line_source.h"
#include "records/entry.h"

namespace history {
namespace {

using records::EntryLine;
using records::EntryPatterns;

// A name line is NamePrefix, the name, and NameSuffix.
constexpr std::string_view NamePrefix = EntryPatterns[EntryLine::Name].literals[0];
constexpr std::string_view NameSuffix = EntryPatterns[EntryLine::Name].literals[1];
// A longer line (its LF not counted, a CR before it counted) is cut by
// LineSource, and so is no entry's line.
constexpr std::size_t LongestNameLine = LineSource::LongestLine + 1;

struct AsItIs {  // the values are hashes already
  std::size_t operator()(std::uint64_t hash) const { return hash; }
};
using Hashes = std::unordered_set<std::uint64_t, AsItIs>;

// Adds the name of the name line [begin, end), which ends before its LF.
void addNameLine(const char* begin, const char* end, Hashes& names) {
  std::string_view line(begin, static_cast<std::size_t>(end - begin));
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  if (line.size() >= NamePrefix.size() + NameSuffix.size() && line.starts_with(NamePrefix) &&
      line.ends_with(NameSuffix)) {
    names.insert(SharedNames::hashOf(
        line.substr(NamePrefix.size(), line.size() - NamePrefix.size() - NameSuffix.size())));
  }
}

// Adds the names of the lines in [begin, end), which starts a line and ends
// after an LF. Text like a name line's start within a line is taken too: a
// name too many costs nothing but a look in the filter.
void addNameLines(const char* begin, const char* end, Hashes& names) {
  while (begin < end) {
    const void* found =
        memmem(begin, static_cast<std::size_t>(end - begin), NamePrefix.data(), NamePrefix.size());
    if (found == nullptr) {
      return;
    }
    const char* start = static_cast<const char*>(found);
    const char* lineEnd =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    addNameLine(start, lineEnd, names);
    begin = lineEnd + 1;
  }
}

// One past the last LF in [begin, end); `begin` when there is none.
const char* afterLastLineEnd(const char* begin, const char* end) {
  const char* at = end;
  while (at > begin && at[-1] != '\n') {
    --at;
  }
  return at;
}

// Reads `fd` through, a block at a time, adding the names of its name lines;
// a line that runs on past a block waits for the next one, unless it is too
// long to be a name line. False when a read fails.
bool scanNames(int fd, char* buffer, Hashes& names) {
  std::size_t held = 0;   // the start of a line, at the buffer's start
  bool skipping = false;  // within a line too long to be a name line
  for (;;) {
    const ssize_t got = read(fd, buffer + held, NameScanBlock);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      if (!skipping) {
        addNameLine(buffer, buffer + held, names);
      }
      return got == 0;
    }
    const char* begin = buffer;
    const char* end = begin + held + got;
    if (skipping) {
      begin = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(got)));
      held = 0;
      if (begin == nullptr) {
        continue;
      }
      ++begin;
    }
    const char* rest = afterLastLineEnd(begin, end);
    addNameLines(begin, rest, names);
    held = static_cast<std::size_t>(end - rest);
    skipping = held > LongestNameLine;
    held = skipping ? 0 : held;
    std::memmove(buffer, rest, held);
  }
}

// An input file, and how many times the inputs name it.
struct Input {
  std::string path;
  std::size_t named = 0;
};

// The inputs to scan, once for each file however it is named (the same
// device and inode); nothing when one of them cannot be read twice.
std::optional<std::vector<Input>> inputsOf(const std::vector<std::string>& files) {
  std::vector<Input> inputs;
  std::map<std::pair<dev_t, ino_t>, std::size_t> placeOf;
  for (const std::string& path : files) {
    struct stat info {};
    if (path == "-") {
      return std::nullopt;
    }
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
      continue;  // no names; reading it says why
    }
    if (!S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    const auto [place, added] = placeOf.try_emplace({info.st_dev, info.st_ino}, inputs.size());
    if (added) {
      inputs.push_back({path, 0});
    }
    ++inputs[place->second].named;
  }
  return inputs;
}

// The names of each input's file, sorted, scanned on `threads` threads; a
// file that cannot be opened has none. False when a read failed or memory
// ran out.
bool scanInputs(const std::vector<Input>& inputs, unsigned threads,
                std::vector<std::vector<std::uint64_t>>& namesOf) {
  namesOf.assign(inputs.size(), {});
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  const auto work = [&] {
    try {
      // Left as it is allocated: only the pages a read fills count in memory.
      const auto buffer = std::make_unique_for_overwrite<char[]>(NameScanBlock + LongestNameLine);
      for (std::size_t at = next++; at < inputs.size() && !failed; at = next++) {
        const int fd = open(inputs[at].path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          continue;
        }
        Hashes names;
        if (!scanNames(fd, buffer.get(), names)) {
          failed = true;
        }
        close(fd);
        namesOf[at].assign(names.begin(), names.end());
        std::ranges::sort(namesOf[at]);
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  std::vector<std::jthread> helpers;
  for (unsigned started = 1; started < std::min<std::size_t>(threads, inputs.size()); ++started) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are do the work
    }
  }
  work();
  helpers.clear();  // joins them
  return !failed;
}

// The hashes held by two or more inputs.
std::vector<std::uint64_t> heldTwice(const std::vector<Input>& inputs,
                                     const std::vector<std::vector<std::uint64_t>>& namesOf) {
  std::vector<std::uint64_t> all;
  for (std::size_t at = 0; at < inputs.size(); ++at) {
    for (const std::uint64_t hash : namesOf[at]) {
      all.insert(all.end(), std::min<std::size_t>(inputs[at].named, 2), hash);
    }
  }
  std::ranges::sort(all);
  std::vector<std::uint64_t> shared;
  for (std::size_t at = 1; at < all.size(); ++at) {
    if (all[at] == all[at - 1] && (shared.empty() || shared.back() != all[at])) {
      shared.push_back(all[at]);
    }
  }
  return shared;
}

}  // namespace

SharedNames::SharedNames(const std::vector<std::uint64_t>& hashes)
    : hashes_(hashes.begin(), hashes.end()) {}

std::uint64_t SharedNames::hashOf(std::string_view name) { return KeyedNameHash{}(name); }

std::optional<SharedNames> findSharedNames(const std::vector<std::string>& files,
                                           unsigned threads) {
  const std::optional<std::vector<Input>> inputs = inputsOf(files);
  std::vector<std::vector<std::uint64_t>> namesOf;
  if (!inputs || !scanInputs(*inputs, std::max(threads, 1U), namesOf)) {
    return std::nullopt;
  }
  return SharedNames(heldTwice(*inputs, namesOf));
}

unsigned usableThreads() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof(usable), &usable) != 0) {
    return 1;
  }
  return static_cast<unsigned>(std::max(CPU_COUNT(&usable), 1));
}

}  // namespace history
