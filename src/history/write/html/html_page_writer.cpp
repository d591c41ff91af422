// The class page: who needs attention and why, who improved and who
// stopped, the class line, a row per student, and each student's section of
// charts and tests when the class is small enough to open quickly.
#include <algorithm>
#include <vector>

#include "history/base/figures.h"
#include "history/base/text.h"
#include "history/class/class_line.h"
#include "history/class/student_columns.h"
#include "history/class/student_marks.h"
#include "history/write/html/html_parts.h"

namespace history {
namespace html {
namespace {

// The answer's lists name at most this many students each: the table marks
// every one.
constexpr std::size_t AnswerListed = 100;

// The sparkline's frame.
constexpr double SparkWidth = 120;
constexpr double SparkHigh = 3;
constexpr double SparkLow = 37;

bool earlier(const Timestamp& a, const Timestamp& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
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

// The header counts the students the class line counts: the class (every
// name of a roster, one without a test too), not those off the roster.
void writeAbout(Sink& sink, const std::vector<Group>& groups, std::size_t students) {
  if (groups.empty()) {
    sink << "<p class=\"about\">No finished tests.</p>";
    return;
  }
  std::uint64_t tests = 0;
  Timestamp first;
  Timestamp last;
  for (const Group& group : groups) {
    tests += group.tests;
    first =
        group.first.known && (!first.known || earlier(group.first, first)) ? group.first : first;
    last = group.last.known && (!last.known || earlier(last, group.last)) ? group.last : last;
  }
  sink << "<p class=\"about\">" << students << (students == 1 ? " student, " : " students, ")
       << tests << (tests == 1 ? " test" : " tests");
  if (first.known && last.known) {
    sink << " from " << Date{first} << " to " << Date{last};
  }
  sink << ".</p>";
}

void writeClassLine(Sink& sink, const ClassReport& report) {
  sink << "<p class=\"classline\">";
  const char* separator = "";
  for (const std::string& sentence :
       classLineSentences({report.line, report.rules, report.asOfDay, Display{true}})) {
    sink << Markup::ofTrustedBuild(separator) << sentence;
    separator = " ";
  }
  sink << "</p>\n";
}

// The latest percents at the student's latest bound, on 0 to 100 with the
// line at 60 % below which a grade is F.
void writeSparkline(Sink& sink, const std::vector<Group>& groups, const Student& student,
                    std::vector<chart::Point>& points) {
  const auto found = std::ranges::find_if(
      student.groups, [&](std::size_t i) { return groups[i].bound == student.latestBound; });
  if (found == student.groups.end() || groups[*found].recentPercents.empty()) {
    return;
  }
  const std::vector<std::int32_t>& percents = groups[*found].recentPercents;
  const chart::Scale y{0, 100, SparkLow, SparkHigh};
  sink << "<svg viewBox=\"0 0 " << Coordinate{SparkWidth} << " " << Coordinate{SparkLow + SparkHigh}
       << "\" role=\"img\" aria-label=\"Latest " << percents.size() << " percents at bound "
       << student.latestBound << ": ";
  points.clear();
  const chart::Scale x{0, RecentTests - 1.0, SparkHigh, SparkWidth - SparkHigh};
  const std::size_t offset = RecentTests - std::min(RecentTests, percents.size());
  for (std::size_t i = 0; i < percents.size(); ++i) {
    sink << (i == 0 ? "" : ", ") << percents[i];
    points.push_back(
        {chart::place(x, static_cast<double>(offset + i)), chart::place(y, percents[i])});
  }
  // The line at 60 % is the style sheet's (a background): one element less
  // in each of a class's rows.
  sink << "\"><polyline points=\"" << std::span<const chart::Point>(points) << "\"/></svg>";
}

// The change that made a student improved or falling, in tenths.
std::int64_t changeOf(const Student& student) {
  switch (student.changeBy) {
    case Student::ChangeBy::growth:
      return *student.growthTenths;
    case Student::ChangeBy::trend:
      return *student.trendTenths;
    case Student::ChangeBy::none:
      break;
  }
  return 0;
}

// The places of the students each list of the answer names, in the order
// of the report (its students, then those off its roster).
struct AnswerLists {
  std::vector<std::size_t> flagged;
  std::vector<std::size_t> improved;
  std::vector<std::size_t> stopped;
  std::vector<std::size_t> bounds;  // ready, or too hard
  std::size_t improvedThenStopped = 0;
};

// Every student with tests is in the lists their figures call for, on the
// roster or not: a roster name spelt wrong leaves its pupil off the roster,
// and a teacher must still see that pupil there.
AnswerLists answerLists(const ClassReport& report) {
  AnswerLists lists;
  const std::size_t onRoster = report.students.size();
  for (std::size_t place = 0; place < onRoster + report.offRoster.size(); ++place) {
    const Student& student =
        place < onRoster ? report.students[place] : report.offRoster[place - onRoster];
    if (student.flags != NoFlag) {
      lists.flagged.push_back(place);
    }
    // Improvement counts while the student plays: one who stopped is listed there.
    if (student.improved && (student.flags & Idle) == 0) {
      lists.improved.push_back(place);
    }
    lists.improvedThenStopped += student.improved && (student.flags & Idle) != 0 ? 1 : 0;
    if ((student.flags & Idle) != 0) {
      lists.stopped.push_back(place);
    }
    if (adviceOf(student) != nullptr) {
      lists.bounds.push_back(place);
    }
  }
  return lists;
}

class PageWriter {
 public:
  PageWriter(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
             const ScoreAxes& scoreAxes)
      : sink_(out), groups_(groups), report_(report), charts_(sink_, scoreAxes) {}

  void document(const HtmlOptions& options);

 private:
  void answer();
  void mostImproved(std::vector<std::size_t> improved, std::size_t thenStopped);
  void boundsAdvice(const std::vector<std::size_t>& places);
  void studentLink(std::size_t place);
  void overview(std::size_t chartsAt);
  void overviewRows(const Students& students, std::size_t first);
  void cell(const StudentColumn& column, const Student& student);
  void studentSection(const Student& student, std::size_t place);
  [[nodiscard]] const Student& studentAt(std::size_t place) const;
  [[nodiscard]] std::size_t studentCount() const {
    return report_.students.size() + report_.offRoster.size();
  }

  Sink sink_;
  const std::vector<Group>& groups_;
  const ClassReport& report_;
  ChartWriter charts_;
  const std::vector<std::string>* cards_ = nullptr;
  bool sections_ = false;           // whether the page holds each student's section
  Escaped name_;                    // the current student's name, as shown
  std::vector<chart::Point> line_;  // the current sparkline's points
};

void PageWriter::document(const HtmlOptions& options) {
  cards_ = options.cards;
  writeHead(sink_, options.title);
  sink_ << "<body>\n<header><h1>";
  sink_ << safeText(options.title, Display{true});
  sink_ << "</h1>";
  writeAbout(sink_, groups_, report_.line.students);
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

const Student& PageWriter::studentAt(std::size_t place) const {
  return place < report_.students.size() ? report_.students[place]
                                         : report_.offRoster[place - report_.students.size()];
}

// A link to the student at `place` (in the report's students, then its
// off-roster ones): their card, or their row's section on this page.
void PageWriter::studentLink(std::size_t place) {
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

// Who needs attention and why, who improved most, who stopped: the answer
// before any table.
void PageWriter::answer() {
  auto [flagged, improved, stopped, bounds, improvedThenStopped] = answerLists(report_);
  const auto at = [this](std::size_t place) -> const Student& { return studentAt(place); };
  // Worst first, as --attention lists them.
  std::stable_sort(flagged.begin(), flagged.end(),
                   [&](std::size_t a, std::size_t b) { return attentionBefore(at(a), at(b)); });
  const std::size_t moreFlagged = flagged.size() - std::min(flagged.size(), AnswerListed);
  flagged.resize(flagged.size() - moreFlagged);
  std::stable_sort(stopped.begin(), stopped.end(), [&](std::size_t a, std::size_t b) {
    return at(a).idleDays.value_or(0) > at(b).idleDays.value_or(0);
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
      writeFlags(sink_, at(place).flags);
      writeReasons(sink_, at(place));
      sink_ << "</li>\n";
    }
    sink_ << "</ul>\n";
  }
  if (moreFlagged > 0) {
    sink_ << "<p>And " << moreFlagged
          << " more, marked in the table below; <code>plinkor-history --attention</code> "
             "lists them all.</p>\n";
  }
  mostImproved(std::move(improved), improvedThenStopped);
  boundsAdvice(bounds);
  sink_ << "</div><div><h3>Stopped playing</h3>\n";
  if (stopped.empty()) {
    sink_ << "<p>Every student played in the last " << report_.rules.idleAfter << " days.</p>\n";
  } else {
    sink_ << "<ul class=\"stopped\">\n";
    for (const std::size_t place : stopped) {
      sink_ << "<li>";
      studentLink(place);
      sink_ << ": " << at(place).idleDays.value_or(0) << " days idle</li>\n";
    }
    sink_ << "</ul>\n";
    if (moreStopped > 0) {
      sink_ << "<p>And " << moreStopped << " more.</p>\n";
    }
  }
  sink_ << "</div></div>\n";
  writeClassLine(sink_, report_);
  sink_ << "</section>\n";
}

// The students who improved most, best first, and how many who improved the
// list leaves out for having stopped, so that it never reads against the
// class line's count.
void PageWriter::mostImproved(std::vector<std::size_t> improved, std::size_t thenStopped) {
  std::stable_sort(improved.begin(), improved.end(), [this](std::size_t a, std::size_t b) {
    return changeOf(studentAt(a)) > changeOf(studentAt(b));
  });
  constexpr std::size_t MostImproved = 5;
  improved.resize(std::min(improved.size(), MostImproved));
  sink_ << "<div class=\"lists\"><div><h3>Most improved</h3>\n";
  const char* const stoppedToo = thenStopped == 1
                                     ? " who improved has stopped playing: see Stopped playing."
                                     : " who improved have stopped playing: see Stopped playing.";
  if (improved.empty() && thenStopped == 0) {
    sink_ << "<p>No student improved beyond chance.</p>\n";
  } else if (improved.empty()) {
    sink_ << "<p>No student who still plays improved beyond chance; " << thenStopped << stoppedToo
          << "</p>\n";
  } else {
    sink_ << "<ol class=\"improved\">\n";
    for (const std::size_t place : improved) {
      sink_ << "<li>";
      studentLink(place);
      writeChange(sink_ << ": ", studentAt(place));
      sink_ << "</li>\n";
    }
    sink_ << "</ol>\n";
    if (thenStopped > 0) {
      sink_ << "<p>And " << thenStopped << stoppedToo << "</p>\n";
    }
  }
}

void PageWriter::overview(std::size_t chartsAt) {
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
void PageWriter::overviewRows(const Students& students, std::size_t first) {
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
void PageWriter::cell(const StudentColumn& column, const Student& student) {
  if (column.cellClass != nullptr) {
    sink_ << "<span class=\"" << column.cellClass << "\" role=\"cell\">";
  } else {
    sink_ << "<span role=\"cell\">";
  }
  switch (column.kind) {
    case FigureKind::flags:
      writeStanding(sink_, student);
      break;
    case FigureKind::bounds:
      writeBounds(sink_, groups_, student);
      break;
    case FigureKind::sparkline:
      writeSparkline(sink_, groups_, student, line_);
      break;
    default:
      sink_ << figureText(column.kind, column.value(student));
  }
}

// Who is ready for the next bound, and who went up too soon; nothing when
// every student is at a bound that suits them (a phone shows the class's
// rows sooner).
void PageWriter::boundsAdvice(const std::vector<std::size_t>& places) {
  if (places.empty()) {
    return;
  }
  sink_ << "</div><div><h3>Bounds to change</h3>\n<ul class=\"advice\">\n";
  for (const std::size_t place : places) {
    const Student& student = studentAt(place);
    sink_ << "<li>";
    studentLink(place);
    sink_ << ": at " << student.latestBound << ", ";
    const StudentMark& advice = *adviceOf(student);
    sink_ << (markBound(advice, student) != 0 ? markText(advice, student) : advice.pageWithout);
    sink_ << "</li>\n";
  }
  sink_ << "</ul>\n";
}

void PageWriter::studentSection(const Student& student, std::size_t place) {
  if (student.groups.empty()) {
    return;
  }
  name_ = htmlName(student.name);
  sink_ << "<section class=\"student\" id=\"s" << place + 1 << "\" aria-labelledby=\"s" << place + 1
        << "-h\">\n<h2 id=\"s" << place + 1 << "-h\"><bdi class=\"name\">" << name_ << "</bdi>";
  writeStanding(sink_, student);
  sink_ << "</h2>\n";
  for (const std::size_t index : student.groups) {
    const Group& group = groups_[index];
    const std::size_t number = index + 1;
    sink_ << "<section class=\"group\" id=\"g" << number << "\" aria-labelledby=\"g" << number
          << "-h\">\n<h3 id=\"g" << number << "-h\">Bound " << group.bound << "</h3>\n";
    charts_.groupCharts(group, number, name_);
    charts_.testsTable(group, number, TableTests);
    charts_.olderTests(group, TableTests);
    sink_ << "</section>\n";
  }
  sink_ << "</section>\n";
}

}  // namespace
}  // namespace html

void writeHtml(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const HtmlOptions& options) {
  html::PageWriter(out, groups, report, scoreAxesOf(groups)).document(options);
}

}  // namespace history
