/*
 * Checks the chart's arithmetic: scales, axis and date ticks, label placing, thinning, margins,
 * point lists and colour contrast. Most tests are tables of cases run through one loop, where the
 * case's text or input is printed on failure to tell which row broke. Expected values are written
 * out by hand, so a change in a rounding or spacing rule shows up as a changed number. Times are
 * seconds since 1970 in UTC, mostly built from March2 and the unit constants. Tests that index two
 * lists side by side first assert that their sizes agree.
 */
#include "history/write/html/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "history/read/records_reader.h"

namespace {

using namespace history::chart;

// 2004-03-02 14:06:20 UTC, a Tuesday.
constexpr std::int64_t March2 = 1078236380;
// Seconds in each unit, 64 bits wide so that sums with epoch times past 2038 do not overflow.
constexpr std::int64_t Minute = 60;
constexpr std::int64_t Hour = 3600;
constexpr std::int64_t Day = 86400;

// A scale lists its domain's ends, then its range's. With {0, 100, 220, 20}, 50 lies halfway, so
// 220 + 0.5 * (20 - 220) = 120. Values outside the domain are extended, not clamped, and a domain
// of one value gives the middle, (20 + 220) / 2 = 120, instead of a division by zero.
TEST(Scale, PlacesValuesLinearlyInEitherDirection) {
  struct Case {
    Scale scale;
    double value;
    double pixel;
  };
  const std::vector<Case> cases{
      {{0, 100, 0, 200}, 50, 100},  {{0, 100, 0, 200}, 0, 0},
      {{0, 100, 0, 200}, 100, 200}, {{0, 100, 220, 20}, 100, 20},  // y grows downwards
      {{0, 100, 220, 20}, 50, 120}, {{0, 100, 220, 20}, 0, 220},
      {{-10, 10, 0, 40}, -5, 10},   {{1000, 2000, 50, 550}, 1500, 300},
      {{0, 100, 0, 200}, 150, 300},  // outside the domain, outside the range
      {{7, 7, 20, 220}, 7, 120},     // a single value: the middle
      {{7, 7, 20, 220}, 9, 120},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(place(c.scale, c.value), c.pixel)
        << "[" << c.scale.domainLow << ", " << c.scale.domainHigh << "] at " << c.value;
  }
}

// The axis must cover both ends without passing maxTicks. For 0 to 2001 with 5 ticks, a step of
// 500 would need 0 to 2500, six ticks, so the step becomes 1000 and the axis ends at 3000. The
// decimal cases matter because 0.01 has no exact binary form: 0.07 must still count as lying on a
// tick, or the axis would grow by a whole step.
TEST(NiceAxis, RoundsOutwardsToTheSmallestNiceStepThatFits) {
  struct Case {
    double low;
    double high;
    int maxTicks;
    Axis axis;
  };
  const std::vector<Case> cases{
      {0, 100, 6, {0, 100, 20}},     {0, 100, 11, {0, 100, 10}},
      {0, 100, 5, {0, 100, 50}},  // 0, 50, 100: 25 is not a nice step
      {0, 66, 5, {0, 80, 20}},       {0, 2000, 5, {0, 2000, 500}},
      {0, 2001, 5, {0, 3000, 1000}}, {0, 7, 5, {0, 8, 2}},
      {3, 3, 5, {3, 4, 0.5}},     // a single value
      {100, 0, 6, {0, 100, 20}},  // either order
      {-35, 42, 6, {-40, 60, 20}},   {0.1, 0.3, 3, {0.1, 0.3, 0.1}},
      {0, 0.07, 8, {0, 0.07, 0.01}}, {12000, 12900, 4, {12000, 13000, 500}},
      {0, 1, 1, {0, 1, 1}},  // fewer than 2 ticks asked for: 2
  };
  for (const Case& c : cases) {
    const Axis axis = niceAxis(c.low, c.high, c.maxTicks);
    const std::string what = std::to_string(c.low) + " to " + std::to_string(c.high) + ", " +
                             std::to_string(c.maxTicks) + " ticks";
    // The tolerance absorbs the rounding of decimal steps; near 13000 neighbouring doubles are
    // further apart than 1e-12, so there it demands equality.
    EXPECT_NEAR(axis.low, c.axis.low, 1e-12) << what;
    EXPECT_NEAR(axis.high, c.axis.high, 1e-12) << what;
    EXPECT_NEAR(axis.step, c.axis.step, 1e-12) << what;
    // An axis needs a tick at either end, so a request for 1 is held to 2.
    EXPECT_LE(ticksOf(axis).size(), static_cast<std::size_t>(std::max(c.maxTicks, 2))) << what;
  }
}

TEST(NiceAxis, TicksRunFromLowToHighInSteps) {
  EXPECT_EQ(ticksOf({0, 100, 20}), (std::vector<double>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(ticksOf({-40, 60, 20}), (std::vector<double>{-40, -20, 0, 20, 40, 60}));
  // 7 * 0.1 is not exactly 0.7 in doubles, hence the comparison with a few units of slack. The
  // count is asserted first because a lost last tick would make tenths[10] read past the end.
  const std::vector<double> tenths = ticksOf({0, 1, 0.1});
  ASSERT_EQ(tenths.size(), 11U);
  EXPECT_DOUBLE_EQ(tenths[7], 0.7);
  EXPECT_DOUBLE_EQ(tenths[10], 1.0);
}

// Second -1 is the last second of 1969, so the split into days must round down, not towards zero.
TEST(Civil, DatesAndSecondsConvertBothWays) {
  struct Case {
    std::int64_t seconds;
    CivilTime time;
  };
  const std::vector<Case> cases{
      {0, {1970, 1, 1, 0, 0, 0}},
      {March2, {2004, 3, 2, 14, 6, 20}},
      {951782400, {2000, 2, 29, 0, 0, 0}},      // a leap day of a year divisible by 400
      {4107542399, {2100, 2, 28, 23, 59, 59}},  // 2100 is no leap year
      {4107542400, {2100, 3, 1, 0, 0, 0}},
      {2147483648, {2038, 1, 19, 3, 14, 8}},  // past 32 bits
      {-1, {1969, 12, 31, 23, 59, 59}},
      {253402300799, {9999, 12, 31, 23, 59, 59}},
  };
  for (const Case& c : cases) {
    const CivilTime time = civilOf(c.seconds);
    EXPECT_EQ(time.year, c.time.year) << c.seconds;
    EXPECT_EQ(time.month, c.time.month) << c.seconds;
    EXPECT_EQ(time.day, c.time.day) << c.seconds;
    EXPECT_EQ(time.hour, c.time.hour) << c.seconds;
    EXPECT_EQ(time.minute, c.time.minute) << c.seconds;
    EXPECT_EQ(time.second, c.time.second) << c.seconds;
    const std::int64_t days = history::daysFromCivil(c.time.year, c.time.month, c.time.day);
    // The way back starts from the expected fields, not from civilOf's result, so each direction
    // is checked on its own. For -1 it is -1 * 86400 + 86399.
    EXPECT_EQ(days * Day + c.time.hour * Hour + c.time.minute * Minute + c.time.second, c.seconds);
  }
}

// Both ends of the span count. From 14:06:20 to 15:06:20, five-minute steps would give 12 ticks,
// so ten minutes is the smallest step within 6, starting at 14:10. The five-minute span shows that
// the steps begin coarser than a minute: ticks from 14:07 to 14:11 would be five and would fit,
// yet 14:10 alone is expected.
TEST(DateTicks, TakeTheSmallestCalendarStepThatFits) {
  struct Case {
    const char* what;
    std::int64_t from;
    std::int64_t to;
    int maxTicks;
    std::vector<std::string> labels;
    std::int64_t firstTick;
  };
  const std::int64_t march2Midnight = March2 - (14 * Hour + 6 * Minute + 20);
  const std::vector<Case> cases{
      {"an hour",
       March2,
       March2 + Hour,
       6,
       {"14:10", "14:20", "14:30", "14:40", "14:50", "15:00"},
       March2 + 4 * Minute - 20},
      {"three hours",
       March2,
       March2 + 3 * Hour,
       6,
       {"14:30", "15:00", "15:30", "16:00", "16:30", "17:00"},
       March2 + 24 * Minute - 20},
      {"past midnight the day shows",
       march2Midnight + 20 * Hour,
       march2Midnight + 30 * Hour,
       4,
       {"21:00", "Mar 3", "03:00", "06:00"},
       march2Midnight + 21 * Hour},
      {"a week",
       March2,
       March2 + 7 * Day,
       7,
       {"Mar 3", "Mar 4", "Mar 5", "Mar 6", "Mar 7", "Mar 8", "Mar 9"},
       march2Midnight + Day},
      {"two weeks in days",
       March2,
       March2 + 14 * Day,
       8,
       {"Mar 3", "Mar 5", "Mar 7", "Mar 9", "Mar 11", "Mar 13", "Mar 15"},
       march2Midnight + Day},
      {"weeks start on Monday",
       March2,
       March2 + 35 * Day,
       6,
       {"Mar 8", "Mar 15", "Mar 22", "Mar 29", "Apr 5"},
       march2Midnight + 6 * Day},
      {"a term in months",
       March2,
       March2 + 120 * Day,
       6,
       {"2004-04", "2004-05", "2004-06"},
       history::daysFromCivil(2004, 4, 1) * Day},
      {"a month's first second is its tick",
       history::daysFromCivil(2004, 4, 1) * Day,
       history::daysFromCivil(2004, 6, 1) * Day,
       3,
       {"2004-04", "2004-05", "2004-06"},
       history::daysFromCivil(2004, 4, 1) * Day},
      {"quarters across New Year",
       history::daysFromCivil(2003, 11, 5) * Day,
       history::daysFromCivil(2004, 9, 5) * Day,
       4,
       {"2004-01", "2004-04", "2004-07"},
       history::daysFromCivil(2004, 1, 1) * Day},
      {"school years",
       history::daysFromCivil(2001, 9, 1) * Day,
       history::daysFromCivil(2004, 7, 1) * Day,
       4,
       {"2002", "2003", "2004"},
       history::daysFromCivil(2002, 1, 1) * Day},
      {"decades",
       history::daysFromCivil(1971, 1, 1) * Day,
       history::daysFromCivil(2038, 1, 1) * Day,
       8,
       {"1980", "1990", "2000", "2010", "2020", "2030"},
       history::daysFromCivil(1980, 1, 1) * Day},
      {"five minutes", March2, March2 + 5 * Minute, 6, {"14:10"}, March2 + 4 * Minute - 20},
      {"no tick within", March2 + 4 * Minute, March2 + 8 * Minute, 6, {}, 0},
      {"backwards: nothing", March2 + Day, March2, 6, {}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<DateTick> ticks = dateTicks(c.from, c.to, c.maxTicks);
    std::vector<std::string> labels;
    for (const DateTick& tick : ticks) {
      labels.push_back(tick.label);
      EXPECT_GE(tick.seconds, c.from) << c.what;
      EXPECT_LE(tick.seconds, c.to) << c.what;
    }
    // Comparing whole lists checks the number and order of ticks as well as their texts.
    EXPECT_EQ(labels, c.labels) << c.what;
    // Cases without ticks carry a firstTick of 0 that means nothing, and front() needs an element.
    if (!ticks.empty()) {
      EXPECT_EQ(ticks.front().seconds, c.firstTick) << c.what;
    }
  }
}

// Here the horizontal place is a test's index, not its time, so a tick between tests 0 and 1
// stands at 0.5. In the first case 15:00 falls between the tests of 14:06 and 15:06; 16:00, 17:00
// and 18:00 all fall before the one of 18:06, and just the last keeps its place at 1.5.
TEST(OrderTicks, OneFormatPerChartAndHoursOnlyWithinOneDay) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> times;
    std::vector<OrderTick> ticks;
  };
  const std::int64_t nine = March2 - 14 * Hour - 6 * Minute - 20 + 21 * Hour;  // Mar 2 21:00
  const std::vector<Case> cases{
      {"within a day: hours, the latest of ticks with no test between",
       {March2, March2 + Hour, March2 + 4 * Hour},
       {{0.5, "15:00"}, {1.5, "18:00"}}},
      {"past midnight: the day alone, no hours",
       {nine, nine + 6 * Hour, nine + 12 * Hour},
       {{0.5, "Mar 3"}}},
      {"tests of one day, then another",
       {March2, March2 + 60, March2 + 120, March2 + Day},
       {{2.5, "Mar 3"}}},
      // The ticks of Mar 8 and 15 fall between them: the day of the test after.
      {"weeks over a long gap", {March2, March2 + 18 * Day}, {{0.5, "Mar 20"}}},
      {"one test: its own time", {March2}, {{0, "14:06"}}},
      {"no test", {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<OrderTick> ticks = orderTicks(c.times, 6);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.what;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      // Positions are whole numbers or halves, which doubles hold exactly, so plain equality will
      // do.
      EXPECT_EQ(ticks[i].position, c.ticks[i].position) << c.what;
      EXPECT_EQ(ticks[i].label, c.ticks[i].label) << c.what;
    }
  }
}

// A tick stands where a day (week, month) begins among the tests, and names
// a day on which there were tests: the first one after it.
TEST(OrderTicks, NameDaysWithTests) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> times;
    std::vector<OrderTick> ticks;
  };
  const auto at = [](int year, int month, int day, int hour) {
    return history::daysFromCivil(year, month, day) * Day + hour * Hour;
  };
  // In the last case monthly ticks would be eight, over the limit of 6, so quarters are used.
  // April 1 falls between the January and June tests, and its tick is labelled 2026-06, the month
  // of the test that follows.
  const std::vector<Case> cases{
      {"two lessons a week apart, three tests each",
       {at(2026, 12, 23, 9), at(2026, 12, 23, 10), at(2026, 12, 23, 11), at(2026, 12, 30, 9),
        at(2026, 12, 30, 10), at(2026, 12, 30, 11)},
       {{2.5, "Dec 30"}}},
      {"a test every day: each tick on its own day",
       {at(2026, 12, 1, 9), at(2026, 12, 2, 9), at(2026, 12, 3, 9), at(2026, 12, 4, 9)},
       {{0.5, "Dec 2"}, {1.5, "Dec 3"}, {2.5, "Dec 4"}}},
      {"weeks: the first day played in each",
       {at(2026, 11, 2, 9), at(2026, 11, 11, 9), at(2026, 11, 19, 9), at(2026, 11, 27, 9),
        at(2026, 12, 3, 9), at(2026, 12, 10, 9)},
       {{0.5, "Nov 11"}, {1.5, "Nov 19"}, {2.5, "Nov 27"}, {3.5, "Dec 3"}, {4.5, "Dec 10"}}},
      {"quarters: the month played after each",
       {at(2026, 1, 15, 9), at(2026, 6, 20, 9), at(2026, 9, 3, 9)},
       {{0.5, "2026-06"}, {1.5, "2026-09"}}},
  };
  for (const Case& c : cases) {
    const std::vector<OrderTick> ticks = orderTicks(c.times, 6);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.what;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_EQ(ticks[i].position, c.ticks[i].position) << c.what;
      EXPECT_EQ(ticks[i].label, c.ticks[i].label) << c.what;
    }
  }
}

