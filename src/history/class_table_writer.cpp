// The class table: a row per student, so that a teacher sees at once who is
// struggling, who is falling and who has stopped. Figures per bound are in
// the bound table (--bounds); no figure here mixes bounds but the test count.
#include "history/class_table_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "history/figures.h"
#include "history/timestamp.h"

namespace history {
namespace {

constexpr std::size_t NameColumns = 16;  // at least, on a terminal
constexpr std::size_t BlockBytes = std::size_t{1} << 16U;

// The widths of the figures' columns: the bound's and the tests' grow with
// the widest value, the others are fixed.
struct Columns {
  std::size_t name = 0;
  std::size_t bound = 5;
  std::size_t tests = 5;
  static constexpr std::size_t Day = 10;
  static constexpr std::size_t Percent = 6;
  static constexpr std::size_t Idle = 4;
  // What the row takes besides the name, with the words "low, falling, idle".
  [[nodiscard]] std::size_t figures() const {
    return 1 + bound + 1 + tests + 1 + Day + 2 * (1 + Percent) + 1 + Idle + 2 + 18;
  }
};

void appendRight(std::string& row, std::string_view text, std::size_t width) {
  row.append(1 + (text.size() < width ? width - text.size() : 0), ' ');
  row.append(text);
}

// Tenths as the table shows them, with a sign for a trend; blank for none.
std::string tenthsColumn(std::optional<std::int64_t> tenths, bool sign) {
  if (!tenths) {
    return "";
  }
  std::string text = sign && *tenths >= 0 ? "+" : "";
  text += tenthsText(*tenths);  // appended: g++ 12 at -O3 misreads "+" + text (-Wrestrict)
  return text;
}

std::size_t digitsOf(std::uint64_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) {
    ++digits;
  }
  return digits;
}

// The columns for `students`: the name's is the longest name as shown, but
// on a terminal no wider than the row leaves, and there at least
// NameColumns. Names are made again for the rows: for a class, cheaper than
// the fresh pages that keeping them takes.
void widen(Columns& columns, const Students& students, Display display) {
  std::string shown;
  for (std::size_t i = 0; i < students.size(); ++i) {
    shown.clear();
    appendShownName(shown, students[i].name, display);
    columns.name = std::max(columns.name, shownWidth(shown));
    const std::int64_t bound = students[i].latestBound;
    columns.bound =
        std::max(columns.bound, digitsOf(bound < 0 ? 0 - static_cast<std::uint64_t>(bound)
                                                   : static_cast<std::uint64_t>(bound)) +
                                    (bound < 0 ? 1 : 0));
    columns.tests = std::max(columns.tests, digitsOf(students[i].tests));
  }
}

void fitTo(Columns& columns, TableWidth width) {
  if (width.columns != 0) {
    const std::size_t room = width.columns > columns.figures() + NameColumns
                                 ? width.columns - columns.figures()
                                 : NameColumns;
    columns.name = std::min(columns.name, room);
  }
}

void appendName(std::string& row, std::string_view name, std::size_t width) {
  const std::size_t start = row.size();
  appendFittedMiddle(row, name, width);
  row.append(width - std::min(width, shownWidth(std::string_view(row).substr(start))), ' ');
}

void appendHeading(std::string& out, const Columns& columns) {
  appendName(out, "student", columns.name);
  appendRight(out, "bound", columns.bound);
  appendRight(out, "tests", columns.tests);
  appendRight(out, "last test", Columns::Day);
  appendRight(out, "recent", Columns::Percent);
  appendRight(out, "trend", Columns::Percent);
  appendRight(out, "idle", Columns::Idle);
  out += "  attention\n";
}

// The day of a known time, "YYYY-MM-DD".
std::string dayOfTime(const Timestamp& time) {
  std::string text;
  appendIsoText(text, time, ' ');
  text.resize(text.find(' '));
  return text;
}

void appendStudentRow(std::string& row, const Student& student, Display display,
                      const Columns& columns, std::string& shown) {
  shown.clear();
  appendShownName(shown, student.name, display);
  appendName(row, shown, columns.name);
  const bool played = (student.flags & NoTests) == 0;
  appendRight(row, played ? std::to_string(student.latestBound) : "", columns.bound);
  appendRight(row, std::to_string(student.tests), columns.tests);
  appendRight(row, student.last.known ? dayOfTime(student.last) : "", Columns::Day);
  appendRight(row, tenthsColumn(student.recentTenths, false), Columns::Percent);
  appendRight(row, tenthsColumn(student.trendTenths, true), Columns::Percent);
  appendRight(row, student.idleDays ? std::to_string(*student.idleDays) : "", Columns::Idle);
  if (student.flags != NoFlag) {
    row += "  ";
    row += flagWords(student.flags);
  }
  while (!row.empty() && row.back() == ' ') {
    row.pop_back();
  }
  row += '\n';
}

void appendClassLine(std::string& out, const ClassReport& report) {
  const ClassLine& line = report.line;
  std::array<char, 256> text{};
  std::snprintf(text.data(), text.size(),
                "\n%zu student%s, %zu of them with a test in the 7 days to %s.\n"
                "Mean recent percent %s; grades A %zu, B %zu, C %zu, D %zu, F %zu.\n",
                line.students, line.students == 1 ? "" : "s", line.activeRecently,
                dayText(report.asOfDay).c_str(),
                line.meanRecentTenths ? tenthsText(*line.meanRecentTenths).c_str() : "-",
                line.grades[0], line.grades[1], line.grades[2], line.grades[3], line.grades[4]);
  out += text.data();
}

}  // namespace

void writeClassTable(std::FILE* out, const ClassReport& report, Display display, TableWidth width) {
  Columns columns;
  columns.name = std::string_view("student").size();
  widen(columns, report.students, display);
  widen(columns, report.offRoster, display);
  fitTo(columns, width);
  std::string text;
  std::string shown;
  appendHeading(text, columns);
  for (const Student& student : report.students) {
    appendStudentRow(text, student, display, columns, shown);
    if (text.size() >= BlockBytes) {  // a class's table goes out a block at a time
      std::fwrite(text.data(), 1, text.size(), out);
      text.clear();
    }
  }
  if (!report.offRoster.empty()) {
    text += "\nNot on the roster:\n";
    for (const Student& student : report.offRoster) {
      appendStudentRow(text, student, display, columns, shown);
    }
  }
  appendClassLine(text, report);
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace history
