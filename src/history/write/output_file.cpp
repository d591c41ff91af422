#include "history/write/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "console/standard_streams.h"
#include "history/base/messages.h"
#include "history/base/text.h"

namespace history {
namespace {

// New files get read and write for everyone, less the umask, as fopen gives.
constexpr mode_t NewFileMode = 0666;
constexpr mode_t ModeBits = 07777;

// The name of the temporary file that standard output writes to, "" when
// it has none: in a fixed array, so that a signal handler can remove it.
std::array<char, PATH_MAX> temporary{};
// Standard output writes to a file without a name (O_TMPFILE), which the
// system removes however the program ends; it is named when it is whole.
bool unnamed = false;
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

// A new file could not be made beside `target`: the folder is named, unless
// the path leads to no folder.
bool cannotWriteBeside(const std::string& target) {
  if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) {
    return cannotWrite(shownPath);
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  complain("cannot write into the folder '%s': %s", safeText(folder, Display{}).c_str(),
           std::strerror(errno));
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

// Sets `temporary` to `name`; false when it does not fit.
bool setTemporary(const std::string& name) {
  if (name.size() >= temporary.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(temporary.data(), name.c_str(), name.size() + 1);
  return true;
}

// Opens a file without a name in the folder of `target`, where the file
// system can make one and the system can link it in by /proc; -1 otherwise.
int openUnnamed(const std::string& target) {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  const std::string folder = folderOf(target);
  return linkable ? open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                         NewFileMode)
                  : -1;
}

// Opens a new file beside `target`: one without a name where it can, else
// one named in `temporary`.
int openTemporary(const std::string& target) {
  const int fd = openUnnamed(target);
  if (fd >= 0) {
    unnamed = true;
    return fd;
  }
  if (!setTemporary(folderOf(target) + ".plinkor-history-XXXXXX")) {
    return -1;
  }
  const int named = mkostemp(temporary.data(), O_CLOEXEC);
  if (named < 0) {
    temporary[0] = '\0';
  }
  return named;
}

// Forgets the temporary file, removing its name if it has one.
void dropTemporary() {
  if (temporary[0] != '\0') {
    unlink(temporary.data());
  }
  temporary[0] = '\0';
  unnamed = false;
}

// Opens a new temporary file beside `target`, with `mode`, on standard
// output.
bool sendToTemporary(const std::string& target, mode_t mode) {
  removeTemporaryOnSignals();
  const int fd = openTemporary(target);
  if (fd < 0) {
    return false;
  }
  destination = target;
  // Best effort: where modes cannot be set, the report is still written.
  fchmod(fd, mode);
  if (!sendTo(fd)) {
    const int error = errno;
    dropTemporary();
    errno = error;
    return false;
  }
  return true;
}

// Gives the unnamed file open on `fd` a temporary name beside the
// destination, from which it is renamed.
bool nameUnnamed(int fd) {
  constexpr int Tries = 100;
  const std::string open = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < Tries; ++tries) {
    if (!setTemporary(folderOf(destination) + temporaryFileName())) {
      return false;
    }
    if (linkat(AT_FDCWD, open.c_str(), AT_FDCWD, temporary.data(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    temporary[0] = '\0';
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

// The whole temporary file open on `fd` under a name, where it had none.
bool hasName(int fd) { return !unnamed || nameUnnamed(fd); }

bool renamedIntoPlace() { return rename(temporary.data(), destination.c_str()) == 0; }

// Forgets the temporary file once it is in place, or removes it.
void endTemporary(bool placed) {
  const int error = errno;
  if (placed) {
    temporary[0] = '\0';
  }
  dropTemporary();
  errno = error;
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

std::string temporaryFileName() {
  std::array<unsigned char, 6> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    const auto seed = static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(clock());
    std::memcpy(bytes.data(), &seed, std::min(sizeof seed, bytes.size()));
  }
  std::string name = ".plinkor-history-";
  for (const unsigned char byte : bytes) {
    constexpr std::string_view Hex = "0123456789abcdef";
    name += Hex[byte >> 4U];
    name += Hex[byte & 15U];
  }
  return name;
}

bool sendOutputTo(const std::string& path, const std::vector<std::string>& inputs,
                  Existing existing) {
  const std::string shown = safeText(path, Display{});
  shownPath = shown;
  const bool follow = existing == Existing::followed;
  struct stat info {};
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
    return (errno == ENOENT && sendToTemporary(path, newFileMode())) || cannotWriteBeside(path);
  }
  if (isInput(info, inputs)) {
    complain("'%s' is also a file to read; it is left as it is", shown.c_str());
    return false;
  }
  if (!follow && !S_ISREG(info.st_mode)) {
    return sendToTemporary(path, newFileMode()) || cannotWriteBeside(path);
  }
  struct stat output {};
  if (follow && !console::foundClosed(STDOUT_FILENO) && fstat(STDOUT_FILENO, &output) == 0 &&
      sameFile(output, info)) {
    return true;  // already where standard output writes, as it writes there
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
  const std::string target = follow ? fileBehind(path) : path;
  return sendToTemporary(target, info.st_mode & ModeBits) || cannotWriteBeside(target);
}

bool finishOutput(bool whole) {
  if (temporary[0] == '\0' && !unnamed) {
    return true;
  }
  const bool placed = whole && std::fflush(stdout) == 0 && hasName(STDOUT_FILENO) &&
                      close(STDOUT_FILENO) == 0 && renamedIntoPlace();
  if (whole && !placed) {
    cannotWrite(shownPath);
  }
  endTemporary(placed);
  return placed || !whole;
}

int openReplacement(const std::string& path) {
  struct stat info {};
  const bool regular = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const std::string target = regular ? fileBehind(path) : path;
  const int fd = openTemporary(target);
  if (fd >= 0) {
    destination = target;
    // Best effort, as for -o: where modes cannot be set, the file is still written.
    fchmod(fd, regular ? info.st_mode & ModeBits : newFileMode());
  }
  return fd;
}

bool placeReplacement(int fd, bool whole) {
  bool placed = whole && hasName(fd);
  if (placed) {
    placed = close(fd) == 0 && renamedIntoPlace();
  } else {
    const int error = errno;
    close(fd);
    errno = error;
  }
  endTemporary(placed);
  return placed;
}

}  // namespace history
