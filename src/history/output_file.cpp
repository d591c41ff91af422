#include "history/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "history/messages.h"
#include "history/text.h"

namespace history {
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

}  // namespace

bool sendOutputTo(const std::string& path, const std::vector<std::string>& inputs) {
  const std::string shown = safeText(path, Display{});
  // Opened without O_TRUNC: an input must be found before anything is lost.
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) {
    complain("cannot write '%s': %s", shown.c_str(), std::strerror(errno));
    return false;
  }
  struct stat info {};
  const bool known = fstat(file, &info) == 0;
  bool sent = false;
  if (known && isInput(info, inputs)) {
    complain("'%s' is also a file to read; it is left as it is", shown.c_str());
  } else if (!known || (S_ISREG(info.st_mode) && ftruncate(file, 0) != 0) ||
             dup2(file, STDOUT_FILENO) < 0) {
    complain("cannot write '%s': %s", shown.c_str(), std::strerror(errno));
  } else {
    sent = true;
  }
  close(file);
  return sent;
}

}  // namespace history