// Ticks are kept from the latest backwards. "2004" and "2005" are 48 wide each and need 24 + 24 +
// 12 = 60 between them: three steps of 20 just reach that, three of 19.9 do not, and the earlier
// one goes.
TEST(OrderTicks, KeptOnesLeaveRoomForTheirLabels) {
  struct Case {
    const char* what;
    std::vector<OrderTick> ticks;
    double stepWidth;
    std::vector<double> kept;  // positions
  };
  // Each label needs half its width on either side of its tick, and a
  // character (12 here) between two: "Mar 8" beside "Mar 15" needs 72.
  const std::vector<Case> cases{
      {"weeks one test apart, as after a busy first week: the latest alone",
       {{19.5, "Mar 8"}, {20.5, "Mar 15"}, {21.5, "Mar 22"}, {22.5, "Mar 29"}},
       520.0 / 24,
       {22.5}},
      {"an earlier tick clear of the kept one stays",
       {{0, "Mar 1"}, {4, "Mar 8"}, {5, "Mar 9"}},
       20,
       {0, 5}},
      {"labels exactly a character apart", {{0, "2004"}, {3, "2005"}}, 20, {0, 3}},
      {"a little closer", {{0, "2004"}, {3, "2005"}}, 19.9, {3}},
      {"far apart", {{0.5, "2026-10"}, {10.5, "2026-11"}}, 20, {0.5, 10.5}},
      {"none", {}, 20, {}},
  };
  for (const Case& c : cases) {
    const std::vector<OrderTick> kept = apartTicks(c.ticks, c.stepWidth, 12);
    std::vector<double> positions;
    for (const OrderTick& tick : kept) {
      positions.push_back(tick.position);
      // Finds the tick a kept one came from, to show that its label was not altered; positions
      // within a case are distinct, so the first match is the right one.
      const auto given = std::find_if(c.ticks.begin(), c.ticks.end(), [&](const OrderTick& t) {
        return t.position == tick.position;
      });
      ASSERT_NE(given, c.ticks.end()) << c.what;
      EXPECT_EQ(tick.label, given->label) << c.what;
    }
    EXPECT_EQ(positions, c.kept) << c.what;
  }
}

