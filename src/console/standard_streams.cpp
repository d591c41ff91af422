#include "console/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace console {
namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) >= 0 || errno != EBADF; }

// Opens /dev/null as `fd`, which is closed. Every lower descriptor is open,
// so the open takes `fd` itself: the lowest free descriptor.
bool fillWithNull(int fd) {
  return open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) == fd;
}

}  // namespace

bool openStandardStreams() {
  // In order: each fill relies on every lower descriptor being open.
  constexpr std::array<int, 3> standard{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  return std::all_of(standard.begin(), standard.end(),
                     [](int fd) { return isOpen(fd) || fillWithNull(fd); });
}

}  // namespace console
