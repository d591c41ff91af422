#include "history/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "history/messages.h"
#include "history/text.h"

namespace history {
namespace {

// New files get read and write for everyone, less the umask, as fopen gives.
constexpr mode_t NewFileMode = 0666;
constexpr mode_t ModeBits = 07777;

// The temporary file that standard output writes to, "" when there is none:
// in a fixed array, so that a signal handler can remove it.
std::array<char, PATH_MAX> temporary{};
// Where the temporary file goes when the report is whole, and the path as
// given, for messages.
std::string destination;  // NOLINT(cert-err58-cpp): an empty string does not throw
std::string shownPath;    // NOLINT(cert-err58-cpp)

// The signals that end the program on a player's or the system's word.
constexpr std::array<int, 4> Terminating{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes the temporary file, then lets the signal end the program as it
// would have (the handler is reset to the default on entry).
extern "C" void removeTemporaryAndEnd(int signal) {
  unlink(temporary.data());
  raise(signal);
}

// A signal that would end the program removes the temporary file first;
// one that the program was started ignoring stays ignored. Set once: the
// handler removes whichever temporary file is current, and a folder of
// 20,000 report cards spent a tenth of its time setting it again per file.
void removeTemporaryOnSignals() {
  static bool set = false;
  if (set) {
    return;
  }
  set = true;
  for (const int signal : Terminating) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      action.sa_handler = removeTemporaryAndEnd;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isInput(const struct stat& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat info {};
    const int found = input == "-" ? fstat(STDIN_FILENO, &info) : stat(input.c_str(), &info);
    if (found == 0 && sameFile(info, output)) {
      return true;
    }
  }
  return false;
}

bool cannotWrite(const std::string& shown) {
  complain("cannot write '%s': %s", shown.c_str(), std::strerror(errno));
  return false;
}

// Standard output to `fd`, which is closed.
bool sendTo(int fd) {
  const bool sent = dup2(fd, STDOUT_FILENO) >= 0;
  close(fd);
  return sent;
}

// The folder part of `path`, with its last '/': "" for a name alone.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file a regular file's path leads to, through any symbolic links, so
// that a link to the report stays a link.
std::string fileBehind(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    return path;  // no link: spared realpath's look at every folder on the way
  }
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                         &std::free);
  return real ? std::string(real.get()) : path;
}

// Opens a new temporary file beside `target`, with `mode`, on standard
// output.
bool sendToTemporary(const std::string& target, mode_t mode) {
  const std::string name = folderOf(target) + ".plinkor-history-XXXXXX";
  if (name.size() >= temporary.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(temporary.data(), name.c_str(), name.size() + 1);
  removeTemporaryOnSignals();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    temporary[0] = '\0';
    return false;
  }
  destination = target;
  // Best effort: where modes cannot be set, the report is still written.
  fchmod(fd, mode);
  if (!sendTo(fd)) {
    const int error = errno;
    unlink(temporary.data());
    temporary[0] = '\0';
    errno = error;
    return false;
  }
  return true;
}

mode_t newFileMode() {
  static const mode_t mode = [] {  // the umask is read once: it cannot change here
    const mode_t mask = umask(0);
    umask(mask);
    return NewFileMode & ~mask;
  }();
  return mode;
}

}  // namespace

bool sendOutputTo(const std::string& path, const std::vector<std::string>& inputs) {
  const std::string shown = safeText(path, Display{});
  shownPath = shown;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return (errno == ENOENT && sendToTemporary(path, newFileMode())) || cannotWrite(shown);
  }
  if (isInput(info, inputs)) {
    complain("'%s' is also a file to read; it is left as it is", shown.c_str());
    return false;
  }
  // Opened to learn whether it may be written; a terminal, a device or a
  // FIFO is written through this descriptor itself.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return cannotWrite(shown);
  }
  if (!S_ISREG(info.st_mode)) {
    return sendTo(fd) || cannotWrite(shown);
  }
  close(fd);
  return sendToTemporary(fileBehind(path), info.st_mode & ModeBits) || cannotWrite(shown);
}

bool finishOutput(bool whole) {
  if (temporary[0] == '\0') {
    return true;
  }
  bool placed = false;
  if (whole) {
    placed = std::fflush(stdout) == 0 && close(STDOUT_FILENO) == 0 &&
             rename(temporary.data(), destination.c_str()) == 0;
    if (!placed) {
      cannotWrite(shownPath);
    }
  }
  if (!placed) {
    unlink(temporary.data());
  }
  temporary[0] = '\0';
  return placed || !whole;
}

}  // namespace history
