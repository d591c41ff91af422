// The report card: one student's figures, the charts of every test they took
// at every bound, their latest tests and every bound's figures, on one
// printed sheet.
#include <algorithm>
#include <vector>

#include "history/base/timestamp.h"
#include "history/class/student_columns.h"
#include "history/write/html/html_parts.h"

namespace history {
namespace html {
namespace {

class CardWriter {
 public:
  CardWriter(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
             const ScoreAxes& scoreAxes)
      : sink_(out),
        groups_(groups),
        report_(report),
        scoreAxes_(scoreAxes),
        charts_(sink_, scoreAxes) {}

  void card(const Student& student, std::string_view classPage);

 private:
  void cardFigure(const StudentColumn& column, const Student& student);
  void shownTests(const ChartedTests& tests, std::size_t latest);
  void everyTest(const Student& student);

  Sink sink_;
  const std::vector<Group>& groups_;
  const ClassReport& report_;
  const ScoreAxes& scoreAxes_;
  ChartWriter charts_;
  Escaped name_;  // the student's name, as shown
};

// A figure on the card: "-" for none; the flags with the reasons for them.
void CardWriter::cardFigure(const StudentColumn& column, const Student& student) {
  if (column.kind == FigureKind::flags) {
    if (student.flags == NoFlag) {
      sink_ << "none";
    }
    writeStanding(sink_, student);
    // Under the marks, not after a colon: a mark may end in one's bound.
    if (student.flags != NoFlag) {
      sink_ << "<span class=\"why\">";
      writeReasons(sink_, student, "");
      sink_ << "</span>";
    }
    return;
  }
  const std::string text = figureText(column.kind, column.value(student));
  if (text.empty()) {
    sink_ << "-";
  } else {
    sink_ << text << column.cardUnit;
  }
}

// Which tests the table shows, and what their timed score is: a card is read
// on paper, so it names no command.
void CardWriter::shownTests(const ChartedTests& tests, std::size_t latest) {
  sink_ << "<p class=\"older\">";
  if (tests.tests.size() > latest) {
    sink_ << "The table shows the latest " << latest << " of the " << tests.tests.size()
          << " tests at " << BoundWords{tests.bounds} << ". ";
  }
  sink_ << "The timed score grows with right answers and shrinks with the time taken: the "
           "number right times the percent right, divided by the seconds the test took.</p>\n";
}

// Every test at every bound: the charts, and the latest tests, under a
// heading named after the latest bound's group, as the class page's parts are.
void CardWriter::everyTest(const Student& student) {
  constexpr std::size_t CardTests = 10;
  if (student.groups.empty()) {
    return;
  }
  const ChartedTests tests = chartedOf(groups_, student, scoreAxes_);
  const auto latest =
      std::find_if(student.groups.begin(), student.groups.end(),
                   [&](std::size_t index) { return groups_[index].bound == student.latestBound; });
  const std::size_t number = (latest == student.groups.end() ? student.groups.first : *latest) + 1;
  sink_ << "<h2 id=\"g" << number << "-h\">" << BoundWords{tests.bounds, true} << "</h2>\n";
  if (tests.tests.empty()) {
    charts_.testsTable(groups_[number - 1], number, CardTests);
  } else {
    charts_.charts(tests, number, name_);
    charts_.testsTable(tests, number, CardTests);
    shownTests(tests, CardTests);
  }
}

// The card: the student's figures, the charts of every test at every bound
// (one line, each move to another bound marked), the latest tests, and
// every bound's figures, on one sheet.
void CardWriter::card(const Student& student, std::string_view classPage) {
  writeHead(sink_, "Report card: " + student.name, true);
  name_ = htmlName(student.name);
  sink_ << "<body class=\"card\">\n<header><p class=\"back\"><a href=\"" << classPage
        << "\">Class page</a></p><h1><bdi class=\"name\">" << name_ << "</bdi></h1>";
  sink_ << "<p class=\"about\">Report card of " << dayText(report_.asOfDay) << ".</p></header>\n"
        << "<main>\n<dl class=\"figures\">";
  for (const StudentColumn* column : cardColumns()) {
    if (column->kind == FigureKind::flags) {
      sink_ << "<div class=\"standing\"><dt>" << column->cardLabel << "<dd>";
    } else {
      sink_ << "<div><dt>" << column->cardLabel << "<dd>";
    }
    cardFigure(*column, student);
    sink_ << "</div>";
  }
  sink_ << "</dl>\n";
  everyTest(student);
  if (student.groups.size() > 1) {
    sink_ << "<h2>Every bound</h2>\n<p class=\"bounds\">";
    writeBounds(sink_, groups_, student);
    sink_ << "</p>\n";
  }
  sink_ << "</main>\n</body>\n</html>\n";
}

}  // namespace
}  // namespace html

void writeCard(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const ScoreAxes& scoreAxes, const Student& student, std::string_view classPage) {
  html::CardWriter(out, groups, report, scoreAxes).card(student, classPage);
}

}  // namespace history
