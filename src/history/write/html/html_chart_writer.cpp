// A group's or a student's charts of percent and score, each a frame of its
// own in SVG, and their table of latest tests.
#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <string>

#include "drill/grading.h"
#include "history/base/text.h"
#include "history/write/html/chart.h"
#include "history/write/html/html_parts.h"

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
// Move labels: rows above the plot, at most MarkRows, each tall enough for
// 20px text (narrow screens and paper), which lays out about 24 high from
// the top of its tallest letter to the foot of its lowest.
constexpr double MarkRowHeight = 26;
constexpr int MarkRows = 3;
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
  std::int32_t (*best)(const ChartedTests&);
};
namespace {
constexpr ChartSeries PercentSeries{"percent",
                                    "Percent per test",
                                    "Percent",
                                    "%",
                                    true,
                                    [](const TestRecord& t) { return t.percent; },
                                    [](const ChartedTests& t) { return t.bestPercent; }};
constexpr ChartSeries ScoreSeries{"score",
                                  "Timed score per test",
                                  "Score",
                                  "",
                                  false,
                                  [](const TestRecord& t) { return t.score; },
                                  [](const ChartedTests& t) { return t.bestScore; }};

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
  charts(chartedOf(group, scoreAxes_), number, name);
}

void ChartWriter::charts(const ChartedTests& tests, std::size_t number, const Escaped& name) {
  if (tests.tests.empty()) {
    return;
  }
  name_ = &name;
  times_.clear();
  for (const OrderedTest* test : tests.tests) {
    if (placed(*test)) {
      times_.push_back(timeOf(*test));
    }
  }
  findMoves(tests);
  sink_ << "<div class=\"charts\">\n";
  chart(tests, number, PercentSeries);
  chart(tests, number, ScoreSeries);
  sink_ << "</div>\n";
}

// Where the tests drawn move to another bound, and where the labels of the
// moves stand in the band above the plot.
void ChartWriter::findMoves(const ChartedTests& tests) {
  marks_.clear();
  movedAt_.clear();
  const OrderedTest* previous = nullptr;
  double drawn = 0;
  for (std::size_t i = 0; i < tests.tests.size(); ++i) {
    const OrderedTest* test = tests.tests[i];
    if (!placed(*test)) {
      continue;
    }
    if (previous != nullptr && previous->test.bound != test->test.bound) {
      marks_.push_back({drawn - 0.5, "bound " + std::to_string(test->test.bound)});
      movedAt_.push_back(i + 1);
    }
    previous = test;
    ++drawn;
  }
  if (!marks_.empty()) {  // which bound the line starts at
    const auto first = std::find_if(tests.tests.begin(), tests.tests.end(),
                                    [](const OrderedTest* test) { return placed(*test); });
    marks_.insert(marks_.begin(), {-0.5, "bound " + std::to_string((*first)->test.bound)});
  }
  const chart::Scale x{-0.5, drawn - 0.5, PlotLeft, PlotRight};
  labelPlaces_ = chart::placeMarkLabels(marks_, x, DateCharWidth, MarkRows);
  int rows = 0;
  for (const chart::LabelPlace& place : labelPlaces_) {
    rows = std::max(rows, place.row + 1);
  }
  band_ = rows * MarkRowHeight;
}

// Tests stand by their order, evenly spaced, so that tests of one day are
// apart; the date ticks say where each day, week or month begins. Labels of
// moves to another bound, if any, take a band above the plot.
void ChartWriter::chart(const ChartedTests& tests, std::size_t number, const Series& series) {
  values_.clear();
  for (const OrderedTest* test : tests.tests) {
    if (placed(*test)) {
      values_.push_back(series.value(test->test));
    }
  }
  const auto count = static_cast<double>(times_.size());
  const chart::Scale x{-0.5, count - 0.5, PlotLeft, PlotRight};
  constexpr chart::Axis Percents{0, 100, 20};
  const chart::Axis axis = series.gradeLines ? Percents : tests.scoreAxis;
  const chart::Scale y{axis.low, axis.high, PlotBottom + band_, PlotTop + band_};
  const ChartId id{number, series.key};
  sink_ << "<figure class=\"chart " << series.key << "\">\n<svg viewBox=\"0 0 " << ChartWidth << " "
        << Coordinate{ChartHeight + band_} << "\" role=\"img\" aria-labelledby=\"" << id
        << "-title\" aria-describedby=\"" << id << "-summary\"><title id=\"" << id << "-title\">"
        << series.title << ": " << *name_ << ", " << BoundWords{tests.bounds} << "</title>\n";
  valueGrid(axis, y);
  if (!times_.empty()) {
    orderGrid(x);
  }
  if (series.gradeLines) {
    gradeLines(y);
  }
  moveMarks(x);
  if (!times_.empty()) {
    points(tests, series, x, y);
  }
  sink_ << "</svg>\n";
  summary(tests, number, series);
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
    sink_ << "M" << Coordinate{chart::place(x, tick.position)} << " " << Coordinate{PlotTop + band_}
          << "V" << Coordinate{PlotBottom + band_};
  }
  sink_ << "\"/>\n<g class=\"dates\">";
  for (const chart::OrderTick& tick : ticks) {
    sink_ << "<text x=\"" << Coordinate{chart::place(x, tick.position)} << "\" y=\""
          << Coordinate{DateLabelY + band_} << "\">" << tick.label << "</text>";
  }
  sink_ << "</g>\n";
}

