#include "drill/problem.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "console/number.h"
#include "drill/random.h"

namespace drill {
namespace {

bool isOdd(std::int64_t value) { return value % 2 != 0; }

// Writes the decimal form of `value` at `out`, padded on the left with blanks
// to at least `width` characters as printf's "%*d" does; returns its end.
// Cheaper than snprintf on the path taken for every problem.
char* writeNumber(char* out, std::int64_t value, std::size_t width) {
  std::array<char, 20> digits{};  // "-9223372036854775808" is the longest
  const char* end = std::to_chars(digits.begin(), digits.end(), value).ptr;
  for (auto length = static_cast<std::size_t>(end - digits.begin()); length < width; ++length) {
    *out++ = ' ';
  }
  return std::copy(digits.cbegin(), end, out);
}

}  // namespace

std::int32_t operandFromDraw(std::int32_t min, std::int32_t max, int draw) {
  // 64 bits: the width of [-2147483647, 2147483647] and draw * (width - 1)
  // (below 2^47) both fit.
  const std::int64_t width = std::int64_t{max} - min + 1;
  constexpr std::int64_t drawValues = std::int64_t{RandomMax} + 1;
  const std::int64_t offset =
      width <= drawValues ? draw % width : draw * (width - 1) / std::int64_t{RandomMax};
  return static_cast<std::int32_t>(min + offset);
}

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
  first = operandFromDraw(firstMin, firstMax, nextRandom());
  second = operandFromDraw(secondMin, secondMax, nextRandom());
  // The low 32 bits of draw * swapAllowed decide; unsigned to wrap safely.
  const std::uint32_t exchange =
      static_cast<std::uint32_t>(nextRandom()) * static_cast<std::uint32_t>(swapAllowed);
  if (isOdd(exchange)) {
    std::swap(first, second);
  }
  op = isOdd(nextRandom()) ? '+' : '-';
  // As "%2d + %2d = " or "%2d - %2d = ": at most 28 characters, 11 for the result.
  char* end = writeNumber(text.data(), first, 2);
  end = std::copy_n(std::array<char, 3>{' ', op, ' '}.cbegin(), 3, end);
  end = writeNumber(end, second, 2);
  *std::copy_n(" = ", 3, end) = '\0';
  *writeNumber(answerText.data(), result(), 0) = '\0';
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
