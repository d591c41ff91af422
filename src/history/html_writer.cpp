#include "history/html_writer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <tuple>

#include "drill/grading.h"
#include "history/chart.h"
#include "history/figures.h"
#include "history/html_sink.h"
#include "history/html_style.h"
#include "history/student_columns.h"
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
constexpr double SparkWidth = 120;
constexpr double SparkHigh = 3;
constexpr double SparkLow = 37;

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

// A chart of at most this many points marks each with a circle that names
// its test; a denser one draws the line alone (a class of 30 with a term of
// tests: 1.08 MB of page with every point marked, under 1 MB so).
constexpr std::size_t MarkedPoints = 60;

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

}  // namespace

ScoreAxes scoreAxesOf(const std::vector<Group>& groups) {
  std::map<std::int32_t, std::int32_t> best;
  for (const Group& group : groups) {
    std::int32_t& score = best.try_emplace(group.bound, LeastScoreAxis).first->second;
    score = std::max(score, group.bestScore);
  }
  ScoreAxes axes;
  for (const auto& [bound, score] : best) {
    axes.emplace(bound, chart::niceAxis(0, score, ScoreTicks));
  }
  return axes;
}

namespace {

// The answer's lists name at most this many students each: the table marks
// every one.
constexpr std::size_t AnswerListed = 100;

// The flags as the page marks them: a colour (by class) and a symbol beside
// the word, so that the mark reads without colour too.
struct FlagMark {
  Flag flag;
  const char* markup;
};
constexpr std::array<FlagMark, 4> FlagMarks{{
    {Low, "<span class=\"flag low\">\u25bc low</span>"},
    {Falling, "<span class=\"flag falling\">\u2198 falling</span>"},
    {Idle, "<span class=\"flag idle\">\u25cc idle</span>"},
    {NoTests, "<span class=\"flag none\">\u2205 no tests</span>"},
}};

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

// The overview's row of headings, from the columns.
std::string overviewHeading() {
  std::string heading =
      "<div class=\"class\" role=\"table\" aria-labelledby=\"class\">\n"
      "<div role=\"rowgroup\"><div class=\"row head\" role=\"row\">"
      "<span class=\"student\" role=\"columnheader\">Student</span>";
  for (const StudentColumn* column : pageColumns()) {
    heading += column->headingClassed
                   ? std::string("<span class=\"") + column->cellClass + "\" role=\"columnheader\">"
                   : std::string("<span role=\"columnheader\">");
    heading.append(column->pageHeading).append("</span>");
  }
  return heading + "</div></div>\n";
}

class Writer {
 public:
  Writer(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
         const ScoreAxes& scoreAxes)
      : sink_(out), groups_(groups), report_(report), scoreAxes_(scoreAxes) {}

  void document(const HtmlOptions& options);
  void card(const Student& student, std::string_view classPage);
  void cardFigure(const StudentColumn& column, const Student& student);

 private:
  void head(const std::string& title);
  void about();
  void answer();
  void studentLink(std::size_t place);
  void flags(unsigned flags);
  void reasons(const Student& student);
  void classLine();
  void overview(std::size_t chartsAt);
  void overviewRows(const Students& students, std::size_t first);
  void cell(const StudentColumn& column, const Student& student);
  void bounds(const Student& student);
  void sparkline(const Student& student);
  void studentSection(const Student& student, std::size_t place);
  void groupCharts(std::size_t index);
  void chart(const Group& group, std::size_t number, const Series& series);
  void valueGrid(const chart::Axis& axis, const chart::Scale& y);
  void gradeLines(const chart::Scale& y);
  void orderGrid(const chart::Scale& x);
  void points(const Group& group, const Series& series, const chart::Scale& x,
              const chart::Scale& y);
  void summary(const Group& group, std::size_t number, const Series& series);
  void testsTable(const Group& group, std::size_t number, std::size_t latest);
  [[nodiscard]] const Student& studentAt(std::size_t place) const;
  [[nodiscard]] std::size_t studentCount() const {
    return report_.students.size() + report_.offRoster.size();
  }

