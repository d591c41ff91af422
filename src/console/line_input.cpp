#include "console/line_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/standard_streams.h"

namespace console {
namespace {

// Bytes taken from the input descriptor but not yet handed out as lines.
// Reading in large blocks costs one system call for many piped lines.
struct Input {
  int fd = STDIN_FILENO;
  std::array<char, 65536> bytes{};
  std::size_t next = 0;
  std::size_t end = 0;
  bool ended = false;   // end of input or a read error has been met
  bool failed = false;  // a read error has been met
};

Input input;

// True when a read would not block: bytes, end of input or an error wait.
bool inputIsWaiting() {
  pollfd request{input.fd, POLLIN, 0};
  return poll(&request, 1, 0) > 0;
}

// One read of the input descriptor, tried again when a signal interrupts it
// or when the descriptor is non-blocking and nothing waits yet.
ssize_t readSome() {
  ssize_t got = read(input.fd, input.bytes.data(), input.bytes.size());
  while (got < 0 && (errno == EINTR || mustWait(errno))) {
    if (errno != EINTR) {
      waitUntilReady(input.fd, POLLIN);
    }
    got = read(input.fd, input.bytes.data(), input.bytes.size());
  }
  return got;
}

bool refill() {
  if (input.ended) {
    return false;
  }
  // A prompt must be on the screen before the program waits for its reply;
  // when the reply is already there, the output may stay buffered.
  if (!inputIsWaiting()) {
    flushOutput();
  }
  const ssize_t got = readSome();
  if (got <= 0) {
    input.ended = true;
    input.failed = got < 0;
    return false;
  }
  input.next = 0;
  input.end = static_cast<std::size_t>(got);
  return true;
}

// The next byte as 0 to 255, or -1 when input has ended.
int nextByte() {
  if (input.next == input.end && !refill()) {
    return -1;
  }
  return static_cast<unsigned char>(input.bytes[input.next++]);
}

}  // namespace

bool readLine(LineBuffer& line) {
  int c = nextByte();
  if (c < 0) {
    return false;
  }
  std::size_t length = 0;
  const auto store = [&](int byte) {
    if (length < line.size() - 1) {
      line[length++] = static_cast<char>(byte);
    }
  };
  while (c >= 0 && c != '\n') {
    if (c == '\r') {
      c = nextByte();
      if (c == '\n') {
        break;  // CR LF ends the line like LF alone
      }
      store('\r');
      continue;
    }
    store(c);
    c = nextByte();
  }
  line[length] = '\0';
  return !input.failed;
}

void endLineAtEndOfInput() {
  if (input.ended && isatty(STDOUT_FILENO) != 0) {
    print("\n");
  }
}

void readInputFrom(int fd) {
  input.fd = fd;
  input.next = 0;
  input.end = 0;
  input.ended = false;
  input.failed = false;
}

}  // namespace console
