// Figures that every report shows alike, worked out in one place.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "history/model.h"

namespace history {

/// A group's average percent in tenths, rounded half up (76.25 is 763), as
/// every report shows it; 0 for a group without tests.
inline std::int64_t averagePercentTenths(const Group& group) {
  if (group.tests == 0) {
    return 0;
  }
  // Percents are 0 to 100, so their total is a whole number far below 2^53.
  const auto total = static_cast<std::int64_t>(group.percentTotal);
  const auto tests = static_cast<std::int64_t>(group.tests);
  return (total * 20 + tests) / (2 * tests);
}

/// Tenths as a number with one decimal: 763 as "76.3".
inline std::string tenthsText(std::int64_t tenths) {
  std::array<char, 24> digits{};
  char* end = std::to_chars(digits.data(), digits.data() + digits.size() - 2, tenths / 10).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + tenths % 10);
  return {digits.data(), end};
}

}  // namespace history
