/*
 * Checks the calendar arithmetic of history::Timestamp against a plain day-by-day count, then at
 * chosen edges: impossible dates, very large years, the ends of 64-bit seconds and the written
 * text. Days count from 1970-01-01 as 0, and weekdays from Sunday as 0. The leap and monthDays
 * helpers give the day-by-day walk its own month lengths, so it does not lean on the functions it
 * tests.
 */
#include "history/base/timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>

namespace {

using history::Timestamp;

bool leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly.
int monthDays(std::int64_t year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

TEST(Timestamp, CountsDaysAndWeekdaysAsTheCalendarDoes) {
  // Day by day from 1970-01-01, a Thursday, for 600 years.
  int year = 1970;
  int month = 1;
  int day = 1;
  // ASSERT ends the walk at the first wrong day, as one slip would make every later day fail too.
  for (std::int64_t days = 0; year < 2570; ++days) {
    ASSERT_EQ(history::daysFromCivil(year, month, day), days) << year << "-" << month << "-" << day;
    // 3723 seconds is 01:02:03, so hour, minute and second are all nonzero and differ.
    const history::CivilTime civil = history::civilOf(days * 86400 + 3723);
    ASSERT_EQ(civil.year, year);
    ASSERT_EQ(civil.month, month);
    ASSERT_EQ(civil.day, day);
    ASSERT_EQ(civil.hour * 3600 + civil.minute * 60 + civil.second, 3723);
    // Second 60 is accepted as a leap second; 61 is refused in the next test.
    const Timestamp time{true, year, month, day, 23, 59, 60};
    // Day 0 gives 4, Thursday.
    const int weekday = static_cast<int>((days + 4) % 7);
    ASSERT_TRUE(history::isRealTime(time, weekday)) << year << "-" << month << "-" << day;
    ASSERT_FALSE(history::isRealTime(time, (weekday + 1) % 7));
    if (day == monthDays(year, month)) {
      // The weekday is the right one for the following day, so only the day number past the
      // month's end can cause the refusal.
      ASSERT_FALSE(history::isRealTime({true, year, month, day + 1, 0, 0, 0}, (weekday + 1) % 7));
      day = 1;
      // December gives 12 % 12 + 1 = 1, and that return to January moves the year on.
      month = month % 12 + 1;
      year += month == 1 ? 1 : 0;
    } else {
      ++day;
    }
  }
}

TEST(Timestamp, TellsImpossibleDatesAndTimes) {
  struct Case {
    Timestamp time;
    int weekday;
    bool real;
  };
  // Some impossible rows carry a weekday that would fit if the date were wrapped: 258 cut to a
  // byte is 2, a Tuesday, and 2100-02-29 counted on is Monday, March 1.
  const Case cases[] = {
      {{true, 2004, 3, 2, 14, 6, 20}, 2, true},  // a Tuesday
      {{true, 2000, 2, 29, 0, 0, 0}, 2, true},   // leap: divisible by 400
      {{true, 2100, 2, 29, 0, 0, 0}, 1, false},  // not leap: by 100
      {{true, 2100, 3, 1, 0, 0, 0}, 1, true},
      {{true, 2004, 0, 2, 0, 0, 0}, 2, false},    // month 0
      {{true, 2004, 13, 2, 0, 0, 0}, 2, false},   // month 13
      {{true, 2004, 3, 0, 0, 0, 0}, 1, false},    // day 0
      {{true, 2004, 3, 258, 0, 0, 0}, 2, false},  // day 258, not day 2
      {{true, 2004, 3, 2, 24, 0, 0}, 2, false},
      {{true, 2004, 3, 2, 0, 60, 0}, 2, false},
      {{true, 2004, 3, 2, 0, 0, 61}, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history::isRealTime(c.time, c.weekday), c.real)
        << c.time.year << "-" << c.time.month << "-" << c.time.day << " " << c.time.hour;
  }
}

TEST(Timestamp, CarriesWholeCyclesOfFourHundredYears) {
  // 400 * 365 days and 97 leap days; it is 20871 whole weeks, so weekdays repeat as well.
  constexpr std::int64_t cycle = 146097;
  for (const std::int64_t year :
       {std::int64_t{1970}, std::int64_t{40000}, std::int64_t{2147483000}}) {
    EXPECT_EQ(history::daysFromCivil(year + 400, 7, 15) - history::daysFromCivil(year, 7, 15),
              cycle);
    const history::CivilTime civil =
        history::civilOf(history::daysFromCivil(year, 7, 15) * 86400 + 59);
    EXPECT_EQ(civil.year, year);
    EXPECT_EQ(civil.month, 7);
    EXPECT_EQ(civil.day, 15);
    EXPECT_EQ(civil.second, 59);
  }
  // Past the years std::chrono holds: 2147483647 is 2047 and whole cycles.
  const auto days2047 = history::daysFromCivil(2047, 3, 2);
  // 2147483647 - 2047 is 5368704 cycles of 400 years, so both years share their weekdays. Adding
  // 11 is adding 4 and a week, which keeps a negative remainder from giving a negative weekday.
  const int weekday = static_cast<int>((days2047 % 7 + 11) % 7);
  const Timestamp far{true, 2147483647, 3, 2, 0, 0, 0};
  EXPECT_TRUE(history::isRealTime(far, weekday));
  EXPECT_FALSE(history::isRealTime(far, (weekday + 1) % 7));
  // A day past a month's end counts on into the next.
  EXPECT_EQ(history::daysFromCivil(2024, 2, 31), history::daysFromCivil(2024, 3, 2));
  // Before 1970, and the first and last of 64-bit seconds.
  EXPECT_EQ(history::daysFromCivil(1969, 12, 31), -1);
  const auto fieldsOf = [](const history::CivilTime& t) {
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
  };
  // The time of day still counts forward from midnight when the seconds are negative.
  EXPECT_EQ(fieldsOf(history::civilOf(std::numeric_limits<std::int64_t>::min())),
            std::make_tuple(std::int64_t{-292277022657}, 1, 27, 8, 29, 52));
  EXPECT_EQ(fieldsOf(history::civilOf(std::numeric_limits<std::int64_t>::max())),
            std::make_tuple(std::int64_t{292277026596}, 12, 4, 15, 30, 7));
}

TEST(Timestamp, WritesIsoText) {
  EXPECT_EQ(history::isoText({true, 2004, 3, 2, 14, 6, 20}), "2004-03-02 14:06:20");
  EXPECT_EQ(history::isoText({true, 12345, 12, 31, 0, 0, 5}, 'T'), "12345-12-31T00:00:05");
  // A default Timestamp gives empty text and zero seconds.
  EXPECT_EQ(history::isoText({}), "");
  EXPECT_EQ(history::secondsOf({}), 0);
  EXPECT_EQ(history::secondsOf({true, 1970, 1, 2, 0, 0, 1}), 86401);
}

}  // namespace
