// The students' CSV (--csv --students): the class table's rows, a student
// each, for a spreadsheet or a script; RFC 4180 quoting, CR LF line ends.
// Its columns are the student columns that hold a figure or the flags, so a
// new figure joins it by itself.
#include <cstdio>
#include <string>
#include <string_view>

#include "history/class/student_columns.h"
#include "history/class/student_marks.h"
#include "history/write/rows_on_threads.h"
#include "history/write/writers.h"

namespace history {
namespace {

// The figures JSON holds, but the bounds' and the sparkline's: the week's
// "3d 45m" is there as week_days and week_minutes.
bool inCsv(const StudentColumn& column) {
  return column.jsonKey != nullptr && (column.value != nullptr || column.kind == FigureKind::flags);
}

void appendHeader(std::string& out) {
  out += "student";
  for (const StudentColumn& column : studentColumns()) {
    if (inCsv(column)) {
      out.append(",").append(column.jsonKey);
    }
  }
  out += ",on_roster\r\n";
}

// `onRoster`: "yes", "no", or "" when no roster was given.
void appendStudentRow(std::string& out, const Student& student, const Display* terminal,
                      std::string_view onRoster) {
  appendCsvName(out, terminal != nullptr ? safeText(student.name, *terminal) : student.name);
  for (const StudentColumn& column : studentColumns()) {
    if (!inCsv(column)) {
      continue;
    }
    out += ',';
    out += column.kind == FigureKind::flags
               ? csvField(flagWords(student.flags))
               : csvField(figureText(column.kind, column.value(student)));
  }
  out.append(",").append(onRoster).append("\r\n");
}

}  // namespace

void writeStudentCsv(std::FILE* out, const ClassReport& report, const Display* terminal,
                     bool roster) {
  std::string text;
  appendHeader(text);
  std::fwrite(text.data(), 1, text.size(), out);
  const auto put = [out](std::string_view made) { std::fwrite(made.data(), 1, made.size(), out); };
  // The rows made in ranges on the report's threads, as the class table's:
  // the class benchmark's 20,000 in 4.2 ms on 15 threads, 12.0 on one (least of 12).
  const auto rows = [&](const Students& students, std::string_view onRoster) {
    makeRowsInRanges(
        students.size(), report.threads,
        [&](std::string& made, std::size_t row) {
          appendStudentRow(made, students[row], terminal, onRoster);
        },
        put);
  };
  rows(report.students, roster ? "yes" : "");
  rows(report.offRoster, "no");
}

}  // namespace history