// A dashed rule down the plot at each move to another bound, and the labels
// of the moves (with the first bound's) above it: text, so that they read
// without colour. Presentation attributes, as the class page's style sheet
// has no rule for them.
void ChartWriter::moveMarks(const chart::Scale& x) {
  if (marks_.empty()) {
    return;
  }
  sink_ << "<path class=\"move\" stroke=\"currentColor\" stroke-width=\"1.5\" "
           "stroke-dasharray=\"4 3\" d=\"";
  for (std::size_t i = 1; i < marks_.size(); ++i) {
    sink_ << "M" << Coordinate{chart::place(x, marks_[i].position)} << " "
          << Coordinate{PlotTop + band_} << "V" << Coordinate{PlotBottom + band_};
  }
  sink_ << "\"/>\n<g class=\"moves\" text-anchor=\"middle\">";
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    const chart::LabelPlace place = labelPlaces_[i];
    if (place.row >= 0) {
      sink_ << "<text x=\"" << Coordinate{place.x} << "\" y=\""
            << Coordinate{PlotTop + band_ - 6 - place.row * MarkRowHeight} << "\">"
            << marks_[i].label << "</text>";
    }
  }
  sink_ << "</g>\n";
}

void ChartWriter::points(const ChartedTests& tests, const Series& series, const chart::Scale& x,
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
  for (std::size_t i = 0; i < tests.tests.size() && next < kept_.size(); ++i) {
    const OrderedTest& test = *tests.tests[i];
    if (!placed(test)) {
      continue;
    }
    if (drawn++ != kept_[next]) {
      continue;
    }
    const chart::Point point = line_[next++];
    sink_ << "<circle cx=\"" << Coordinate{point.x} << "\" cy=\"" << Coordinate{point.y}
          << "\"><title>Test " << i + 1 << ", " << Stamp{test.test.start, false};
    if (tests.bounds.size() > 1) {
      sink_ << ", bound " << test.test.bound;
    }
    sink_ << ": " << series.value(test.test) << series.unit << "</title></circle>\n";
  }
  sink_ << "</g>\n";
}

// The chart's text: the same facts for those who do not see it.
void ChartWriter::summary(const ChartedTests& tests, std::size_t number, const Series& series) {
  const std::size_t count = tests.tests.size();
  sink_ << "<figcaption id=\"" << ChartId{number, series.key} << "-summary\"><strong>"
        << series.title << ".</strong> " << count << (count == 1 ? " test" : " tests");
  if (tests.namesBounds) {
    sink_ << " at " << BoundWords{tests.bounds};
  }
  if (isoText(tests.first).substr(0, 10) == isoText(tests.last).substr(0, 10)) {
    sink_ << " on " << Date{tests.first};
  } else {
    sink_ << " from " << Date{tests.first} << " to " << Date{tests.last};
  }
  sink_ << ", evenly spaced in the order taken. ";
  moveWords();
  sink_ << series.label << ": first " << series.value(tests.tests.front()->test) << series.unit
        << ", last " << series.value(tests.tests.back()->test) << series.unit << ", best "
        << series.best(tests) << series.unit << ".";
  if (kept_.size() < times_.size()) {
    sink_ << " " << kept_.size() << " of " << times_.size()
          << " drawn: of each stretch, its lowest, highest and latest.";
  }
  if (kept_.size() > MarkedPoints) {
    sink_ << " The line alone, without a point per test.";
  }
  if (times_.size() < count) {
    sink_ << " " << count - times_.size() << " without a time not drawn.";
  }
  sink_ << "</figcaption>\n";
}

// The moves in words, those whose labels found no room too; of many, how
// many and the last, so that the card still prints on one sheet.
void ChartWriter::moveWords() {
  constexpr std::size_t MovesNamed = 4;
  if (movedAt_.empty()) {
    return;
  }
  const std::size_t moves = movedAt_.size();
  sink_ << "Starts at " << marks_.front().label << "; a dashed rule marks each ";
  if (moves > MovesNamed) {
    sink_ << "of " << moves << " moves, the last to " << marks_.back().label << " at test "
          << movedAt_.back() << ". ";
    return;
  }
  sink_ << "move: ";
  for (std::size_t i = 0; i < moves; ++i) {
    sink_ << (i == 0 ? "" : ", ") << "to " << marks_[i + 1].label << " at test " << movedAt_[i];
  }
  sink_ << ". ";
}

