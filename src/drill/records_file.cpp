#include "drill/records_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "records/entry.h"

namespace drill {
namespace {

// New files get read and write for everyone, less the umask, as fopen gives.
constexpr mode_t NewFileMode = 0666;

// Holds back the signals that end the program when a player or the system
// stops it (interrupt, terminate, hang-up, quit) for the life of the object.
// A signal sent meanwhile takes effect as soon as they are released, so the
// entry is either whole in the file or not there at all: a write that such a
// signal interrupts would otherwise be cut short.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld() {
    sigset_t terminating;
    sigemptyset(&terminating);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      sigaddset(&terminating, signal);
    }
    sigprocmask(SIG_BLOCK, &terminating, &previous_);
  }
  ~TerminatingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld(TerminatingSignalsHeld&&) = delete;
  TerminatingSignalsHeld& operator=(TerminatingSignalsHeld&&) = delete;

 private:
  sigset_t previous_{};
};

// True when `file` is the file that standard output writes to, as records.txt
// linked to /dev/stdout is: the screen's text would overwrite the entry.
bool isStandardOutput(const struct stat& file) {
  struct stat output {};
  return fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == file.st_dev &&
         output.st_ino == file.st_ino;
}

// True when `fd` is a regular file that can take `size` more bytes within the
// process's file-size limit. Anything else (a FIFO, a device, a socket, the
// screen's own file) is refused like a file that cannot be written; an entry
// that would cross the limit is not begun, so the limit never cuts one short.
bool takesEntry(int fd, std::size_t size) {
  struct stat file {};
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || isStandardOutput(file)) {
    return false;
  }
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         static_cast<rlim_t>(file.st_size) + size <= limit.rlim_cur;
}

// Writes all of `text` to `fd`, going on after a short or interrupted write;
// stops at the first failure.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = write(fd, text.data(), text.size());
    if (wrote > 0) {
      text.remove_prefix(static_cast<std::size_t>(wrote));
    } else if (wrote == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace

void appendToRecordsFile(std::string_view entry) {
  // Without O_NONBLOCK, opening a FIFO put in the file's place would wait
  // for a reader for ever.
  const int fd = open(records::FileName, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, NewFileMode);
  if (fd < 0) {
    return;
  }
  if (!takesEntry(fd, entry.size())) {
    close(fd);
    return;
  }
  const TerminatingSignalsHeld held;
  writeAll(fd, entry);
  close(fd);
}

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace drill
