#include "history/html_writer.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "drill/grading.h"
#include "history/chart.h"
#include "history/figures.h"
#include "history/html_sink.h"
#include "history/html_style.h"
#include "history/text.h"

namespace history {
namespace {

using html::Coordinate;
using html::Date;
using html::General;
using html::Sink;
using html::Stamp;

// A chart's frame in SVG user units; the plot is the part inside the margins.
constexpr int ChartWidth = 600;
constexpr int ChartHeight = 280;
constexpr double PlotLeft = 52;
constexpr double PlotRight = 572;
constexpr double PlotTop = 12;
constexpr double PlotBottom = 246;
constexpr double DateLabelY = 270;
constexpr int DateTicks = 6;
constexpr int ScoreTicks = 5;
constexpr std::int32_t LeastScoreAxis = 5;  // so a score axis keeps whole steps
// The lowest percents of the grades D, C, B and A.
constexpr std::array<std::int32_t, 4> GradeLines{60, 70, 80, 90};

// The sparkline's frame.
constexpr double SparkWidth = 100;
constexpr double SparkHigh = 3;
constexpr double SparkLow = 21;

// The id that a chart's parts are named after: "g3-percent".
struct ChartId {
  std::size_t group;
  const char* key;
};

Sink& operator<<(Sink& sink, ChartId id) { return sink << "g" << id.group << "-" << id.key; }

// A name as the reports show it (quoted where blanks or quotes at its ends
// would hide a difference), as HTML text.
html::Escaped htmlName(std::string_view raw) {
  return html::Escaped(history::shownName(raw, Display{true}));
}

bool earlier(const Timestamp& a, const Timestamp& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

// Whether a test has a place on the time axis: a start of its own. Its place
// in the order is no time (for a test without a start it is the start of the
// test read before it, or the least number of all).
bool placed(const OrderedTest& test) { return test.test.start.known; }

// Where a placed test stands on the time axis.
std::int64_t timeOf(const OrderedTest& test) { return secondsOf(test.test.start); }

// What differs between the two charts of a group.
struct Series {
  const char* key;    // CSS class and id part
  const char* title;  // what the chart shows
  const char* label;  // what its summary calls the values
  const char* unit;   // after each value
  bool gradeLines;    // whether the grades' lower bounds are marked
  std::int32_t (*value)(const TestRecord&);
  std::int32_t (*best)(const Group&);
};
constexpr Series PercentSeries{"percent",
                               "Percent per test",
                               "Percent",
                               "%",
                               true,
                               [](const TestRecord& t) { return t.percent; },
                               [](const Group& g) { return g.bestPercent; }};
constexpr Series ScoreSeries{"score",
                             "Timed score per test",
                             "Score",
                             "",
                             false,
                             [](const TestRecord& t) { return t.score; },
                             [](const Group& g) { return g.bestScore; }};

// The value axis of a chart: percents 0 to 100, scores from 0 to a nice
// bound above the best.
chart::Axis valueAxis(const Group& group, const Series& series) {
  constexpr chart::Axis Percents{0, 100, 20};
  return series.gradeLines
             ? Percents
             : chart::niceAxis(0, std::max(series.best(group), LeastScoreAxis), ScoreTicks);
}

class Writer {
 public:
  explicit Writer(std::FILE* out) : sink_(out) {}

  void document(const std::vector<Group>& groups, const HtmlOptions& options);

 private:
  void head(const std::string& title);
  void about(const std::vector<Group>& groups);
  void classTable(const std::vector<Group>& groups);
  void classRow(const Group& group, std::size_t number);
  void sparkline(const Group& group);
  void section(const Group& group, std::size_t number);
  void chart(const Group& group, std::size_t number, const Series& series);
  void valueGrid(const chart::Axis& axis, const chart::Scale& y);
  void gradeLines(const chart::Scale& y);
  void timeGrid(chart::TimeSpan span, const chart::Scale& x);
  void points(const Group& group, const Series& series, const chart::Scale& x,
              const chart::Scale& y);
  void summary(const Group& group, std::size_t number, const Series& series);
  void testsTable(const Group& group, std::size_t number);

  Sink sink_;
  html::Escaped name_;  // the current group's name, as shown
  std::vector<chart::Point> line_;
};

void Writer::document(const std::vector<Group>& groups, const HtmlOptions& options) {
  head(options.title);
  sink_ << "<body>\n<header><h1>";
  sink_ << safeText(options.title, Display{true});
  sink_ << "</h1>";
  about(groups);
  sink_ << "</header>\n<main>\n";
  if (!options.sectionsOnly && !groups.empty()) {
    classTable(groups);
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    section(groups[i], i + 1);
  }
  sink_ << "</main>\n</body>\n</html>\n";
}

void Writer::head(const std::string& title) {
  sink_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<link rel=\"icon\" href=\"data:,\">\n<title>";
  sink_ << safeText(title, Display{true});
  sink_ << "</title>\n<style>" << html::Markup::ofTrustedBuild(styleSheet())
        << "</style>\n</head>\n";
}

void Writer::about(const std::vector<Group>& groups) {
  if (groups.empty()) {
    sink_ << "<p class=\"about\">No finished tests.</p>";
    return;
  }
  std::uint64_t tests = 0;
  std::size_t players = 0;
  Timestamp first;
  Timestamp last;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& group = groups[i];
    tests += group.tests;
    players += i == 0 || group.player != groups[i - 1].player ? 1 : 0;
    first =
        group.first.known && (!first.known || earlier(group.first, first)) ? group.first : first;
    last = group.last.known && (!last.known || earlier(last, group.last)) ? group.last : last;
  }
  sink_ << "<p class=\"about\">" << players << (players == 1 ? " player, " : " players, ") << tests
        << (tests == 1 ? " test" : " tests");
  if (first.known && last.known) {
    sink_ << " from " << Date{first} << " to " << Date{last};
  }
  sink_ << ".</p>";
}

void Writer::classTable(const std::vector<Group>& groups) {
  sink_ << "<section aria-labelledby=\"class\">\n<h2 id=\"class\">Players</h2>\n"
           "<div class=\"scroll\" role=\"region\" aria-labelledby=\"class\" tabindex=\"0\">"
           "<table class=\"class\">\n<thead><tr><th class=\"player\" scope=\"col\">Player</th>"
           "<th scope=\"col\">Bound</th><th scope=\"col\">Tests</th>"
           "<th scope=\"col\">First test</th><th scope=\"col\">Last test</th>"
           "<th scope=\"col\">Best %</th><th scope=\"col\">Avg %</th>"
           "<th scope=\"col\">Best score</th><th scope=\"col\">Last score</th>"
           "<th scope=\"col\">Last 20 tests</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    classRow(groups[i], i + 1);
  }
  sink_ << "</tbody></table></div>\n</section>\n";
}

void Writer::classRow(const Group& group, std::size_t number) {
  name_ = htmlName(group.player);
  sink_ << "<tr><th class=\"player\" scope=\"row\"><a href=\"#g" << number
        << "\"><bdi class=\"name\">" << name_ << "</bdi></a></th><td data-label=\"Bound\">"
        << group.bound << "</td><td data-label=\"Tests\">" << group.tests
        << "</td><td class=\"wide\" data-label=\"First test\">" << Stamp{group.first, false}
        << "</td><td class=\"wide\" data-label=\"Last test\">" << Stamp{group.last, false}
        << "</td><td data-label=\"Best %\">" << group.bestPercent
        << "</td><td data-label=\"Avg %\">" << tenthsText(averagePercentTenths(group))
        << "</td><td data-label=\"Best score\">" << group.bestScore
        << "</td><td data-label=\"Last score\">" << group.lastScore
        << "</td><td class=\"wide\" data-label=\"Last 20 tests\">";
  sparkline(group);
  sink_ << "</td></tr>\n";
}

void Writer::sparkline(const Group& group) {
  const std::vector<std::int32_t>& percents = group.recentPercents;
  if (percents.empty()) {
    return;
  }
  sink_ << "<svg class=\"spark\" viewBox=\"0 0 " << Coordinate{SparkWidth}
        << " 24\" role=\"img\"><title>Last " << percents.size() << " percents: ";
  line_.clear();
  const chart::Scale x{0, RecentTests - 1.0, SparkHigh, SparkWidth - SparkHigh};
  const chart::Scale y{0, 100, SparkLow, SparkHigh};
  const std::size_t offset = RecentTests - std::min(RecentTests, percents.size());
  for (std::size_t i = 0; i < percents.size(); ++i) {
    sink_ << (i == 0 ? "" : ", ") << percents[i];
    line_.push_back(
        {chart::place(x, static_cast<double>(offset + i)), chart::place(y, percents[i])});
  }
  sink_ << "</title><polyline points=\"" << std::span<const chart::Point>(line_)
        << "\"/><circle cx=\"" << Coordinate{line_.back().x} << "\" cy=\""
        << Coordinate{line_.back().y} << "\" r=\"2.5\"/></svg>";
}

void Writer::section(const Group& group, std::size_t number) {
  name_ = htmlName(group.player);
  sink_ << "<section class=\"group\" id=\"g" << number << "\" aria-labelledby=\"g" << number
        << "-h\">\n<h2 id=\"g" << number << "-h\"><bdi class=\"name\">" << name_
        << "</bdi> <span class=\"bound\">bound " << group.bound << "</span></h2>\n";
  if (!group.all.empty()) {
    sink_ << "<div class=\"charts\">\n";
    chart(group, number, PercentSeries);
    chart(group, number, ScoreSeries);
    sink_ << "</div>\n";
  }
  testsTable(group, number);
  sink_ << "</section>\n";
}

void Writer::chart(const Group& group, std::size_t number, const Series& series) {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool any = false;
  for (const OrderedTest& test : group.all) {
    if (placed(test)) {
      first = any ? std::min(first, timeOf(test)) : timeOf(test);
      last = any ? std::max(last, timeOf(test)) : timeOf(test);
      any = true;
    }
  }
  const chart::TimeSpan span = chart::chartSpan(first, last);
  const chart::Scale x{static_cast<double>(span.from), static_cast<double>(span.to), PlotLeft,
                       PlotRight};
  const chart::Axis axis = valueAxis(group, series);
  const chart::Scale y{axis.low, axis.high, PlotBottom, PlotTop};
  const ChartId id{number, series.key};
  sink_ << "<figure class=\"chart " << series.key << "\">\n<svg viewBox=\"0 0 " << ChartWidth << " "
        << ChartHeight << "\" role=\"img\" aria-labelledby=\"" << id
        << "-title\" aria-describedby=\"" << id << "-summary\"><title id=\"" << id << "-title\">"
        << series.title << ": " << name_ << ", bound " << group.bound << "</title>\n";
  valueGrid(axis, y);
  if (any) {
    timeGrid(span, x);
  }
  if (series.gradeLines) {
    gradeLines(y);
  }
  if (any) {
    points(group, series, x, y);
  }
  sink_ << "</svg>\n";
  summary(group, number, series);
  sink_ << "</figure>\n";
}

// Lines across the plot at the axis's ticks, labelled at the left.
void Writer::valueGrid(const chart::Axis& axis, const chart::Scale& y) {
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
void Writer::gradeLines(const chart::Scale& y) {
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

// Lines down the plot at the date ticks, labelled below it.
void Writer::timeGrid(chart::TimeSpan span, const chart::Scale& x) {
  const std::vector<chart::DateTick> ticks = chart::dateTicks(span.from, span.to, DateTicks);
  sink_ << "<path class=\"grid\" d=\"";
  for (const chart::DateTick& tick : ticks) {
    sink_ << "M" << Coordinate{chart::place(x, static_cast<double>(tick.seconds))} << " "
          << Coordinate{PlotTop} << "V" << Coordinate{PlotBottom};
  }
  sink_ << "\"/>\n<g class=\"dates\">";
  for (const chart::DateTick& tick : ticks) {
    sink_ << "<text x=\"" << Coordinate{chart::place(x, static_cast<double>(tick.seconds))}
          << "\" y=\"" << Coordinate{DateLabelY} << "\">" << tick.label << "</text>";
  }
  sink_ << "</g>\n";
}

void Writer::points(const Group& group, const Series& series, const chart::Scale& x,
                    const chart::Scale& y) {
  line_.clear();
  for (const OrderedTest& test : group.all) {
    if (placed(test)) {
      line_.push_back({chart::place(x, static_cast<double>(timeOf(test))),
                       chart::place(y, series.value(test.test))});
    }
  }
  sink_ << "<polyline class=\"line\" points=\"" << std::span<const chart::Point>(line_)
        << "\"/>\n<g class=\"points\">\n";
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < group.all.size(); ++i) {
    const OrderedTest& test = group.all[i];
    if (!placed(test)) {
      continue;
    }
    const chart::Point point = line_[drawn++];
    sink_ << "<circle cx=\"" << Coordinate{point.x} << "\" cy=\"" << Coordinate{point.y}
          << "\" r=\"4\"><title>Test " << i + 1 << ", " << Stamp{test.test.start, false} << ": "
          << series.value(test.test) << series.unit << "</title></circle>\n";
  }
  sink_ << "</g>\n";
}

// The chart's text: the same facts for those who do not see it.
void Writer::summary(const Group& group, std::size_t number, const Series& series) {
  const std::size_t drawn =
      static_cast<std::size_t>(std::count_if(group.all.begin(), group.all.end(), placed));
  sink_ << "<figcaption id=\"" << ChartId{number, series.key} << "-summary\"><strong>"
        << series.title << ".</strong> " << group.all.size()
        << (group.all.size() == 1 ? " test" : " tests");
  if (isoText(group.first).substr(0, 10) == isoText(group.last).substr(0, 10)) {
    sink_ << " on " << Date{group.first};
  } else {
    sink_ << " from " << Date{group.first} << " to " << Date{group.last};
  }
  sink_ << ". " << series.label << ": first " << series.value(group.all.front().test) << series.unit
        << ", last " << series.value(group.all.back().test) << series.unit << ", best "
        << series.best(group) << series.unit << ".";
  if (drawn < group.all.size()) {
    sink_ << " " << group.all.size() - drawn << " without a time not drawn.";
  }
  sink_ << "</figcaption>\n";
}

void Writer::testsTable(const Group& group, std::size_t number) {
  if (group.all.empty()) {
    sink_ << "<p>" << group.tests << (group.tests == 1 ? " test" : " tests") << ", best "
          << group.bestPercent << "%, best score " << group.bestScore << ".</p>\n";
    return;
  }
  sink_ << "<div class=\"scroll\" role=\"region\" aria-labelledby=\"g" << number
        << "-h\" tabindex=\"0\"><table class=\"tests\">\n<thead><tr><th scope=\"col\">Test</th>"
           "<th scope=\"col\">Start</th><th scope=\"col\">End</th><th scope=\"col\">Seconds</th>"
           "<th scope=\"col\">Right</th><th scope=\"col\">Percent</th>"
           "<th scope=\"col\">Grade</th><th scope=\"col\">Score</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < group.all.size(); ++i) {
    const TestRecord& test = group.all[i].test;
    // Cells and rows end where the next begins: HTML leaves their end tags out.
    sink_ << "<tr><td>" << i + 1 << "<td>" << Stamp{test.start, true} << "<td>"
          << Stamp{test.end, true} << "<td>" << General{test.elapsedSeconds} << "<td>" << test.right
          << "/" << test.problems << "<td>" << test.percent << "%<td>";
    sink_ << test.grade;
    sink_ << "<td>" << test.score << "\n";
  }
  sink_ << "</tbody></table></div>\n";
}

}  // namespace

HtmlOptions htmlOptionsFor(const std::optional<std::string>& player) {
  return player ? HtmlOptions{"Progress of " + *player + " in plinkor", true} : HtmlOptions{};
}

void writeHtml(std::FILE* out, const std::vector<Group>& groups, const HtmlOptions& options) {
  Writer(out).document(groups, options);
}

std::string htmlText(std::string_view raw) {
  std::string text;
  html::appendEscaped(text, safeText(raw, Display{true}));
  return text;
}

}  // namespace history
