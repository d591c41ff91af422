#include "drill/problem.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "console/number.h"
#include "drill/random.h"

namespace drill {
namespace {

// A value of [min, max] from one draw: min + draw mod width. The width is
// worked out in 64 bits, so ranges wider than the int32 range are fine; a
// width above 32768 reaches only its lowest 32768 values.
std::int32_t drawFrom(std::int32_t min, std::int32_t max) {
  const std::int64_t width = std::int64_t{max} - min + 1;
  return static_cast<std::int32_t>(min + nextRandom() % width);
}

bool isOdd(std::int64_t value) { return value % 2 != 0; }

}  // namespace

Problem::Problem(std::int32_t firstMin, std::int32_t firstMax, std::int32_t secondMin,
                 std::int32_t secondMax, std::int32_t swapAllowed)
    : firstMin(firstMin),
      firstMax(firstMax),
      secondMin(secondMin),
      secondMax(secondMax),
      swapAllowed(swapAllowed) {
  generate();
}

void Problem::generate() {
  first = drawFrom(firstMin, firstMax);
  second = drawFrom(secondMin, secondMax);
  // The low 32 bits of draw * swapAllowed decide; unsigned to wrap safely.
  const std::uint32_t exchange =
      static_cast<std::uint32_t>(nextRandom()) * static_cast<std::uint32_t>(swapAllowed);
  if (isOdd(exchange)) {
    std::swap(first, second);
  }
  op = isOdd(nextRandom()) ? '+' : '-';
  std::snprintf(text.data(), text.size(), "%2d %c %2d = ", first, op, second);
  std::snprintf(answerText.data(), answerText.size(), "%" PRId64, result());
}

Problem& Problem::next() {
  generate();
  return *this;
}

bool Problem::check(const char* line) const {
  std::int64_t answer = 0;
  return console::parseExactInt(line, answer) && answer == result();
}

std::int64_t Problem::result() const {
  return op == '+' ? std::int64_t{first} + second : std::int64_t{first} - second;
}

}  // namespace drill