// Labels are placed from the latest back, each on the lowest free row, and pushed inwards at the
// plot's ends. The mark at 38.5 lies at 52 + 39 * 13 = 559, but a label with a half width of 48
// may be centred no further right than 572 - 48 = 524. With three rows taken, a label gets row -1
// and is left out.
TEST(MarkLabels, StandOnTheirMarksInsideThePlotAndNeverTouch) {
  struct Case {
    const char* what;
    Scale x;
    std::vector<MarkLabel> marks;
    std::vector<LabelPlace> places;
  };
  // 40 tests on the card's plot: 13 units a test; "bound 20" is 96 wide at
  // 12 a character, so two labels on a row need their centres 108 apart.
  const Scale forty{-0.5, 39.5, 52, 572};
  // Maps each value to itself, so the marks below are given directly in pixels.
  const Scale pixels{0, 1000, 0, 1000};
  const std::vector<Case> cases{
      {"one move, centred on its rule", forty, {{19.5, "bound 20"}}, {{312, 0}}},
      {"the first bound's label held against the left end, a move clear of it",
       forty,
       {{-0.5, "bound 10"}, {19.5, "bound 20"}},
       {{100, 0}, {312, 0}}},
      {"a move at the right end, its label moved inwards", forty, {{38.5, "bound 20"}}, {{524, 0}}},
      {"two labels a character apart share a row",
       pixels,
       {{200, "bound 10"}, {308, "bound 20"}},
       {{200, 0}, {308, 0}}},
      {"a little closer: the earlier a row up",
       pixels,
       {{200, "bound 10"}, {307, "bound 20"}},
       {{200, 1}, {307, 0}}},
      {"moves a test apart: the latest three, one a row, two left out; the first bound's clear",
       forty,
       {{-0.5, "bound 10"},
        {10.5, "bound 20"},
        {11.5, "bound 10"},
        {12.5, "bound 20"},
        {13.5, "bound 10"},
        {14.5, "bound 20"}},
       {{100, 0}, {0, -1}, {0, -1}, {221, 2}, {234, 1}, {247, 0}}},
      {"a row freed further on takes a later label again",
       forty,
       {{10.5, "bound 20"}, {11.5, "bound 10"}, {30.5, "bound 20"}, {31.5, "bound 10"}},
       {{195, 1}, {208, 0}, {455, 1}, {468, 0}}},
      {"none", forty, {}, {}},
  };
  constexpr double CharWidth = 12;
  for (const Case& c : cases) {
    const std::vector<LabelPlace> places = placeMarkLabels(c.marks, c.x, CharWidth, 3);
    ASSERT_EQ(places.size(), c.places.size()) << c.what;
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].row, c.places[i].row) << c.what << ", label " << i;
      // A label left out has no meaningful x, and the 0 in its expected place is not compared.
      if (c.places[i].row >= 0) {
        EXPECT_NEAR(places[i].x, c.places[i].x, 1e-9) << c.what << ", label " << i;
      }
    }
    // Whatever the case: within the plot, and a character between two on a row.
    const auto halfOf = [&](std::size_t i) { return c.marks[i].label.size() * CharWidth / 2; };
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (places[i].row < 0) {
        continue;
      }
      EXPECT_GE(places[i].x - halfOf(i), c.x.rangeLow) << c.what;
      EXPECT_LE(places[i].x + halfOf(i), c.x.rangeHigh) << c.what;
      // Starting at i + 1 looks at each pair once. Centres exactly 108 apart, as 200 and 308 are,
      // still pass.
      for (std::size_t j = i + 1; j < places.size(); ++j) {
        if (places[j].row == places[i].row) {
          EXPECT_GE(std::abs(places[j].x - places[i].x), halfOf(i) + halfOf(j) + CharWidth)
              << c.what;
        }
      }
    }
  }
}

