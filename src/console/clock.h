// The calendar clock and the text form of a time.
#pragma once

#include <cstdint>

namespace console {

/// Whole seconds since 1970-01-01 00:00:00 UTC; -1 stands for any reading
/// before 1970. 64 bits wide, so times after January 2038 stay right.
using CalendarTime = std::int64_t;

/// Three-letter names, at 3 × weekday (Sunday = 0) and 3 × (month − 1).
constexpr const char* WeekdayNames = "SunMonTueWedThuFriSat";
constexpr const char* MonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";

/// What timestampText gives for a time it cannot show.
constexpr const char* UnshowableTime = "(null)";

/// The current time; -1 when the clock reads a time before 1970.
CalendarTime calendarNow();

/// `later` minus `earlier` in seconds: a whole number, negative when the clock
/// was set back between the two readings. Any two readings give their
/// difference without overflow, rounded to a double's precision.
double secondsBetween(CalendarTime later, CalendarTime earlier);

/// The local date and time of `time` as "Mon Jan 05 09:03:07 2004\n", the day
/// of the month padded with a zero. "(null)", without a newline, for a negative
/// time or one whose local time lies before 1970. The text lives in storage
/// that the next call overwrites.
const char* timestampText(CalendarTime time);

}  // namespace console
