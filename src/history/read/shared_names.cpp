#include "history/read/shared_names.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "history/base/group_index.h"
#include "history/base/threads.h"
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

// The names on the lines of a file that start within one piece of it: a
// line that starts before the piece belongs to the piece before, and the
// last one is read on past the piece's end to its LF. The file is read a
// block at a time; a line that runs on past a block waits for the next one,
// unless it is too long to be a name line.
class PieceScan {
 public:
  PieceScan(int fd, char* buffer, Hashes& names) : fd_(fd), buffer_(buffer), names_(names) {}

  // False when a read fails.
  bool scan(std::uint64_t begin, std::uint64_t end) {
    at_ = begin == 0 ? 0 : begin - 1;
    skipping_ = begin > 0;  // up to the LF at or after `begin - 1`
    held_ = 0;
    while (at_ < end) {
      const ssize_t got = readOn(std::min<std::uint64_t>(NameScanBlock, end - at_));
      if (got <= 0) {
        finish();
        return got == 0;
      }
      takeLines(static_cast<std::size_t>(got));
    }
    return finishLastLine();
  }

 private:
  // Reads at most `size` bytes after those held; 0 at the end of the file.
  ssize_t readOn(std::uint64_t size) {
    ssize_t got = 0;
    do {
      got = pread(fd_, buffer_ + held_, size, static_cast<off_t>(at_));
    } while (got < 0 && errno == EINTR);
    at_ += static_cast<std::uint64_t>(std::max<ssize_t>(got, 0));
    return got;
  }

  // Takes the whole lines among the held bytes and `got` more, and holds the rest.
  void takeLines(std::size_t got) {
    const char* begin = buffer_;
    const char* end = begin + held_ + got;
    if (skipping_) {
      begin = static_cast<const char*>(std::memchr(begin, '\n', got));
      if (begin == nullptr) {
        return;
      }
      ++begin;
    }
    const char* rest = afterLastLineEnd(begin, end);
    addNameLines(begin, rest, names_);
    held_ = static_cast<std::size_t>(end - rest);
    skipping_ = held_ > LongestNameLine;
    held_ = skipping_ ? 0 : held_;
    std::memmove(buffer_, rest, held_);
  }

  // A line begun in the piece and not yet ended, read to its LF; false when a read fails.
  bool finishLastLine() {
    while (!skipping_ && held_ > 0) {
      const std::size_t heldBefore = held_;
      const ssize_t got = readOn(LongestNameLine + 1 - held_);
      if (got <= 0) {
        finish();
        return got == 0;
      }
      const void* lineEnd = std::memchr(buffer_ + heldBefore, '\n', static_cast<std::size_t>(got));
      if (lineEnd != nullptr) {
        addNameLine(buffer_, static_cast<const char*>(lineEnd), names_);
        return true;
      }
      held_ += static_cast<std::size_t>(got);
      skipping_ = held_ > LongestNameLine;
    }
    return true;
  }

  // At the end of the file: a last line without an LF.
  void finish() {
    if (!skipping_) {
      addNameLine(buffer_, buffer_ + held_, names_);
    }
    held_ = 0;
  }

  int fd_;
  char* buffer_;
  Hashes& names_;
  std::uint64_t at_ = 0;   // where the next read starts
  std::size_t held_ = 0;   // the start of a line, at the buffer's start
  bool skipping_ = false;  // within a line not to be taken
};

// An input file, its size when looked at, and how many times the inputs name it.
struct Input {
  std::string path;
  std::uint64_t size = 0;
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
      inputs.push_back({path, static_cast<std::uint64_t>(info.st_size), 0});
    }
    ++inputs[place->second].named;
  }
  return inputs;
}

