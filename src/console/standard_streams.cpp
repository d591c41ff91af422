#include "console/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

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
  constexpr std::array<int, 3> standard{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  for (const int fd : standard) {
    if (!isOpen(fd) && !fillWithNull(fd)) {
      return false;
    }
  }
  return true;
}

}  // namespace console