// Each stretch gives up to three indices, so a limit of 6 makes two stretches. The first, 5 1 9 3,
// keeps 1, 2 and 3; the second, 4 8 0 7 6, keeps 5, 6 and 8. Where lowest and highest coincide, as
// in the flat case, the index is listed once.
TEST(Thinning, KeepsEachStretchsLowestHighestAndLatest) {
  struct Case {
    const char* what;
    std::vector<double> values;
    std::size_t most;
    std::vector<std::size_t> kept;
  };
  const std::vector<Case> cases{
      {"fits: all", {3, 1, 2, 5, 4}, 10, {0, 1, 2, 3, 4}},
      {"two stretches", {5, 1, 9, 3, 4, 8, 0, 7, 6}, 6, {1, 2, 3, 5, 6, 8}},
      {"a flat stretch: its first and its latest", {7, 7, 7, 7, 7, 7, 7}, 3, {0, 6}},
      {"none", {}, 3, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thinnedIndices(c.values, c.most), c.kept) << c.what;
  }
  // A long series keeps its extremes and its latest within the bound.
  std::vector<double> long_(10000);
  for (std::size_t i = 0; i < long_.size(); ++i) {
    long_[i] = static_cast<double>((i * 37) % 101);
  }
  // The other values run from 0 to 100, so this is the one lowest point, and thinning by fixed
  // strides would very likely drop it.
  long_[4321] = -1;
  const std::vector<std::size_t> kept = thinnedIndices(long_, 260);
  EXPECT_LE(kept.size(), 260U);
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  EXPECT_NE(std::find(kept.begin(), kept.end(), 4321U), kept.end());
  EXPECT_EQ(kept.back(), long_.size() - 1);
}

