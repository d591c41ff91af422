// Arbitrary bytes through the line reader, both number conversions and the
// answer check.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/number.h"
#include "drill/problem.h"
#include "fuzz_input.h"

namespace {

// A line is at most 255 bytes, zero-terminated, and holds no line feed.
void checkLine(const console::LineBuffer& line) {
  const std::size_t length = strnlen(line.data(), line.size());
  if (length == line.size() || std::memchr(line.data(), '\n', length) != nullptr) {
    std::abort();
  }
}

// Where the exact conversion succeeds, the wrapping one gives its low 32 bits.
void checkConversions(const char* text) {
  std::int32_t wrapped = 0;
  std::int64_t exact = 0;
  const bool wraps = console::parseInt(text, wrapped);
  const bool fits = console::parseExactInt(text, exact);
  if (fits && (!wraps || static_cast<std::int32_t>(static_cast<std::uint32_t>(exact)) != wrapped)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const drill::Problem problem(-2147483647, 2147483647, -5, 5, 1);
  feedInput(data, size);
  console::LineBuffer line{};
  while (console::readLine(line)) {
    checkLine(line);
    checkConversions(line.data());
    static_cast<void>(problem.check(line.data()));
  }
  return 0;
}
