#include "history/read/line_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace history {
namespace {

// Waits until `fd` can be read (bytes, end of input or an error).
bool waitForInput(int fd) {
  pollfd request{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&request, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace

// Room for a whole block after the start of a line carried over from the one
// before (at most LongestLine + 1 bytes of it are kept).
LineSource::LineSource(int fd, std::string_view held, bool dropped)
    : fd_(fd), buffer_(BlockSize + LongestLine + 1), dropped_(dropped) {
  end_ = std::min(held.size(), LongestLine + 1);
  dropped_ = dropped_ || end_ < held.size();
  std::copy_n(held.begin(), end_, buffer_.begin());
}

bool LineSource::next(std::string_view& line) {
  const char* start = buffer_.data() + begin_;
  const void* lineEnd = std::memchr(start, '\n', end_ - begin_);
  if (lineEnd == nullptr) {
    return nextAfterRead(line);
  }
  const auto rawLength = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - start);
  line = finish(begin_, rawLength);
  begin_ += rawLength + 1;
  return true;
}

// The line that starts at begin_ has no line end among the bytes read so far:
// moves its start to the front and reads on until its end. Of a line longer
// than LongestLine, LongestLine + 1 bytes are kept: enough to cut it and to
// know that it was cut.
bool LineSource::nextAfterRead(std::string_view& line) {
  const std::size_t kept = std::min(end_ - begin_, LongestLine + 1);
  dropped_ = dropped_ || kept < end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  for (;;) {
    const std::size_t searched = end_;
    if (!fill()) {
      if (holdLastLine_) {
        return false;  // the line waits at the front for its end
      }
      // The input ended: a last line without a line end still counts.
      const bool pending = end_ > 0;
      line = finish(0, end_);
      begin_ = end_ = 0;
      return pending;
    }
    const void* lineEnd = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
    if (lineEnd != nullptr) {
      const auto rawLength =
          static_cast<std::size_t>(static_cast<const char*>(lineEnd) - buffer_.data());
      line = finish(0, rawLength);
      begin_ = rawLength + 1;
      return true;
    }
    dropped_ = dropped_ || end_ > LongestLine + 1;
    end_ = std::min(end_, LongestLine + 1);  // drops the middle of a long line
  }
}

// Appends one read's bytes at end_; false at end of input or on an error.
bool LineSource::fill() {
  while (!ended_) {
    if (bytesRead_ >= budget_) {
      ended_ = spent_ = true;
      return false;
    }
    const auto asked =
        static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, budget_ - bytesRead_));
    const ssize_t got = positioned_ ? pread(fd_, buffer_.data() + end_, asked,
                                            static_cast<off_t>(offset_ + bytesRead_))
                                    : read(fd_, buffer_.data() + end_, asked);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      bytesRead_ += static_cast<std::size_t>(got);
      return true;
    }
    const bool retry = got < 0 && (errno == EINTR || (errno == EAGAIN && waitForInput(fd_)));
    if (!retry) {
      ended_ = true;
      failed_ = got < 0;
    }
  }
  return false;
}

// The line whose `rawLength` bytes before its LF (or the end of input) start
// at `start`, with dropped_ when bytes of its middle were passed over: cut to
// LongestLine, or else without a CR at its end.
std::string_view LineSource::finish(std::size_t start, std::size_t rawLength) {
  std::size_t length = rawLength;
  if (!dropped_ && length > 0 && buffer_[start + length - 1] == '\r') {
    --length;
  }
  cut_ = dropped_ || length > LongestLine;
  dropped_ = false;
  return {buffer_.data() + start, std::min(length, LongestLine)};
}

}  // namespace history
