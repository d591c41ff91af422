// Chart geometry for the HTML report: scales, axis ticks on numbers and on
// dates, and SVG point lists. Plain functions of their arguments.
// Stage: write (write/html); includes base, read, model, class.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "history/base/timestamp.h"

namespace history::chart {

/// A linear map from values (the domain) onto pixels (the range). The range
/// may run backwards, as SVG's y does.
struct Scale {
  double domainLow = 0;
  double domainHigh = 1;
  double rangeLow = 0;
  double rangeHigh = 1;
};

/// The pixel of `value` on `scale`; the middle of the range when the domain is
/// a single value. Values outside the domain land outside the range.
double place(const Scale& scale, double value);

/// An axis over numbers: `low` and `high` are multiples of `step`, and `step`
/// is 1, 2 or 5 times a power of ten.
struct Axis {
  double low = 0;
  double high = 1;
  double step = 1;
};

/// The axis with the smallest such step whose bounds, rounded outwards to
/// multiples of it, cover [low, high] in at most `maxTicks` ticks (at least
/// 2). A single value is taken as [value, value + 1]; low and high may come
/// in either order.
Axis niceAxis(double low, double high, int maxTicks);

/// The ticks of `axis`, low to high, each computed from `low` so that errors
/// do not add up.
std::vector<double> ticksOf(const Axis& axis);

/// The calendar fields of seconds since 1970-01-01 00:00:00 (timestamp.h).
using history::civilOf;
using history::CivilTime;

/// A tick on a time axis: where it stands and what it reads.
struct DateTick {
  std::int64_t seconds = 0;
  std::string label;  // "14:30", "Mar 2", "2004-03" or "2004"
};

/// The ticks within [from, to] (seconds as civilOf takes them) at the
/// smallest calendar step (10 or 30 minutes; 1, 3, 6 or 12 hours; 1 or 2
/// days; weeks starting on Monday; 2 weeks; 1, 3 or 6 months; 1, 2, 5, 10...
/// years) that gives at most `maxTicks` of them. Labels show the time of day
/// for steps below a day, the month and day for days and weeks, the year and
/// month for months.
std::vector<DateTick> dateTicks(std::int64_t from, std::int64_t to, int maxTicks);

/// A tick on an axis where tests stand by their order, the first at 0, the
/// next at 1 and so on: it stands half-way between the last test before its
/// time and the first one at or after it.
struct OrderTick {
  double position = 0;
  std::string label;
};

/// The ticks for tests whose starts (seconds, ascending) are `times`: at most
/// `maxTicks` calendar ticks within their span, in one format, of a day or
/// more unless every test falls on one day, then times of day ("14:30").
/// Where several ticks have no test between them, only the latest is kept.
/// A tick of a day or more reads the day, month or year of the first test
/// after it, so that it names a day with tests. With no tick within the
/// span, one at the first test reads its time.
std::vector<OrderTick> orderTicks(std::span<const std::int64_t> times, int maxTicks);

/// Of `ticks` (ascending), those whose labels do not touch on an axis where
/// one step of position is `stepWidth` wide and each character of a label
/// at most `charWidth`: each label is centred on its tick, and two kept ones
/// stay a character apart. The latest tick is kept, then each earlier one
/// that clears the one kept after it.
std::vector<OrderTick> apartTicks(std::span<const OrderTick> ticks, double stepWidth,
                                  double charWidth);

/// A label above a chart's plot for a mark at `position` on an axis of
/// tests by their order: a move to another bound ("bound 20"), or where the
/// first bound starts.
struct MarkLabel {
  double position = 0;
  std::string label;
};

/// Where a mark's label stands: the x of its centre, on row `row` of the
/// band above the plot (0 the nearest to it); row -1 for a label left out.
struct LabelPlace {
  double x = 0;
  int row = -1;
};

/// The places of the labels of `marks` (ascending), one per mark, in a band
/// of `rows` rows above a plot whose order axis is `x`, each character at
/// most `charWidth` wide. A label is centred on its mark, but moved inwards
/// as far as it must to stay within [x.rangeLow, x.rangeHigh], so that it
/// never reaches the value labels beside the plot (nor the date labels
/// below it); it takes the nearest row where it stays a character clear of
/// every label already placed there. The latest mark is placed first, then
/// each earlier one; one that finds no room is left out.
std::vector<LabelPlace> placeMarkLabels(std::span<const MarkLabel> marks, const Scale& x,
                                        double charWidth, int rows);

/// The indices of the values a chart at most `most` points wide (3 or more)
/// keeps, ascending: all of them if they fit, else for each of most / 3
/// equal stretches its lowest, its highest and its latest value.
std::vector<std::size_t> thinnedIndices(std::span<const double> values, std::size_t most);

/// The time span a chart shows for tests from `first` to `last`: a margin of
/// a twentieth of the span, and at least half an hour, on either side, so no
/// point sits on the frame and a single test gets an axis of its own.
struct TimeSpan {
  std::int64_t from = 0;
  std::int64_t to = 0;
};
TimeSpan chartSpan(std::int64_t first, std::int64_t last);

/// A point in SVG user units.
struct Point {
  double x = 0;
  double y = 0;
};

/// Appends `value` with at most one decimal ("12", "12.5", "-3.2").
void appendNumber(std::string& out, double value);

/// Appends the points as an SVG point list: "x,y" pairs separated by blanks.
void appendPointList(std::string& out, std::span<const Point> points);

/// The WCAG 2 contrast ratio (1 to 21) of two colours given as 0xRRGGBB.
double contrastRatio(std::uint32_t first, std::uint32_t second);

}  // namespace history::chart
