/*
 * Splits a descriptor's bytes into lines: next() gathers a line in line_ from the current block,
 * calling refill() whenever that runs out, so a line may span blocks.
 */
#include "history/line_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace history {

bool LineSource::refill() {
  if (ended_) {
    return false;
  }
  ssize_t got = 0;
  do {
    got = read(fd_, block_.data(), block_.size());
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    ended_ = true;
    failed_ = got < 0;
    return false;
  }
  next_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

bool LineSource::next(std::string_view& line) {
  line_.clear();
  // Tells an empty line, which counts, from the end of input.
  bool any = false;
  while (next_ < end_ || refill()) {
    any = true;
    const char* start = block_.data() + next_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - next_));
    const std::size_t length = newline == nullptr ? end_ - next_ : std::size_t(newline - start);
    // With 1000 bytes held and 100 more found, 24 are added; the rest is passed over.
    line_.append(start, std::min(length, LongestLine - std::min(LongestLine, line_.size())));
    next_ += length;
    if (newline != nullptr) {
      ++next_;
      break;
    }
  }
  if (!any) {
    return false;
  }
  // Looked for in the joined line, as a block may end between CR and LF.
  if (!line_.empty() && line_.back() == '\r') {
    line_.pop_back();
  }
  line = line_;
  return true;
}

}  // namespace history
