// Dates and times as entries show them, and the calendar arithmetic on
// them, done by std::chrono's civil calendar (proleptic Gregorian).
// Stage: base; includes no other stage.
//
// std::chrono::year holds years -32767 to 32767 only, and an entry's year
// is any from 1970 on. The calendar repeats every 400 years (146,097 days,
// exactly 20,871 weeks), so a year is taken to its place in a 400-year
// cycle from 2000 for std::chrono, and the whole cycles are added back as
// days: every year gives the same dates, weekdays and day numbers as the
// calendar continued without end.
#pragma once

#include <cstdint>
#include <string>

namespace history {

/// A date and time as an entry shows it, in the player's local time.
struct Timestamp {
  bool known = false;  // false where the entry shows "(null)"
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// True when the date is a day of the calendar that falls on `weekday`
/// (Sunday = 0), and the time a time of day (a leap second allowed).
bool isRealTime(const Timestamp& time, int weekday);

/// "2004-03-02 14:06:20" (with `separator` between date and time), or ""
/// for an unknown time.
std::string isoText(const Timestamp& time, char separator = ' ');

/// isoText, appended to `out`.
void appendIsoText(std::string& out, const Timestamp& time, char separator);

/// Days from 1970-01-01 to a date; `month` from 1 to 12, and a day past
/// the month's end counts on into the next month.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);

/// Days from 1970-01-01 to the day of `time`, which must be known.
std::int64_t dayOf(const Timestamp& time);

/// A day counted from 1970-01-01 as "YYYY-MM-DD".
std::string dayText(std::int64_t days);

/// The seconds of a date and time taken as UTC: what orders tests and places
/// them on a time axis. 0 for an unknown time.
std::int64_t secondsOf(const Timestamp& time);

/// The calendar fields of `seconds` since 1970-01-01 00:00:00, taken as UTC.
struct CivilTime {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
CivilTime civilOf(std::int64_t seconds);

}  // namespace history
