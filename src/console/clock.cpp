#include "console/clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace console {
namespace {

constexpr int FirstShownYear = 70;  // years since 1900, as struct tm counts

// 24 characters, a newline and the zero; room to spare for years past 9999.
std::array<char, 40> timestamp;

}  // namespace

CalendarTime calendarNow() {
  const std::time_t now = std::time(nullptr);
  return now < 0 ? -1 : static_cast<CalendarTime>(now);
}

double secondsBetween(CalendarTime later, CalendarTime earlier) {
  // Readings on the same side of zero: the difference fits in 64 bits.
  if ((later < 0) == (earlier < 0)) {
    return static_cast<double>(later - earlier);
  }
  // Opposite sides: the distance lies below 2^64, and unsigned arithmetic,
  // which wraps modulo 2^64, gives it exactly.
  const auto distance = [](CalendarTime high, CalendarTime low) {
    return static_cast<double>(static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low));
  };
  return later > earlier ? distance(later, earlier) : -distance(earlier, later);
}

const char* timestampText(CalendarTime time) {
  const auto seconds = static_cast<std::time_t>(time);
  std::tm local{};
  if (time < 0 || localtime_r(&seconds, &local) == nullptr || local.tm_year < FirstShownYear) {
    return UnshowableTime;
  }
  std::snprintf(timestamp.data(), timestamp.size(), "%.3s %.3s %02d %02d:%02d:%02d %4lld\n",
                WeekdayNames + std::ptrdiff_t{3} * local.tm_wday,
                MonthNames + std::ptrdiff_t{3} * local.tm_mon, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, local.tm_year + 1900LL);
  return timestamp.data();
}

}  // namespace console
