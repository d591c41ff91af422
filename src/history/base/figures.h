// Figures that every report shows alike, worked out in one place: the one
// rounding rule and how tenths are written.
// Stage: base; includes nothing of the report's own.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace history {

/// `numerator` / `denominator` rounded half up: the one rounding rule of every
/// report. `numerator` must not be negative, `denominator` must be positive.
inline std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  return (numerator * 2 + denominator) / (2 * denominator);
}

/// The mean of `count` whole values whose total is `total`, in tenths (a mean
/// of 76.25 is 763).
inline std::int64_t meanTenths(std::int64_t total, std::int64_t count) {
  return roundedQuotient(total * 10, count);
}

/// Tenths as a number with one decimal: 763 as "76.3", -5 as "-0.5".
inline std::string tenthsText(std::int64_t tenths) {
  const std::uint64_t size =
      tenths < 0 ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
  std::array<char, 24> digits{'-'};
  char* start = digits.data() + (tenths < 0 ? 1 : 0);
  char* end = std::to_chars(start, digits.data() + digits.size() - 2, size / 10).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + size % 10);
  return {digits.data(), end};
}

/// Tenths with their sign, for a change: 80 as "+8.0", 0 as "+0.0", -5 as "-0.5".
inline std::string signedTenthsText(std::int64_t tenths) {
  std::string text = tenths >= 0 ? "+" : "";
  text += tenthsText(tenths);  // appended: g++ 12 at -O3 misreads "+" + text (-Wrestrict)
  return text;
}

}  // namespace history