// A part of an input's file that one thread scans: the lines that start
// in [begin, end). The last part of a file runs on to its end, however far
// it has grown.
struct Piece {
  std::size_t input = 0;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

std::vector<Piece> piecesOf(const std::vector<Input>& inputs, std::uint64_t pieceBytes) {
  std::vector<Piece> pieces;
  for (std::size_t input = 0; input < inputs.size(); ++input) {
    for (std::uint64_t begin = 0; begin == 0 || begin < inputs[input].size; begin += pieceBytes) {
      pieces.push_back({input, begin, begin + pieceBytes});
    }
    pieces.back().end = std::numeric_limits<std::uint64_t>::max();
  }
  return pieces;
}

// The names of one piece into `names`; none when the file cannot
// be opened. False when it is no longer a regular file or a read failed.
bool scanPiece(const Input& input, const Piece& piece, char* buffer,
               std::vector<std::uint64_t>& names) {
  // Without waiting: a pipe put in the file's place since must not hold the scan up.
  const int fd = open(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return true;
  }
  struct stat info {};
  Hashes found;
  const bool scanned = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                       PieceScan(fd, buffer, found).scan(piece.begin, piece.end);
  close(fd);
  names.assign(found.begin(), found.end());
  return scanned;
}

// The names of each input's file, sorted, scanned in pieces on `threads`
// threads; a file that cannot be opened has none. False when a read failed
// or memory ran out.
bool scanInputs(const std::vector<Input>& inputs, unsigned threads, std::uint64_t pieceBytes,
                std::vector<std::vector<std::uint64_t>>& namesOf) {
  const std::vector<Piece> pieces = piecesOf(inputs, pieceBytes);
  std::vector<std::vector<std::uint64_t>> namesOfPiece(pieces.size());
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  onThreads(static_cast<unsigned>(std::min<std::size_t>(threads, pieces.size())), [&] {
    try {
      // Left as it is allocated: only the pages a read fills count in memory.
      const auto buffer =
          std::make_unique_for_overwrite<std::array<char, NameScanBlock + LongestNameLine>>();
      for (std::size_t at = next++; at < pieces.size() && !failed; at = next++) {
        if (!scanPiece(inputs[pieces[at].input], pieces[at], buffer->data(), namesOfPiece[at])) {
          failed = true;
        }
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  namesOf.assign(inputs.size(), {});
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    std::vector<std::uint64_t>& names = namesOf[pieces[at].input];
    names.insert(names.end(), namesOfPiece[at].begin(), namesOfPiece[at].end());
    std::vector<std::uint64_t>().swap(namesOfPiece[at]);
  }
  for (std::vector<std::uint64_t>& names : namesOf) {
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  return !failed;
}

// The names held by two or more inputs.
SharedNames heldTwice(const std::vector<Input>& inputs,
                      const std::vector<std::vector<std::uint64_t>>& namesOf) {
  std::vector<std::uint64_t> all;
  for (std::size_t at = 0; at < inputs.size(); ++at) {
    for (const std::uint64_t hash : namesOf[at]) {
      all.insert(all.end(), std::min<std::size_t>(inputs[at].named, 2), hash);
    }
  }
  std::ranges::sort(all);
  std::vector<std::uint64_t> shared;
  std::size_t names = all.empty() ? 0 : 1;
  for (std::size_t at = 1; at < all.size(); ++at) {
    if (all[at] != all[at - 1]) {
      ++names;
    } else if (shared.empty() || shared.back() != all[at]) {
      shared.push_back(all[at]);
    }
  }
  return SharedNames(shared, !shared.empty() && shared.size() == names);
}

}  // namespace

SharedNames::SharedNames(const std::vector<std::uint64_t>& hashes, bool everyName)
    : hashes_(hashes.begin(), hashes.end()), everyName_(everyName) {}

std::uint64_t SharedNames::hashOf(std::string_view name) { return KeyedNameHash{}(name); }

std::optional<SharedNames> findSharedNames(const std::vector<std::string>& files, unsigned threads,
                                           std::uint64_t pieceBytes) {
  const std::optional<std::vector<Input>> inputs = inputsOf(files);
  std::vector<std::vector<std::uint64_t>> namesOf;
  if (!inputs || !scanInputs(*inputs, std::max(threads, 1U), std::max<std::uint64_t>(pieceBytes, 1),
                             namesOf)) {
    return std::nullopt;
  }
  return heldTwice(*inputs, namesOf);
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
