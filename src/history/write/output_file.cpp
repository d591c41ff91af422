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
#include <utility>

#include "console/standard_streams.h"
#include "history/base/messages.h"
#include "history/base/text.h"

namespace history {
namespace {

// New files get read and write for everyone, less the umask, as fopen gives.
constexpr mode_t NewFileMode = 0666;
constexpr mode_t ModeBits = 07777;

// The name of the named temporary file open now, "" when there is none: in a
// fixed array, so that a signal handler can remove it. One at a time is
// written; an unnamed one (O_TMPFILE) the system removes however the
// program ends.
std::array<char, PATH_MAX> signalled{};

// The signals that end the program on a player's or the system's word.
constexpr std::array<int, 4> Terminating{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes the temporary file, then lets the signal end the program as it
// would have (the handler is reset to the default on entry).
extern "C" void removeTemporaryAndEnd(int signal) {
  if (signalled[0] != '\0') {
    unlink(signalled.data());
  }
  raise(signal);
}

// A signal left to end the program removes the temporary file first; one
// that the program ignores or handles itself (the live view's) is kept so.
// Set once: a folder of 20,000 report cards spent a tenth of its time
// setting it again per file.
void removeTemporaryOnSignals() {
  static bool set = false;
  if (set) {
    return;
  }
  set = true;
  for (const int signal : Terminating) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
      action.sa_handler = removeTemporaryAndEnd;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
  }
}

// Makes `name` the one a signal removes; false when it does not fit.
bool setSignalled(const std::string& name) {
  if (name.size() >= signalled.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(signalled.data(), name.c_str(), name.size() + 1);
  return true;
}

void clearSignalled(const std::string& name) {
  if (name == signalled.data()) {
    signalled[0] = '\0';
  }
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

// Opens a file without a name in the folder of `target`, where the file
// system can make one and the system can link it in by /proc; -1 otherwise.
int openUnnamed(const std::string& target) {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  const std::string folder = folderOf(target);
  return linkable ? open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                         NewFileMode)
                  : -1;
}

mode_t newFileMode() {
  static const mode_t mode = [] {  // the umask is read once: it cannot change here
    const mode_t mask = umask(0);
    umask(mask);
    return NewFileMode & ~mask;
  }();
  return mode;
}

// Tries this many random names before giving up on a folder.
constexpr int NameTries = 100;

// errno, or EIO where a failure left none.
int lastError() { return errno != 0 ? errno : EIO; }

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

int SafeOutput::open(const std::string& path, Links links) {
  abandon();
  const bool follow = links == Links::followed;
  struct stat info {};
  const bool regular = (follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) == 0 &&
                       S_ISREG(info.st_mode);
  target_ = regular && follow ? fileBehind(path) : path;
  removeTemporaryOnSignals();
  const int fd = openTemporary();
  if (fd < 0) {
    return lastError();
  }
  // Best effort: where modes cannot be set, the file is still written.
  fchmod(fd, regular ? info.st_mode & ModeBits : newFileMode());
  out_ = fdopen(fd, "w");
  if (out_ == nullptr) {
    const int error = lastError();
    close(fd);
    abandon();
    return error;
  }
  return 0;
}

// A new file beside the target: one without a name where it can, else one
// under a random name.
int SafeOutput::openTemporary() {
  const int unnamed = openUnnamed(target_);
  if (unnamed >= 0) {
    unnamed_ = true;
    return unnamed;
  }
  for (int tries = 0; tries < NameTries; ++tries) {
    name_ = folderOf(target_) + temporaryFileName();
    if (!setSignalled(name_)) {
      name_.clear();
      return -1;
    }
    const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
    if (fd >= 0) {
      return fd;
    }
    const int error = errno;
    clearSignalled(name_);
    name_.clear();
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  return -1;
}

// Gives the whole unnamed file a random name beside the target, from which
// it is renamed. 0, or errno.
int SafeOutput::nameUnnamed() {
  const std::string byFd = "/proc/self/fd/" + std::to_string(fileno(out_));
  for (int tries = 0; tries < NameTries; ++tries) {
    name_ = folderOf(target_) + temporaryFileName();
    if (!setSignalled(name_)) {
      name_.clear();
      return ENAMETOOLONG;
    }
    if (linkat(AT_FDCWD, byFd.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
      return 0;
    }
    const int error = errno;
    clearSignalled(name_);
    name_.clear();
    if (error != EEXIST) {
      return error;
    }
  }
  return EEXIST;
}

int SafeOutput::commit() {
  if (out_ == nullptr) {
    return EBADF;
  }
  errno = 0;
  int error = std::fflush(out_) == 0 && std::ferror(out_) == 0 ? 0 : lastError();
  if (error == 0 && unnamed_) {
    error = nameUnnamed();
  }
  std::FILE* out = std::exchange(out_, nullptr);
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) {
    error = lastError();
  }
  if (error == 0 && rename(name_.c_str(), target_.c_str()) != 0) {
    error = lastError();
  }
  if (error == 0) {
    clearSignalled(name_);
    name_.clear();
  }
  abandon();
  return error;
}

void SafeOutput::abandon() {
  const int error = errno;
  if (out_ != nullptr) {
    std::fclose(std::exchange(out_, nullptr));
  }
  if (!name_.empty()) {
    unlink(name_.c_str());
    clearSignalled(name_);
    name_.clear();
  }
  unnamed_ = false;
  errno = error;
}

namespace {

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

bool cannotWrite(const std::string& shown, int error) {
  complain("cannot write '%s': %s", shown.c_str(), std::strerror(error));
  return false;
}

// A new file could not be made beside `target`: the folder is named, unless
// the path leads to no folder.
bool cannotWriteBeside(const std::string& shown, const std::string& target, int error) {
  if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
    return cannotWrite(shown, error);
  }
  const std::string folder = folderOf(target);
  complain("cannot write into the folder '%s': %s",
           safeText(folder.empty() ? "." : folder, Display{}).c_str(), std::strerror(error));
  return false;
}

}  // namespace

bool ReportFile::open(const std::string& path, const std::vector<std::string>& inputs,
                      Existing existing) {
  shown_ = safeText(path, Display{});
  const bool follow = existing == Existing::followed;
  const SafeOutput::Links links =
      follow ? SafeOutput::Links::followed : SafeOutput::Links::replaced;
  struct stat info {};
  const bool found = (follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) == 0;
  if (!found && errno != ENOENT) {
    return cannotWriteBeside(shown_, path, errno);
  }
  if (found && isInput(info, inputs)) {
    complain("'%s' is also a file to read; it is left as it is", shown_.c_str());
    return false;
  }
  if (found && follow) {
    struct stat output {};
    if (!console::foundClosed(STDOUT_FILENO) && fstat(STDOUT_FILENO, &output) == 0 &&
        sameFile(output, info)) {
      out_ = stdout;  // already where standard output writes, as it writes there
      return true;
    }
    // Opened to learn whether it may be written; a terminal, a device or a
    // FIFO is written through this descriptor itself.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      return cannotWrite(shown_, errno);
    }
    if (!S_ISREG(info.st_mode)) {
      out_ = fdopen(fd, "w");
      through_ = out_ != nullptr;
      if (!through_) {
        const int error = errno;
        close(fd);
        return cannotWrite(shown_, error);
      }
      return true;
    }
    close(fd);
  }
  const int error = file_.open(path, links);
  if (error != 0) {
    return cannotWriteBeside(shown_, file_.target(), error);
  }
  out_ = file_.stream();
  return true;
}

bool ReportFile::finish(bool whole) {
  if (through_) {
    through_ = false;
    return std::fclose(std::exchange(out_, nullptr)) == 0 || !whole ||
           cannotWrite(shown_, lastError());
  }
  out_ = nullptr;
  if (file_.stream() == nullptr) {
    return true;
  }
  if (!whole) {
    file_.abandon();
    return true;
  }
  const int error = file_.commit();
  return error == 0 || cannotWrite(shown_, error);
}

}  // namespace history
