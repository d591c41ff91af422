/*
 * Works out where things stand in the report's charts: pixels, axis bounds, ticks with their
 * labels, margins and contrast, from the arguments alone. Time axes share one path: chooseStep
 * tries calendar steps in ascending order, fits counts each one's ticks by walking forEachTick,
 * and the chosen step is walked again and labelled by labelOf. Number axes instead get their
 * bounds from niceAxis, which ticksOf then divides. The functions on tests by their order count on
 * ascending input, since they search it or walk it backwards.
 */
#include "history/write/html/chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "console/clock.h"
#include "history/base/timestamp.h"

namespace history::chart {
namespace {

constexpr std::int64_t SecondsPerMinute = 60;
constexpr std::int64_t SecondsPerHour = 3600;
constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int64_t SecondsPerWeek = 7 * SecondsPerDay;
// 1970-01-05, the first Monday: where weeks start.
constexpr std::int64_t FirstMonday = 4 * SecondsPerDay;

// C++ division truncates towards zero, which would put times before 1970 a day late: -1 / 86400 is
// 0, while this gives -1. The correction applies only where there is a remainder and the signs
// differ.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t ceilDivide(std::int64_t a, std::int64_t b) { return -floorDivide(-a, b); }

// A calendar step between ticks: whole minutes, hours, days and weeks have a
// fixed length; months and years (12 months) do not.
enum class Unit { minute, hour, day, week, month, year };
struct Step {
  Unit unit;
  std::int64_t count;
};

// In ascending order of length, because chooseStep takes the first entry that fits; a new step
// must go in at its place by length.
constexpr std::array<Step, 16> FixedSteps{{{Unit::minute, 10},
                                           {Unit::minute, 30},
                                           {Unit::hour, 1},
                                           {Unit::hour, 3},
                                           {Unit::hour, 6},
                                           {Unit::hour, 12},
                                           {Unit::day, 1},
                                           {Unit::day, 2},
                                           {Unit::week, 1},
                                           {Unit::week, 2},
                                           {Unit::month, 1},
                                           {Unit::month, 3},
                                           {Unit::month, 6},
                                           {Unit::year, 1},
                                           {Unit::year, 2},
                                           {Unit::year, 5}}};

// The length in seconds of a step of fixed length, and where its ticks start.
std::int64_t lengthOf(Step step) {
  // Months and years would fall into the default and count as weeks, so forEachTick must deal with
  // them before it calls this.
  switch (step.unit) {
    case Unit::minute:
      return step.count * SecondsPerMinute;
    case Unit::hour:
      return step.count * SecondsPerHour;
    case Unit::day:
      return step.count * SecondsPerDay;
    default:
      return step.count * SecondsPerWeek;
  }
}

// The index counts months from January of year 0: March 2004 is 2004 * 12 + 2 = 24050. Flooring
// keeps the month within 1 to 12 for negative indices too.
std::int64_t secondsOfMonth(std::int64_t monthIndex) {
  const std::int64_t year = floorDivide(monthIndex, 12);
  const auto month = static_cast<int>(monthIndex - year * 12 + 1);
  return daysFromCivil(year, month, 1) * SecondsPerDay;
}

// Calls visit(seconds) for each tick of `step` in [from, to] until it returns
// false.
template <typename Visit>
void forEachTick(Step step, std::int64_t from, std::int64_t to, Visit visit) {
  if (step.unit == Unit::month || step.unit == Unit::year) {
    const std::int64_t months = step.unit == Unit::year ? step.count * 12 : step.count;
    const CivilTime start = civilOf(from);
    std::int64_t index = start.year * 12 + start.month - 1;
    // The month that holds `from` starts before it unless `from` is its very first second, so the
    // first candidate is usually the next month.
    if (secondsOfMonth(index) < from) {
      ++index;
    }
    // Rounding the index up to a multiple of the step ties the ticks to the calendar, not to
    // `from`. With 3 months from mid-February 2004, 24049 becomes 24050 (March), then 24051:
    // April, the start of a quarter.
    for (index = ceilDivide(index, months) * months; secondsOfMonth(index) <= to; index += months) {
      if (!visit(secondsOfMonth(index))) {
        return;
      }
    }
    return;
  }
  const std::int64_t length = lengthOf(step);
  // 1970-01-01 was a Thursday, so weeks counted from 0 would start on Thursdays. The shorter steps
  // all start at a midnight, which puts 3-hour ticks at 00:00, 03:00 and so on.
  const std::int64_t origin = step.unit == Unit::week ? FirstMonday : 0;
  for (std::int64_t at = origin + ceilDivide(from - origin, length) * length; at <= to;
       at += length) {
    if (!visit(at)) {
      return;
    }
  }
}

// The visit stops at the first tick too many, so trying 10 minutes on a span of years costs
// maxTicks + 1 visits at most. A step with no tick in the span fits as well, so callers may get an
// empty axis.
bool fits(Step step, std::int64_t from, std::int64_t to, int maxTicks) {
  int count = 0;
  forEachTick(step, from, to, [&](std::int64_t) { return ++count <= maxTicks; });
  return count <= maxTicks;
}

// With `dayAtMidnight`, a tick below a day's step that falls at midnight
// reads as the day it begins.
std::string labelOf(Step step, std::int64_t seconds, bool dayAtMidnight = true) {
  const CivilTime time = civilOf(seconds);
  const bool midnight = dayAtMidnight && time.hour == 0 && time.minute == 0;
  std::array<char, 32> text{};
  if ((step.unit == Unit::minute || step.unit == Unit::hour) && !midnight) {
    std::snprintf(text.data(), text.size(), "%02d:%02d", time.hour, time.minute);
  } else if (step.unit == Unit::month) {
    std::snprintf(text.data(), text.size(), "%04lld-%02d", static_cast<long long>(time.year),
                  time.month);
  } else if (step.unit == Unit::year) {
    std::snprintf(text.data(), text.size(), "%lld", static_cast<long long>(time.year));
  } else {
    // The names stand in one string, three letters each with nothing between: March starts at
    // offset 6, and the precision of 3 stops the print before April.
    std::snprintf(text.data(), text.size(), "%.3s %d",
                  console::MonthNames + 3 * static_cast<std::ptrdiff_t>(time.month - 1), time.day);
  }
  return text.data();
}

// The smallest step that fits: the fixed ones, then 10, 20, 50, 100... years;
// with `daysAtLeast`, none shorter than a day.
Step chooseStep(std::int64_t from, std::int64_t to, int maxTicks, bool daysAtLeast = false) {
  const auto* fixed = std::find_if(FixedSteps.begin(), FixedSteps.end(), [&](Step step) {
    const bool shorter = step.unit == Unit::minute || step.unit == Unit::hour;
    return !(daysAtLeast && shorter) && fits(step, from, to, maxTicks);
  });
  if (fixed != FixedSteps.end()) {
    return *fixed;
  }
  constexpr std::int64_t LongestStep = 1'000'000'000'000;
  // The count of 10 is replaced before it is used: the loops try 10, 20 and 50 years, then 100,
  // 200 and 500, so the first that fits is again the smallest.
  Step step{Unit::year, 10};
  for (std::int64_t power = 10; power < LongestStep; power *= 10) {
    for (const std::int64_t multiple : {1, 2, 5}) {
      step.count = power * multiple;
      if (fits(step, from, to, maxTicks)) {
        return step;
      }
    }
  }
  return step;
}

// Undoes the sRGB gamma of one channel, giving linear light from 0 to 1; `shift` is 16 for red, 8
// for green and 0 for blue.
double linearChannel(std::uint32_t colour, unsigned shift) {
  const double value = static_cast<double>((colour >> shift) & 0xFFU) / 255.0;
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t colour) {
  return 0.2126 * linearChannel(colour, 16) + 0.7152 * linearChannel(colour, 8) +
         0.0722 * linearChannel(colour, 0);
}

}  // namespace

double place(const Scale& scale, double value) {
  const double domain = scale.domainHigh - scale.domainLow;
  if (domain == 0) {
    return (scale.rangeLow + scale.rangeHigh) / 2;
  }
  // The signed range difference is what lets a range run backwards: 3 of a domain 0 to 10 on
  // pixels 200 to 0 gives 200 + 3 * -200 / 10 = 140.
  return scale.rangeLow + (value - scale.domainLow) * (scale.rangeHigh - scale.rangeLow) / domain;
}

Axis niceAxis(double low, double high, int maxTicks) {
  if (high < low) {
    std::swap(low, high);
  }
  if (high == low) {
    high = low + 1;
  }
  // Bounds that differ need a tick each, so with a limit of 1 the search below would never end.
  const int ticks = std::max(maxTicks, 2);
  // Rounding tolerance, so that 0.3 / 0.1 counts as 3 steps.
  constexpr double Slack = 1e-9;
  // A step that fits is longer than the span over `ticks`, so starting at the power of ten at or
  // below that skips none. For 0 to 97 in 5 ticks, 19.4 gives power 1: step 10 needs 11 ticks, 20
  // needs 6, and 50 needs 3, so the axis is 0 to 100 by 50.
  auto power = static_cast<int>(std::floor(std::log10((high - low) / ticks)));
  for (;; ++power) {
    for (const double multiple : {1.0, 2.0, 5.0}) {
      const double step = multiple * std::pow(10.0, power);
      const double first = std::floor(low / step + Slack);
      const double last = std::ceil(high / step - Slack);
      if (last - first + 1 <= ticks) {
        return {first * step, last * step, step};
      }
    }
  }
}

std::vector<double> ticksOf(const Axis& axis) {
  std::vector<double> ticks;
  // The quotient is whole but for rounding errors; a plain cast could turn 2.9999999 into 2 and
  // lose the top tick.
  const auto steps = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
  for (int i = 0; i <= steps; ++i) {
    ticks.push_back(axis.low + i * axis.step);
  }
  return ticks;
}

std::vector<DateTick> dateTicks(std::int64_t from, std::int64_t to, int maxTicks) {
  std::vector<DateTick> ticks;
  if (to < from) {
    return ticks;
  }
  // A short span can hold no tick at all: from 14:01 to 14:09 the 10-minute step already fits with
  // none, and the result is empty.
  const Step step = chooseStep(from, to, maxTicks);
  forEachTick(step, from, to, [&](std::int64_t seconds) {
    ticks.push_back({seconds, labelOf(step, seconds)});
    return true;
  });
  return ticks;
}

std::vector<OrderTick> orderTicks(std::span<const std::int64_t> times, int maxTicks) {
  std::vector<OrderTick> ticks;
  if (times.empty()) {
    return ticks;
  }
  const std::int64_t first = times.front();
  const std::int64_t last = times.back();
  // Compares calendar days, not elapsed time: tests at 23:50 and 00:10 are on two days and get
  // steps of a day or more.
  const bool oneDay = floorDivide(first, SecondsPerDay) == floorDivide(last, SecondsPerDay);
  const Step step = chooseStep(first, last, maxTicks, !oneDay);
  forEachTick(step, first, last, [&](std::int64_t seconds) {
    // The number of tests before the tick. With tests on Mar 1 and Mar 3, a tick on Mar 2 gives 1
    // and stands at 0.5; a tick exactly on the first test stands at -0.5.
    const auto at =
        static_cast<double>(std::lower_bound(times.begin(), times.end(), seconds) - times.begin());
    // Of ticks with no test between them, the latest stands for them all.
    if (!ticks.empty() && ticks.back().position == at - 0.5) {
      ticks.pop_back();
    }
    // A tick of a day or more reads the day (or month, or year) of the test
    // after it, where that test's day begins: the boundary itself may fall on
    // a day without tests ("Dec 29" between lessons on Dec 23 and Dec 30).
    const bool calendar = step.unit != Unit::minute && step.unit != Unit::hour;
    // Within `times`, because no tick lies after the last test and so the search always finds one.
    const auto next = static_cast<std::size_t>(at);
    ticks.push_back({at - 0.5, labelOf(step, calendar ? times[next] : seconds, false)});
    return true;
  });
  if (ticks.empty()) {
    ticks.push_back({0, labelOf(step, first, false)});
  }
  return ticks;
}

std::vector<OrderTick> apartTicks(std::span<const OrderTick> ticks, double stepWidth,
                                  double charWidth) {
  std::vector<OrderTick> kept;
  for (auto tick = ticks.rbegin(); tick != ticks.rend(); ++tick) {
    // Centred labels each reach half their length towards the other: 5 and 6 characters need 11 /
    // 2 + 1 = 6.5 character widths between their ticks, the 1 being the gap.
    const auto halves =
        static_cast<double>(tick->label.size() + (kept.empty() ? 0 : kept.back().label.size()));
    if (kept.empty() ||
        (kept.back().position - tick->position) * stepWidth >= (halves / 2 + 1) * charWidth) {
      kept.push_back(*tick);
    }
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

std::vector<LabelPlace> placeMarkLabels(std::span<const MarkLabel> marks, const Scale& x,
                                        double charWidth, int rows) {
  struct Span {
    double left;
    double right;
    int row;
  };
  const double left = std::min(x.rangeLow, x.rangeHigh);
  const double right = std::max(x.rangeLow, x.rangeHigh);
  std::vector<LabelPlace> places(marks.size());
  std::vector<Span> taken;
  // Tests before it decrements, since an unsigned index never falls below 0.
  for (std::size_t i = marks.size(); i-- > 0;) {
    const double width = static_cast<double>(marks[i].label.size()) * charWidth;
    // Capped at half the plot, so that the clamp's lower bound cannot pass its upper one, which
    // std::clamp forbids. A label wider than the plot is thus centred on it.
    const double half = std::min(width, right - left) / 2;
    const double centre = std::clamp(place(x, marks[i].position), left + half, right - half);
    const Span wanted{centre - half, centre + half, 0};
    // Setting the row ends the loop, so each label takes one row at most; without a clear row its
    // place keeps the default -1.
    for (int row = 0; row < rows && places[i].row < 0; ++row) {
      const bool clear = std::none_of(taken.begin(), taken.end(), [&](const Span& other) {
        return other.row == row && wanted.left < other.right + charWidth &&
               other.left < wanted.right + charWidth;
      });
      if (clear) {
        places[i] = {centre, row};
        taken.push_back({wanted.left, wanted.right, row});
      }
    }
  }
  return places;
}

std::vector<std::size_t> thinnedIndices(std::span<const double> values, std::size_t most) {
  std::vector<std::size_t> kept;
  const std::size_t count = values.size();
  if (count <= most) {
    kept.resize(count);
    std::iota(kept.begin(), kept.end(), std::size_t{0});
    return kept;
  }
  const std::size_t stretches = std::max<std::size_t>(most / 3, 1);
  for (std::size_t k = 0; k < stretches; ++k) {
    // Multiplying before dividing spreads the remainder: 10 values in 3 stretches split at 3 and
    // 6. There are never more stretches than values, so none is empty and end - 1 is a valid
    // index.
    const std::size_t begin = k * count / stretches;
    const std::size_t end = (k + 1) * count / stretches;
    const auto* low = std::min_element(values.data() + begin, values.data() + end);
    const auto* high = std::max_element(values.data() + begin, values.data() + end);
    std::array<std::size_t, 3> three{static_cast<std::size_t>(low - values.data()),
                                     static_cast<std::size_t>(high - values.data()), end - 1};
    // Stretches do not overlap: only a stretch's own three may repeat.
    std::sort(three.begin(), three.end());
    // In a steadily rising stretch the highest is also the latest, so two indices are kept instead
    // of three.
    kept.insert(kept.end(), three.begin(), std::unique(three.begin(), three.end()));
  }
  return kept;
}

TimeSpan chartSpan(std::int64_t first, std::int64_t last) {
  if (last < first) {
    std::swap(first, last);
  }
  constexpr std::int64_t LeastMargin = 30 * SecondsPerMinute;
  // The twentieth takes over once the span exceeds 10 hours: two days get 2 h 24 min on either
  // side, a single test half an hour.
  const std::int64_t margin = std::max((last - first) / 20, LeastMargin);
  return {first - margin, last + margin};
}

void appendNumber(std::string& out, double value) {
  // In tenths, rounded half away from zero; far beyond any chart's size is 0.
  constexpr double Largest = 1e15;
  // The size is checked first because llround has no defined result for NaN or values beyond long
  // long. -3.25 becomes -33 tenths, written "-3.3".
  const long long tenths =
      std::isfinite(value) && std::abs(value) < Largest ? std::llround(value * 10) : 0;
  // The sign comes from the rounded tenths, so -0.04 is written "0" and not "-0".
  if (tenths < 0) {
    out += '-';
  }
  const unsigned long long magnitude = tenths < 0 ? 0ULL - static_cast<unsigned long long>(tenths)
                                                  : static_cast<unsigned long long>(tenths);
  std::array<char, 24> digits{};
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), magnitude / 10);
  out.append(digits.data(), end);
  if (magnitude % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + magnitude % 10);
  }
}

void appendPointList(std::string& out, std::span<const Point> points) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) {
      out += ' ';
    }
    appendNumber(out, points[i].x);
    out += ',';
    appendNumber(out, points[i].y);
  }
}

// The order of the colours does not matter, as the lighter one always goes on top: black and white
// give 1.05 / 0.05 = 21, equal colours 1.
double contrastRatio(std::uint32_t first, std::uint32_t second) {
  const double a = luminance(first);
  const double b = luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace history::chart
