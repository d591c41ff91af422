/* Loaded with LD_PRELOAD beside the test clock: with SIGNAL_IN_WRITE set to a
 * signal number, every write of more than one byte to a regular file (the
 * tests keep the screen on pipes, so that is records.txt) stops half way and
 * sends that signal to the program, as when a signal arrives while the kernel
 * copies the bytes; the half written comes back as a short write. Without
 * SIGNAL_IN_WRITE every write goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef ssize_t WriteFunction(int, const void*, size_t);

ssize_t write(int fd, const void* bytes, size_t size) {
  static WriteFunction* realWrite;
  if (!realWrite) {
    void* found = dlsym(RTLD_NEXT, "write");
    memcpy(&realWrite, &found, sizeof realWrite); /* ISO C has no cast for it */
  }
  const char* signalNumber = getenv("SIGNAL_IN_WRITE");
  struct stat file;
  if (!signalNumber || size < 2 || fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    return realWrite(fd, bytes, size);
  }
  const ssize_t half = realWrite(fd, bytes, size / 2);
  raise(atoi(signalNumber));
  return half;
}
