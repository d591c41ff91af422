#include "history/base/timestamp.h"

#include <array>
#include <charconv>
#include <chrono>

namespace history {
namespace {

namespace chrono = std::chrono;

constexpr std::int64_t CycleYears = 400;
constexpr std::int64_t CycleDays = 146097;
constexpr std::int64_t CycleStart = 2000;
constexpr std::int64_t SecondsPerDay = 86400;

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// A date whose year is in the cycle from CycleStart, and the whole cycles
// taken out of its year.
struct CycleDate {
  chrono::year_month_day date;
  std::int64_t cycles;
};

// `month` from 1 to 12, `day` from 0 to 255.
CycleDate cycleDateOf(std::int64_t year, int month, int day) {
  const std::int64_t cycles = floorDivide(year - CycleStart, CycleYears);
  return {chrono::year(static_cast<int>(year - cycles * CycleYears)) /
              chrono::month(static_cast<unsigned>(month)) / chrono::day(static_cast<unsigned>(day)),
          cycles};
}

}  // namespace

bool isRealTime(const Timestamp& time, int weekday) {
  if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31) {
    return false;
  }
  const CycleDate date = cycleDateOf(time.year, time.month, time.day);
  return date.date.ok() && time.hour < 24 && time.minute < 60 && time.second <= 60 &&
         chrono::weekday(chrono::sys_days(date.date)).c_encoding() ==
             static_cast<unsigned>(weekday);
}

std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // A day past the month's end: std::chrono counts on from the month's first.
  const CycleDate date = cycleDateOf(year, month, 1);
  return chrono::sys_days(date.date).time_since_epoch().count() + (day - 1) +
         date.cycles * CycleDays;
}

std::int64_t secondsOf(const Timestamp& time) {
  if (!time.known) {
    return 0;
  }
  const std::int64_t secondOfDay = time.hour * 3600 + time.minute * 60 + time.second;
  return daysFromCivil(time.year, time.month, time.day) * SecondsPerDay + secondOfDay;
}

CivilTime civilOf(std::int64_t seconds) {
  // Any number of seconds, to the least: no product that could overflow.
  const std::int64_t remainder = seconds % SecondsPerDay;
  const std::int64_t days = seconds / SecondsPerDay - (remainder < 0 ? 1 : 0);
  const std::int64_t secondOfDay = remainder < 0 ? remainder + SecondsPerDay : remainder;
  // Days from the start of the cycle they fall in, which std::chrono takes.
  const std::int64_t cycleStartDays = daysFromCivil(CycleStart, 1, 1);
  const std::int64_t cycles = floorDivide(days - cycleStartDays, CycleDays);
  const chrono::year_month_day date{chrono::sys_days(chrono::days(days - cycles * CycleDays))};
  CivilTime time;
  time.year = static_cast<int>(date.year()) + cycles * CycleYears;
  time.month = static_cast<int>(static_cast<unsigned>(date.month()));
  time.day = static_cast<int>(static_cast<unsigned>(date.day()));
  time.hour = static_cast<int>(secondOfDay / 3600);
  time.minute = static_cast<int>(secondOfDay % 3600 / 60);
  time.second = static_cast<int>(secondOfDay % 60);
  return time;
}

void appendIsoText(std::string& out, const Timestamp& time, char separator) {
  if (!time.known) {
    return;
  }
  // As "%04d-%02d-%02d%c%02d:%02d:%02d" would, digit by digit: this runs
  // twice for every row of a CSV. Years past 9999 keep all their digits.
  std::array<char, 16> year{};
  const char* yearEnd = std::to_chars(year.data(), year.data() + year.size(), time.year).ptr;
  const auto yearLength = static_cast<std::size_t>(yearEnd - year.data());
  out.append(yearLength < 4 ? 4 - yearLength : 0, '0');
  out.append(year.data(), yearLength);
  std::array<char, 15> rest{'-', '0', '0', '-', '0', '0', separator, '0',
                            '0', ':', '0', '0', ':', '0', '0'};
  const auto twoDigits = [&rest](std::size_t at, int value) {
    rest[at] = static_cast<char>('0' + value / 10 % 10);
    rest[at + 1] = static_cast<char>('0' + value % 10);
  };
  twoDigits(1, time.month);
  twoDigits(4, time.day);
  twoDigits(7, time.hour);
  twoDigits(10, time.minute);
  twoDigits(13, time.second);
  out.append(rest.data(), rest.size());
}

std::string isoText(const Timestamp& time, char separator) {
  std::string text;
  appendIsoText(text, time, separator);
  return text;
}

std::int64_t dayOf(const Timestamp& time) { return daysFromCivil(time.year, time.month, time.day); }

std::string dayText(std::int64_t days) {
  constexpr std::int64_t SecondsPerDay = 86400;
  const CivilTime civil = civilOf(days * SecondsPerDay);
  const std::string text =
      isoText({true, static_cast<int>(civil.year), civil.month, civil.day, 0, 0, 0});
  return text.substr(0, text.find(' '));
}

}  // namespace history