// The latest `latest` tests.
void ChartWriter::testsTable(const Group& group, std::size_t number, std::size_t latest) {
  if (group.all.empty()) {
    sink_ << "<p>" << group.tests << (group.tests == 1 ? " test" : " tests") << ", best "
          << group.bestPercent << "%, best score " << group.bestScore << ".</p>\n";
    return;
  }
  testsTable(chartedOf(group, scoreAxes_), number, latest);
}

void ChartWriter::testsTable(const ChartedTests& tests, std::size_t number, std::size_t latest) {
  const std::size_t count = tests.tests.size();
  const bool bounds = tests.bounds.size() > 1;
  const std::size_t older = count - std::min(latest, count);
  sink_ << "<div class=\"scroll\" role=\"region\" aria-labelledby=\"g" << number
        << "-h\" tabindex=\"0\"><table class=\"tests\">\n<thead><tr><th scope=\"col\">Test</th>"
           "<th scope=\"col\">Start</th>";
  if (bounds) {
    sink_ << "<th scope=\"col\">Bound</th>";
  }
  sink_ << "<th scope=\"col\">Secs</th><th scope=\"col\">Right</th><th scope=\"col\">%</th>"
           "<th scope=\"col\">Grade</th><th scope=\"col\">Score</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = older; i < count; ++i) {
    const TestRecord& test = tests.tests[i]->test;
    // Cells and rows end where the next begins: HTML leaves their end tags out.
    sink_ << "<tr><td>" << i + 1 << "<td>" << Stamp{test.start, false};
    if (bounds) {
      sink_ << "<td>" << test.bound;
    }
    sink_ << "<td>" << General{test.elapsedSeconds} << "<td>" << test.right << "/" << test.problems
          << "<td>" << test.percent << "<td>";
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

ChartedTests chartedOf(const Group& group, const ScoreAxes& scoreAxes) {
  ChartedTests charted;
  charted.tests.reserve(group.all.size());
  for (const OrderedTest& test : group.all) {
    charted.tests.push_back(&test);
  }
  charted.bounds = {group.bound};
  charted.first = group.first;
  charted.last = group.last;
  charted.bestPercent = group.bestPercent;
  charted.bestScore = group.bestScore;
  charted.scoreAxis = scoreAxes.at(group.bound);
  return charted;
}

namespace {

// Whether `time` is known and, by `sooner`, comes before `kept` or
// `kept` is unknown: the earliest (or latest) known time so far.
bool replaces(const Timestamp& time, const Timestamp& kept, bool sooner) {
  return time.known && (!kept.known || (secondsOf(time) < secondsOf(kept)) == sooner);
}

}  // namespace

ChartedTests chartedOf(const std::vector<Group>& groups, const Student& student,
                       const ScoreAxes& scoreAxes) {
  ChartedTests charted;
  charted.namesBounds = true;
  for (const std::size_t index : student.groups) {
    const Group& group = groups[index];
    for (const OrderedTest& test : group.all) {
      charted.tests.push_back(&test);
    }
    charted.bounds.push_back(group.bound);
    charted.first = replaces(group.first, charted.first, true) ? group.first : charted.first;
    charted.last = replaces(group.last, charted.last, false) ? group.last : charted.last;
    charted.bestPercent = std::max(charted.bestPercent, group.bestPercent);
    charted.bestScore = std::max(charted.bestScore, group.bestScore);
    const chart::Axis& axis = scoreAxes.at(group.bound);
    charted.scoreAxis =
        charted.bounds.size() == 1 || axis.high > charted.scoreAxis.high ? axis : charted.scoreAxis;
  }
  // Each group's tests are in order already: one group needs no sort.
  if (student.groups.size() > 1) {
    std::sort(charted.tests.begin(), charted.tests.end(),
              [](const OrderedTest* a, const OrderedTest* b) { return a->order < b->order; });
  }
  return charted;
}

Sink& operator<<(Sink& sink, BoundWords words) {
  const std::size_t count = words.bounds.size();
  if (words.capital) {
    sink << (count == 1 ? "Bound " : "Bounds ");
  } else {
    sink << (count == 1 ? "bound " : "bounds ");
  }
  for (std::size_t i = 0; i < count; ++i) {
    sink << (i == 0 ? "" : i + 1 == count ? " and " : ", ") << words.bounds[i];
  }
  return sink;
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
