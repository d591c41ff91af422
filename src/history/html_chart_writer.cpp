// A group's charts of percent and score, each a frame of its own in SVG, and
// its table of latest tests.
#include <algorithm>
#include <array>
#include <iterator>
#include <map>

#include "drill/grading.h"
#include "history/chart.h"
#include "history/html_parts.h"
#include "history/text.h"

namespace history {
namespace html {
namespace {

// A chart's frame in SVG user units; the plot is the part inside the margins.
constexpr int ChartWidth = 600;
constexpr int ChartHeight = 280;
constexpr double PlotLeft = 52;
constexpr double PlotRight = 572;
constexpr double PlotTop = 12;
constexpr double PlotBottom = 246;
constexpr double DateLabelY = 270;
constexpr int DateTicks = 6;
// The widest a character of a date label gets: 20px text (narrow screens and
// paper) at 0.6 em a character, as digits and most letters of sans-serif fonts.
constexpr double DateCharWidth = 12;
constexpr int ScoreTicks = 5;
constexpr std::int32_t LeastScoreAxis = 5;  // so a score axis keeps whole steps
// The lowest percents of the grades D, C, B and A.
constexpr std::array<std::int32_t, 4> GradeLines{60, 70, 80, 90};

// The id that a chart's parts are named after: "g3-percent".
struct ChartId {
  std::size_t group;
  const char* key;
};

Sink& operator<<(Sink& sink, ChartId id) { return sink << "g" << id.group << "-" << id.key; }

// Whether a test has a place on the time axis: a start of its own. Its place
// in the order is no time (for a test without a start it is the start of the
// test read before it, or the least number of all).
bool placed(const OrderedTest& test) { return test.test.start.known; }

// Where a placed test stands on the time axis.
std::int64_t timeOf(const OrderedTest& test) { return secondsOf(test.test.start); }

// A chart of at most this many points marks each with a circle that names
// its test; a denser one draws the line alone (a class of 30 with a term of
// tests: 1.08 MB of page with every point marked, under 1 MB so).
constexpr std::size_t MarkedPoints = 60;

}  // namespace

// What differs between the two charts of a group.
struct ChartSeries {
  const char* key;    // CSS class and id part
  const char* title;  // what the chart shows
  const char* label;  // what its summary calls the values
  const char* unit;   // after each value
  bool gradeLines;    // whether the grades' lower bounds are marked
  std::int32_t (*value)(const TestRecord&);
  std::int32_t (*best)(const Group&);
};
namespace {
constexpr ChartSeries PercentSeries{"percent",
                                    "Percent per test",
                                    "Percent",
                                    "%",
                                    true,
                                    [](const TestRecord& t) { return t.percent; },
                                    [](const Group& g) { return g.bestPercent; }};
constexpr ChartSeries ScoreSeries{"score",
                                  "Timed score per test",
                                  "Score",
                                  "",
                                  false,
                                  [](const TestRecord& t) { return t.score; },
                                  [](const Group& g) { return g.bestScore; }};

// Whether a name can be typed, and so copied from the page into a command:
// safeText shows it as it is but for its backslashes (no control or
// direction character, no byte outside valid UTF-8).
bool typeable(std::string_view name) {
  std::string doubled;
  for (const char c : name) {
    doubled.append(c == '\\' ? 2 : 1, c);
  }
  return safeText(name, Display{true}) == doubled;
}

// A name's exact bytes quoted for a POSIX shell, so that a command can be copied.
std::string shellQuoted(std::string_view name) {
  std::string quoted = "'";
  for (const char c : name) {
    quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
  }
  return quoted + "'";
}

}  // namespace

void ChartWriter::groupCharts(const Group& group, std::size_t number, const Escaped& name) {
  if (!group.all.empty()) {
    name_ = &name;
    sink_ << "<div class=\"charts\">\n";
    chart(group, number, PercentSeries);
    chart(group, number, ScoreSeries);
    sink_ << "</div>\n";
  }
}

// Tests stand by their order, evenly spaced, so that tests of one day are
// apart; the date ticks say where each day, week or month begins.
void ChartWriter::chart(const Group& group, std::size_t number, const Series& series) {
  times_.clear();
  values_.clear();
  for (const OrderedTest& test : group.all) {
    if (placed(test)) {
      times_.push_back(timeOf(test));
      values_.push_back(series.value(test.test));
    }
  }
  const auto count = static_cast<double>(times_.size());
  const chart::Scale x{-0.5, count - 0.5, PlotLeft, PlotRight};
  constexpr chart::Axis Percents{0, 100, 20};
  const chart::Axis axis = series.gradeLines ? Percents : scoreAxes_.at(group.bound);
  const chart::Scale y{axis.low, axis.high, PlotBottom, PlotTop};
  const ChartId id{number, series.key};
  sink_ << "<figure class=\"chart " << series.key << "\">\n<svg viewBox=\"0 0 " << ChartWidth << " "
        << ChartHeight << "\" role=\"img\" aria-labelledby=\"" << id
        << "-title\" aria-describedby=\"" << id << "-summary\"><title id=\"" << id << "-title\">"
        << series.title << ": " << *name_ << ", bound " << group.bound << "</title>\n";
  valueGrid(axis, y);
  if (!times_.empty()) {
    orderGrid(x);
  }
  if (series.gradeLines) {
    gradeLines(y);
  }
  if (!times_.empty()) {
    points(group, series, x, y);
  }
  sink_ << "</svg>\n";
  summary(group, number, series);
  sink_ << "</figure>\n";
}

// Lines across the plot at the axis's ticks, labelled at the left.
void ChartWriter::valueGrid(const chart::Axis& axis, const chart::Scale& y) {
  const std::vector<double> ticks = chart::ticksOf(axis);
  sink_ << "<path class=\"grid\" d=\"";
  for (const double value : ticks) {
    sink_ << "M" << Coordinate{PlotLeft} << " " << Coordinate{chart::place(y, value)} << "H"
          << Coordinate{PlotRight};
  }
  sink_ << "\"/>\n<g class=\"values\">";
  for (const double value : ticks) {
    sink_ << "<text x=\"" << Coordinate{PlotLeft - 6} << "\" y=\""
          << Coordinate{chart::place(y, value) + 5} << "\">" << Coordinate{value} << "</text>";
  }
  sink_ << "</g>\n";
}

// Dashed lines at the lowest percent of each grade, the grade at the right.
void ChartWriter::gradeLines(const chart::Scale& y) {
  sink_ << "<path class=\"gradeline\" d=\"";
  for (const std::int32_t percent : GradeLines) {
    sink_ << "M" << Coordinate{PlotLeft} << " " << Coordinate{chart::place(y, percent)} << "H"
          << Coordinate{PlotRight};
  }
  sink_ << "\"/>\n<g class=\"grades\">";
  for (const std::int32_t percent : GradeLines) {
    drill::GradeText grade{};
    sink_ << "<text x=\"" << Coordinate{PlotRight + 6} << "\" y=\""
          << Coordinate{chart::place(y, percent) + 5} << "\">" << drill::gradeLetter(percent, grade)
          << "</text>";
  }
  sink_ << "</g>\n";
}

// Lines down the plot where the date ticks fall between tests, labelled below it.
void ChartWriter::orderGrid(const chart::Scale& x) {
  const double stepWidth = (PlotRight - PlotLeft) / static_cast<double>(times_.size());
  const std::vector<chart::OrderTick> ticks =
      chart::apartTicks(chart::orderTicks(times_, DateTicks), stepWidth, DateCharWidth);
  sink_ << "<path class=\"grid\" d=\"";
  for (const chart::OrderTick& tick : ticks) {
    sink_ << "M" << Coordinate{chart::place(x, tick.position)} << " " << Coordinate{PlotTop} << "V"
          << Coordinate{PlotBottom};
  }
  sink_ << "\"/>\n<g class=\"dates\">";
  for (const chart::OrderTick& tick : ticks) {
    sink_ << "<text x=\"" << Coordinate{chart::place(x, tick.position)} << "\" y=\""
          << Coordinate{DateLabelY} << "\">" << tick.label << "</text>";
  }
  sink_ << "</g>\n";
}

void ChartWriter::points(const Group& group, const Series& series, const chart::Scale& x,
                         const chart::Scale& y) {
  kept_ = chart::thinnedIndices(values_, ChartPoints);
  line_.clear();
  std::transform(kept_.begin(), kept_.end(), std::back_inserter(line_), [&](std::size_t i) {
    return chart::Point{chart::place(x, static_cast<double>(i)), chart::place(y, values_[i])};
  });
  sink_ << "<polyline class=\"line\" points=\"" << std::span<const chart::Point>(line_) << "\"/>\n";
  if (kept_.size() > MarkedPoints) {
    return;
  }
  sink_ << "<g class=\"points\">\n";
  // The tests' numbers count those without a time too, as the table does.
  std::size_t drawn = 0;
  std::size_t next = 0;
  for (std::size_t i = 0; i < group.all.size() && next < kept_.size(); ++i) {
    const OrderedTest& test = group.all[i];
    if (!placed(test)) {
      continue;
    }
    if (drawn++ != kept_[next]) {
      continue;
    }
    const chart::Point point = line_[next++];
    sink_ << "<circle cx=\"" << Coordinate{point.x} << "\" cy=\"" << Coordinate{point.y}
          << "\"><title>Test " << i + 1 << ", " << Stamp{test.test.start, false} << ": "
          << series.value(test.test) << series.unit << "</title></circle>\n";
  }
  sink_ << "</g>\n";
}

// The chart's text: the same facts for those who do not see it.
void ChartWriter::summary(const Group& group, std::size_t number, const Series& series) {
  sink_ << "<figcaption id=\"" << ChartId{number, series.key} << "-summary\"><strong>"
        << series.title << ".</strong> " << group.all.size()
        << (group.all.size() == 1 ? " test" : " tests");
  if (isoText(group.first).substr(0, 10) == isoText(group.last).substr(0, 10)) {
    sink_ << " on " << Date{group.first};
  } else {
    sink_ << " from " << Date{group.first} << " to " << Date{group.last};
  }
  sink_ << ", evenly spaced in the order taken. " << series.label << ": first "
        << series.value(group.all.front().test) << series.unit << ", last "
        << series.value(group.all.back().test) << series.unit << ", best " << series.best(group)
        << series.unit << ".";
  if (kept_.size() < times_.size()) {
    sink_ << " " << kept_.size() << " of " << times_.size()
          << " drawn: of each stretch, its lowest, highest and latest.";
  }
  if (kept_.size() > MarkedPoints) {
    sink_ << " The line alone, without a point per test.";
  }
  if (times_.size() < group.all.size()) {
    sink_ << " " << group.all.size() - times_.size() << " without a time not drawn.";
  }
  sink_ << "</figcaption>\n";
}

// The latest `latest` tests.
void ChartWriter::testsTable(const Group& group, std::size_t number, std::size_t latest) {
  if (group.all.empty()) {
    sink_ << "<p>" << group.tests << (group.tests == 1 ? " test" : " tests") << ", best "
          << group.bestPercent << "%, best score " << group.bestScore << ".</p>\n";
    return;
  }
  const std::size_t older = group.all.size() - std::min(latest, group.all.size());
  sink_ << "<div class=\"scroll\" role=\"region\" aria-labelledby=\"g" << number
        << "-h\" tabindex=\"0\"><table class=\"tests\">\n<thead><tr><th scope=\"col\">Test</th>"
           "<th scope=\"col\">Start</th><th scope=\"col\">Secs</th>"
           "<th scope=\"col\">Right</th><th scope=\"col\">%</th>"
           "<th scope=\"col\">Grade</th><th scope=\"col\">Score</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = older; i < group.all.size(); ++i) {
    const TestRecord& test = group.all[i].test;
    // Cells and rows end where the next begins: HTML leaves their end tags out.
    sink_ << "<tr><td>" << i + 1 << "<td>" << Stamp{test.start, false} << "<td>"
          << General{test.elapsedSeconds} << "<td>" << test.right << "/" << test.problems << "<td>"
          << test.percent << "<td>";
    sink_ << test.grade;
    sink_ << "<td>" << test.score << "\n";
  }
  sink_ << "</tbody></table></div>\n";
}

// How many of the group's tests the table leaves out, and how to list them.
void ChartWriter::olderTests(const Group& group, std::size_t latest) {
  const std::size_t older = group.all.size() - std::min(latest, group.all.size());
  if (older > 0 && typeable(group.player)) {
    sink_ << "<p class=\"older\">" << older << (older == 1 ? " older test" : " older tests")
          << " not shown; <code>plinkor-history --csv --player " << shellQuoted(group.player)
          << "</code> lists them all.</p>\n";
  } else if (older > 0) {
    sink_ << "<p class=\"older\">" << older << (older == 1 ? " older test" : " older tests")
          << " not shown; this name holds characters that cannot be typed, so <code>--player"
             "</code> cannot name it: <code>plinkor-history --csv</code> lists every test.</p>\n";
  }
}

}  // namespace html

ScoreAxes scoreAxesOf(const std::vector<Group>& groups) {
  std::map<std::int32_t, std::int32_t> best;
  for (const Group& group : groups) {
    std::int32_t& score = best.try_emplace(group.bound, html::LeastScoreAxis).first->second;
    score = std::max(score, group.bestScore);
  }
  ScoreAxes axes;
  for (const auto& [bound, score] : best) {
    axes.emplace(bound, chart::niceAxis(0, score, html::ScoreTicks));
  }
  return axes;
}

}  // namespace history