// The margin is a twentieth of the span, 2 days for 40, but at least 1800 seconds: an hour's
// twentieth would be 180. Ends given in reverse yield the same span.
TEST(ChartSpan, LeavesAMarginOnEitherSide) {
  struct Case {
    std::int64_t first;
    std::int64_t last;
    TimeSpan span;
  };
  const std::vector<Case> cases{
      {March2, March2, {March2 - 1800, March2 + 1800}},                // one test
      {March2, March2 + Hour, {March2 - 1800, March2 + Hour + 1800}},  // at least half an hour
      {March2, March2 + 40 * Day, {March2 - 2 * Day, March2 + 42 * Day}},
      {March2 + 40 * Day, March2, {March2 - 2 * Day, March2 + 42 * Day}},
  };
  for (const Case& c : cases) {
    const TimeSpan span = chartSpan(c.first, c.last);
    EXPECT_EQ(span.from, c.span.from) << c.first << " to " << c.last;
    EXPECT_EQ(span.to, c.span.to) << c.first << " to " << c.last;
  }
}

TEST(PointList, WritesPairsWithAtMostOneDecimal) {
  struct Case {
    std::vector<Point> points;
    std::string text;
  };
  const std::vector<Case> cases{
      {{}, ""},
      {{{12, 30}}, "12,30"},
      {{{12.25, 30.04}, {0.04, -0.04}, {-3.26, 1e6}}, "12.3,30 0,0 -3.3,1000000"},
      {{{599.95, 0.05}}, "600,0.1"},
  };
  for (const Case& c : cases) {
    // Text already in the string must survive, since the function appends.
    std::string text = "points=\"";
    appendPointList(text, c.points);
    EXPECT_EQ(text, "points=\"" + c.text);
  }
}

// The order of the colours must not matter. Black on white is (1 + 0.05) / (0 + 0.05) = 21; the
// tolerance matches the table's two decimals.
TEST(Contrast, FollowsTheWcagFormula) {
  struct Case {
    std::uint32_t first;
    std::uint32_t second;
    double ratio;
  };
  const std::vector<Case> cases{
      {0x000000, 0xFFFFFF, 21},   {0xFFFFFF, 0x000000, 21},   {0x777777, 0x777777, 1},
      {0x767676, 0xFFFFFF, 4.54},  // the lightest grey that reads as text on white
      {0x0000FF, 0xFFFFFF, 8.59}, {0xFF0000, 0xFFFFFF, 4.00},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(contrastRatio(c.first, c.second), c.ratio, 0.005) << std::hex << c.first;
  }
}

}  // namespace