  Sink sink_;
  const std::vector<Group>& groups_;
  const ClassReport& report_;
  const ScoreAxes& scoreAxes_;
  const std::vector<std::string>* cards_ = nullptr;
  bool sections_ = false;  // whether the page holds each student's section
  html::Escaped name_;     // the current student's name, as shown
  std::vector<chart::Point> line_;
  std::vector<std::int64_t> times_;  // the current chart's tests' starts
  std::vector<double> values_;       // and their values
  std::vector<std::size_t> kept_;    // the ones drawn
};

void Writer::document(const HtmlOptions& options) {
  cards_ = options.cards;
  head(options.title);
  sink_ << "<body>\n<header><h1>";
  sink_ << safeText(options.title, Display{true});
  sink_ << "</h1>";
  about();
  sink_ << "</header>\n<main>\n";
  sections_ = cards_ == nullptr && (options.sectionsOnly || studentCount() <= options.chartsUpTo);
  if (!options.sectionsOnly) {
    answer();
    overview(options.chartsUpTo);
  }
  if (sections_) {
    for (std::size_t place = 0; place < studentCount(); ++place) {
      studentSection(studentAt(place), place);
    }
  }
  sink_ << "</main>\n</body>\n</html>\n";
}

const Student& Writer::studentAt(std::size_t place) const {
  return place < report_.students.size() ? report_.students[place]
                                         : report_.offRoster[place - report_.students.size()];
}

void Writer::head(const std::string& title) {
  sink_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<link rel=\"icon\" href=\"data:,\">\n<title>";
  sink_ << safeText(title, Display{true});
  static const std::string sheet = styleSheet();  // the same for every card
  sink_ << "</title>\n<style>" << html::Markup::ofTrustedBuild(sheet) << "</style>\n</head>\n";
}

void Writer::about() {
  if (groups_.empty()) {
    sink_ << "<p class=\"about\">No finished tests.</p>";
    return;
  }
  std::uint64_t tests = 0;
  std::size_t players = 0;
  Timestamp first;
  Timestamp last;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    const Group& group = groups_[i];
    tests += group.tests;
    players += i == 0 || group.player != groups_[i - 1].player ? 1 : 0;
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

// A link to the student at `place` (in the report's students, then its
// off-roster ones): their card, or their row's section on this page.
void Writer::studentLink(std::size_t place) {
  const Student& student = studentAt(place);
  if (cards_ != nullptr) {
    sink_ << "<a href=\"" << (*cards_)[place] << "\">";
  } else if (sections_ && !student.groups.empty()) {
    sink_ << "<a href=\"#s" << place + 1 << "\">";
  } else {
    sink_ << "<bdi class=\"name\">" << htmlName(student.name) << "</bdi>";
    return;
  }
  sink_ << "<bdi class=\"name\">" << htmlName(student.name) << "</bdi></a>";
}

void Writer::flags(unsigned flags) {
  for (const FlagMark& mark : FlagMarks) {
    if ((flags & mark.flag) != 0) {
      sink_ << " " << html::Markup::ofTrustedBuild(mark.markup);
    }
  }
}

// Why a student is flagged, with the figures that made it so.
void Writer::reasons(const Student& student) {
  const char* separator = ": ";
  if ((student.flags & (Low | Falling)) != 0 && student.recentTenths) {
    sink_ << separator << "recent " << tenthsText(*student.recentTenths) << "%";
    separator = ", ";
  }
  if ((student.flags & Falling) != 0 && student.trendTenths) {
    sink_ << separator << "trend " << tenthsText(*student.trendTenths);
    separator = ", ";
  }
  if ((student.flags & Idle) != 0 && student.idleDays) {
    sink_ << separator << *student.idleDays << " days since the last test";
    separator = ", ";
  }
  if ((student.flags & NoTests) != 0) {
    sink_ << separator << "on the roster, no test";
  }
}

// Who needs attention and why, who improved most, who stopped: the answer
// before any table.
void Writer::answer() {
  std::vector<std::size_t> flagged;
  std::vector<std::size_t> improved;
  std::vector<std::size_t> stopped;
  for (std::size_t place = 0; place < report_.students.size(); ++place) {
    const Student& student = report_.students[place];
    if (student.flags != NoFlag) {
      flagged.push_back(place);
    }
    if (student.trendTenths && *student.trendTenths > 0) {
      improved.push_back(place);
    }
    if ((student.flags & Idle) != 0) {
      stopped.push_back(place);
    }
  }
  const auto& students = report_.students;
  std::stable_sort(improved.begin(), improved.end(), [&](std::size_t a, std::size_t b) {
    return *students[a].trendTenths > *students[b].trendTenths;
  });
  constexpr std::size_t MostImproved = 5;
  improved.resize(std::min(improved.size(), MostImproved));
  const std::size_t moreFlagged = flagged.size() - std::min(flagged.size(), AnswerListed);
  flagged.resize(flagged.size() - moreFlagged);
  std::stable_sort(stopped.begin(), stopped.end(), [&](std::size_t a, std::size_t b) {
    return students[a].idleDays.value_or(0) > students[b].idleDays.value_or(0);
  });
  const std::size_t moreStopped = stopped.size() - std::min(stopped.size(), AnswerListed);
  stopped.resize(stopped.size() - moreStopped);
  sink_ << "<section class=\"answer\" aria-labelledby=\"attention\">\n"
           "<h2 id=\"attention\">Needs attention</h2>\n";
  if (flagged.empty()) {
    sink_ << "<p>No student needs attention.</p>\n";
  } else {
    sink_ << "<ul class=\"attention\">\n";
    for (const std::size_t place : flagged) {
      sink_ << "<li>";
      studentLink(place);
      flags(students[place].flags);
      reasons(students[place]);
      sink_ << "</li>\n";
    }
    sink_ << "</ul>\n";
  }
  if (moreFlagged > 0) {
    sink_ << "<p>And " << moreFlagged
          << " more, marked in the table below; <code>plinkor-history --attention</code> "
             "lists them all.</p>\n";
  }
  sink_ << "<div class=\"lists\"><div><h3>Most improved</h3>\n";
  if (improved.empty()) {
    sink_ << "<p>No student with a rising trend.</p>\n";
  } else {
    sink_ << "<ol class=\"improved\">\n";
    for (const std::size_t place : improved) {
      sink_ << "<li>";
      studentLink(place);
      sink_ << ": trend " << signedTenthsText(*students[place].trendTenths) << "</li>\n";
    }
    sink_ << "</ol>\n";
  }
  sink_ << "</div><div><h3>Stopped playing</h3>\n";
  if (stopped.empty()) {
    sink_ << "<p>Every student played in the last " << report_.rules.idleAfter << " days.</p>\n";
  } else {
    sink_ << "<ul class=\"stopped\">\n";
    for (const std::size_t place : stopped) {
      sink_ << "<li>";
      studentLink(place);
      sink_ << ": " << students[place].idleDays.value_or(0) << " days idle</li>\n";
    }
    sink_ << "</ul>\n";
    if (moreStopped > 0) {
      sink_ << "<p>And " << moreStopped << " more.</p>\n";
    }
  }
  sink_ << "</div></div>\n";
  classLine();
  sink_ << "</section>\n";
}

void Writer::classLine() {
  const ClassLine& line = report_.line;
  sink_ << "<p class=\"classline\">" << line.students
        << (line.students == 1 ? " student, " : " students, ") << line.activeRecently
        << " of them with a test in the " << report_.rules.activeWithin << " days to "
        << dayText(report_.asOfDay) << ". Mean recent percent ";
  if (line.meanRecentTenths) {
    sink_ << tenthsText(*line.meanRecentTenths);
  } else {
    sink_ << "-";
  }
  sink_ << "; grades A " << line.grades[0] << ", B " << line.grades[1] << ", C " << line.grades[2]
        << ", D " << line.grades[3] << ", F " << line.grades[4] << ".</p>\n";
}

void Writer::overview(std::size_t chartsAt) {
  sink_ << "<section aria-labelledby=\"class\">\n<h2 id=\"class\">Students</h2>\n";
  if (cards_ != nullptr) {
    sink_ << "<p>Each name opens the student's report card.</p>\n";
  } else if (studentCount() > chartsAt) {
    sink_ << "<p class=\"note\">" << studentCount()
          << " students: this page shows their rows alone, so that it opens quickly. "
             "For one student's charts: <code>plinkor-history --html --player NAME</code>; "
             "for a report card per student: <code>plinkor-history --html -o FOLDER/</code>."
             "</p>\n";
  }
  static const std::string heading = overviewHeading();
  const html::Markup Heading = html::Markup::ofTrustedBuild(heading);
  sink_ << Heading;
  overviewRows(report_.students, 0);
  sink_ << "</div>\n";
  if (!report_.offRoster.empty()) {
    sink_ << "<h3>Not on the roster</h3>\n" << Heading;
    overviewRows(report_.offRoster, report_.students.size());
    sink_ << "</div>\n";
  }
  sink_ << "</section>\n";
}

// A row per student, in groups of RowsPerGroup that the browser lays out
// only when they come into view (content-visibility): a table of 20,000
// rows took Chromium 20 s and 2.3 GB, these 4 s and 1.2 GB. The labels for a
// narrow screen come from the style sheet, by column.
void Writer::overviewRows(const Students& students, std::size_t first) {
  constexpr std::size_t RowsPerGroup = 100;
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Student& student = students[i];
    if (i % RowsPerGroup == 0) {
      sink_ << (i == 0 ? "" : "</div>\n") << "<div class=\"rows\" role=\"rowgroup\">\n";
    }
    if (student.flags == NoFlag) {
      sink_ << "<div class=\"row\" role=\"row\">";
    } else {
      sink_ << "<div class=\"row flagged\" role=\"row\">";
    }
    sink_ << "<span class=\"student\" role=\"rowheader\">";
    studentLink(first + i);
    for (const StudentColumn* column : pageColumns()) {
      sink_ << "</span>";
      cell(*column, student);
    }
    sink_ << "</span></div>\n";
  }
  if (!students.empty()) {
    sink_ << "</div>\n";
  }
}

// A figure's cell in a student's row of the overview.
void Writer::cell(const StudentColumn& column, const Student& student) {
  if (column.cellClass != nullptr) {
    sink_ << "<span class=\"" << column.cellClass << "\" role=\"cell\">";
  } else {
    sink_ << "<span role=\"cell\">";
  }
  switch (column.kind) {
    case FigureKind::flags:
      flags(student.flags);
      break;
    case FigureKind::bounds:
      bounds(student);
      break;
    case FigureKind::sparkline:
      sparkline(student);
      break;
    default:
      sink_ << figureText(column.kind, column.value(student));
  }
}

// Each bound's tests and average percent: "10: 12 tests, 73.2%".
void Writer::bounds(const Student& student) {
  const char* separator = "";
  for (const std::size_t index : student.groups) {
    const Group& group = groups_[index];
    sink_ << separator << group.bound << ": " << group.tests
          << (group.tests == 1 ? " test, " : " tests, ") << tenthsText(averagePercentTenths(group))
          << "%";
    separator = "; ";
  }
}

// The latest percents at the student's latest bound, on 0 to 100 with the
// line at 60 % below which a grade is F.
void Writer::sparkline(const Student& student) {
  const auto found = std::ranges::find_if(
      student.groups, [&](std::size_t i) { return groups_[i].bound == student.latestBound; });
  if (found == student.groups.end() || groups_[*found].recentPercents.empty()) {
    return;
  }
  const std::vector<std::int32_t>& percents = groups_[*found].recentPercents;
  const chart::Scale y{0, 100, SparkLow, SparkHigh};
  sink_ << "<svg viewBox=\"0 0 " << Coordinate{SparkWidth} << " "
        << Coordinate{SparkLow + SparkHigh} << "\" role=\"img\" aria-label=\"Latest "
        << percents.size() << " percents at bound " << student.latestBound << ": ";
  line_.clear();
  const chart::Scale x{0, RecentTests - 1.0, SparkHigh, SparkWidth - SparkHigh};
  const std::size_t offset = RecentTests - std::min(RecentTests, percents.size());
  for (std::size_t i = 0; i < percents.size(); ++i) {
    sink_ << (i == 0 ? "" : ", ") << percents[i];
    line_.push_back(
        {chart::place(x, static_cast<double>(offset + i)), chart::place(y, percents[i])});
  }
  // The line at 60 % is the style sheet's (a background): one element less
  // in each of a class's rows.
  sink_ << "\"><polyline points=\"" << std::span<const chart::Point>(line_) << "\"/></svg>";
}

void Writer::studentSection(const Student& student, std::size_t place) {
  if (student.groups.empty()) {
    return;
  }
  name_ = htmlName(student.name);
  sink_ << "<section class=\"student\" id=\"s" << place + 1 << "\" aria-labelledby=\"s" << place + 1
        << "-h\">\n<h2 id=\"s" << place + 1 << "-h\"><bdi class=\"name\">" << name_ << "</bdi>";
  flags(student.flags);
  sink_ << "</h2>\n";
  for (const std::size_t index : student.groups) {
    const Group& group = groups_[index];
    const std::size_t number = index + 1;
    sink_ << "<section class=\"group\" id=\"g" << number << "\" aria-labelledby=\"g" << number
          << "-h\">\n<h3 id=\"g" << number << "-h\">Bound " << group.bound << "</h3>\n";
    groupCharts(index);
    testsTable(group, number, TableTests);
    sink_ << "</section>\n";
  }
  sink_ << "</section>\n";
}

void Writer::groupCharts(std::size_t index) {
  const Group& group = groups_[index];
  if (!group.all.empty()) {
    sink_ << "<div class=\"charts\">\n";
    chart(group, index + 1, PercentSeries);
    chart(group, index + 1, ScoreSeries);
    sink_ << "</div>\n";
  }
}

// Tests stand by their order, evenly spaced, so that tests of one day are
// apart; the date ticks say where each day, week or month begins.
void Writer::chart(const Group& group, std::size_t number, const Series& series) {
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
        << series.title << ": " << name_ << ", bound " << group.bound << "</title>\n";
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

// Lines down the plot where the date ticks fall between tests, labelled below it.
void Writer::orderGrid(const chart::Scale& x) {
  const std::vector<chart::OrderTick> ticks = chart::orderTicks(times_, DateTicks);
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

void Writer::points(const Group& group, const Series& series, const chart::Scale& x,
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
void Writer::summary(const Group& group, std::size_t number, const Series& series) {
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

// The latest `latest` tests, and how to list the older ones.
void Writer::testsTable(const Group& group, std::size_t number, std::size_t latest) {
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

// A figure on the card: "-" for none; the flags with the reasons for them.
void Writer::cardFigure(const StudentColumn& column, const Student& student) {
  if (column.kind == FigureKind::flags) {
    if (student.flags == NoFlag) {
      sink_ << "none";
    }
    flags(student.flags);
    reasons(student);
    return;
  }
  const std::string text = figureText(column.kind, column.value(student));
  if (text.empty()) {
    sink_ << "-";
  } else {
    sink_ << text << column.cardUnit;
  }
}

// The card: the student's figures, the charts of their latest bound, every
// bound's figures and their latest tests, on one sheet.
void Writer::card(const Student& student, std::string_view classPage) {
  constexpr std::size_t CardTests = 10;
  head("Report card: " + student.name);
  name_ = htmlName(student.name);
  sink_ << "<body class=\"card\">\n<header><p class=\"back\"><a href=\"" << classPage
        << "\">Class page</a></p><h1><bdi class=\"name\">" << name_ << "</bdi></h1>";
  sink_ << "<p class=\"about\">Report card of " << dayText(report_.asOfDay) << ".</p></header>\n"
        << "<main>\n<dl class=\"figures\">";
  for (const StudentColumn* column : cardColumns()) {
    sink_ << "<div><dt>" << column->cardLabel << "<dd>";
    cardFigure(*column, student);
    sink_ << "</div>";
  }
  sink_ << "</dl>\n";
  for (const std::size_t index : student.groups) {
    const Group& group = groups_[index];
    if (group.bound == student.latestBound) {
      sink_ << "<h2 id=\"g" << index + 1 << "-h\">Bound " << group.bound << "</h2>\n";
      groupCharts(index);
      testsTable(group, index + 1, CardTests);
    }
  }
  if (student.groups.size() > 1) {
    sink_ << "<h2>Every bound</h2>\n<p class=\"bounds\">";
    bounds(student);
    sink_ << "</p>\n";
  }
  sink_ << "</main>\n</body>\n</html>\n";
}

}  // namespace

HtmlOptions htmlOptionsFor(const std::optional<std::string>& player) {
  if (!player) {
    return {};
  }
  HtmlOptions options;
  options.title = "Progress of " + *player + " in plinkor";
  options.sectionsOnly = true;
  return options;
}

void writeHtml(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const HtmlOptions& options) {
  Writer(out, groups, report, scoreAxesOf(groups)).document(options);
}

void writeCard(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const ScoreAxes& scoreAxes, const Student& student, std::string_view classPage) {
  Writer(out, groups, report, scoreAxes).card(student, classPage);
}

std::string htmlText(std::string_view raw) {
  std::string text;
  // Escaping comes last, so that it also covers whatever safeText puts in.
  html::appendEscaped(text, safeText(raw, Display{true}));
  return text;
}

}  // namespace history
