/*
 * Turns typed text into integers in two ways that share findDigits, which steps over blanks and a
 * sign. parseInt lets the value wrap, while parseExactInt gives up at the first digit that would
 * leave the range. Both store a value only on success.
 */
#include "console/number.h"

#include <limits>

namespace console {
namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over leading blanks and one sign. Returns the first digit, or nullptr
// when no digit stands there.
const char* findDigits(const char* text, bool& negative) {
  while (isBlank(*text)) {
    ++text;
  }
  negative = *text == '-';
  if (*text == '-' || *text == '+') {
    ++text;
  }
  return isDigit(*text) ? text : nullptr;
}

}  // namespace

bool parseInt(const char* text, std::int32_t& value) {
  bool negative = false;
  const char* digit = findDigits(text, negative);
  if (digit == nullptr) {
    return false;
  }
  std::uint32_t magnitude = 0;  // unsigned arithmetic wraps modulo 2^32
  for (; isDigit(*digit); ++digit) {
    magnitude = magnitude * 10U + static_cast<std::uint32_t>(*digit - '0');
  }
  // Negating while still unsigned avoids signed overflow: "-2147483648" gives the lowest int32,
  // and "4294967295" gives -1.
  value = static_cast<std::int32_t>(negative ? 0U - magnitude : magnitude);
  return true;
}

bool parseExactInt(const char* text, std::int64_t& value) {
  bool negative = false;
  const char* digit = findDigits(text, negative);
  if (digit == nullptr) {
    return false;
  }
  constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t limit = negative ? largest + 1 : largest;
  std::uint64_t magnitude = 0;
  for (; isDigit(*digit); ++digit) {
    const auto digitValue = static_cast<std::uint64_t>(*digit - '0');
    // Tested before multiplying, so magnitude cannot wrap: for a positive number ending in 8 the
    // quotient is 922337203685477579, and a magnitude of 922337203685477580 is refused.
    if (magnitude > (limit - digitValue) / 10) {
      return false;
    }
    magnitude = magnitude * 10 + digitValue;
  }
  value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

int upperAscii(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

}  // namespace console
