#include "console/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace console {
namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) >= 0 || errno != EBADF; }

// The standard descriptors found closed at start, for foundClosed.
std::array<bool, 3> closedAtStart{};

// Opens /dev/null as `fd`, which is closed. Every lower descriptor is open,
// so the open takes `fd` itself: the lowest free descriptor.
bool fillWithNull(int fd) {
  closedAtStart.at(static_cast<std::size_t>(fd)) = true;
  return open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) == fd;
}

// Standard output's text not yet written. Outside a terminal it is written
// when the next text does not fit, so that a piped batch of 1000 tests
// (1.7 MB) takes 27 writes, as many as 64 KiB blocks.
struct Output {
  std::array<char, 65536> block{};
  std::size_t used = 0;
  bool immediate = false;      // a terminal: every text at once
  bool flushedAtExit = false;  // the exit handler is registered
};

Output output;

// Writes `size` bytes whole, or up to an error other than waiting.
void writeAll(const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t wrote = write(STDOUT_FILENO, bytes + written, size - written);
    if (wrote >= 0) {
      written += static_cast<std::size_t>(wrote);
    } else if (mustWait(errno)) {
      waitUntilReady(STDOUT_FILENO, POLLOUT);
    } else if (errno != EINTR) {
      return;
    }
  }
}

// vsnprintf into the free part of the block; the text's length, or -1.
int formatIntoBlock(const char* format, std::va_list values) {
  return std::vsnprintf(output.block.data() + output.used, output.block.size() - output.used,
                        format, values);
}

}  // namespace

bool openStandardStreams() {
  // In order: each fill relies on every lower descriptor being open.
  constexpr std::array<int, 3> standard{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  return std::all_of(standard.begin(), standard.end(),
                     [](int fd) { return isOpen(fd) || fillWithNull(fd); });
}

bool foundClosed(int fd) {
  return fd >= 0 && static_cast<std::size_t>(fd) < closedAtStart.size() &&
         closedAtStart.at(static_cast<std::size_t>(fd));
}

void prepareOutput() {
  output.immediate = isatty(STDOUT_FILENO) != 0;
  if (!output.flushedAtExit) {
    output.flushedAtExit = true;
    std::atexit(flushOutput);
  }
}

// va_list is an array on x86-64, and the va_ macros take it as one.
// NOLINTBEGIN(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
void print(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  std::va_list again;
  va_copy(again, values);
  int length = formatIntoBlock(format, values);
  if (length >= 0 && static_cast<std::size_t>(length) >= output.block.size() - output.used) {
    // It did not fit: write out the block and format the text afresh at its
    // start, so that no text is split between two writes. A text longer
    // than the whole block is cut.
    flushOutput();
    length = std::min(formatIntoBlock(format, again), static_cast<int>(output.block.size() - 1));
  }
  va_end(again);
  va_end(values);
  if (length > 0) {
    output.used += static_cast<std::size_t>(length);
  }
  if (output.immediate) {
    flushOutput();
  }
}
// NOLINTEND(cppcoreguidelines-pro-bounds-array-to-pointer-decay)

void flushOutput() {
  writeAll(output.block.data(), output.used);
  output.used = 0;
}

void waitUntilReady(int fd, short events) {
  pollfd request{fd, events, 0};
  while (poll(&request, 1, -1) < 0 && errno == EINTR) {
  }
}

bool mustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace console
