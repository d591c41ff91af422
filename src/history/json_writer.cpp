// The --json report for programs and spreadsheets' importers. Every name goes
// through appendJsonName, so any bytes a player typed give a valid document.
#include "history/json_writer.h"

#include <array>
#include <string>

#include "history/figures.h"
#include "history/json.h"
#include "history/student_columns.h"
#include "history/timestamp.h"

namespace history {
namespace {

// Builds the whole JSON document in one string and writes it to the stream with a single call at
// the end. Each helper appends one complete value to that string, and the caller places the key
// and comma before it. Control runs from the document's head to the two student lists, from a
// student to the column table, and from there to single figures, flags or the groups the student's
// indices name. The helpers share nothing but the string, so the order of calls is the order of
// the output.
void appendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

void appendDay(std::string& out, std::optional<std::int64_t> days) {
  if (!days) {
    out += "null";
    return;
  }
  // The quotes are added without escaping, so dayText must give text that needs none.
  out += '"';
  out += dayText(*days);
  out += '"';
}

void appendTest(std::string& out, const TestRecord& test) {
  out += "{\"start\":";
  appendJsonTime(out, test.start);
  out += ",\"end\":";
  appendJsonTime(out, test.end);
  out += ",\"elapsed_seconds\":";
  appendNumber(out, static_cast<std::int64_t>(test.elapsedSeconds));
  out += ",\"right\":";
  appendNumber(out, test.right);
  out += ",\"percent\":";
  appendNumber(out, test.percent);
  out += ",\"grade\":";
  appendJsonString(out, test.grade);
  out += ",\"score\":";
  appendNumber(out, test.score);
  out += '}';
}

void appendBound(std::string& out, const Group& group) {
  out += "{\"bound\":";
  appendNumber(out, group.bound);
  out += ",\"tests\":";
  appendNumber(out, static_cast<std::int64_t>(group.tests));
  out += ",\"first_start\":";
  appendJsonTime(out, group.first);
  out += ",\"last_end\":";
  appendJsonTime(out, group.last);
  out += ",\"best_percent\":";
  appendNumber(out, group.bestPercent);
  out += ",\"average_percent\":";
  appendJsonTenths(out, averagePercentTenths(group));
  out += ",\"best_score\":";
  appendNumber(out, group.bestScore);
  out += ",\"last_score\":";
  appendNumber(out, group.lastScore);
  out += ",\"latest_percents\":[";
  for (std::size_t i = 0; i < group.recentPercents.size(); ++i) {
    out += i == 0 ? "" : ",";
    appendNumber(out, group.recentPercents[i]);
  }
  out += ']';
  // The key is left out, not written as an empty array, when the group holds no tests, so a reader
  // must allow for its absence.
  if (!group.all.empty()) {
    out += ",\"tests_oldest_first\":[";
    for (std::size_t i = 0; i < group.all.size(); ++i) {
      out += i == 0 ? "" : ",";
      appendTest(out, group.all[i].test);
    }
    out += ']';
  }
  out += '}';
}

void appendFlags(std::string& out, unsigned flags) {
  out += '[';
  // The loop's position can't place the commas, since unset flags are skipped: with Falling and
  // NoTests set, only NoTests gets one. The output follows the list's order, and no flags give [].
  bool first = true;
  for (const unsigned flag : {Low, Falling, Idle, NoTests}) {
    if ((flags & flag) != 0) {
      out += first ? "" : ",";
      appendJsonString(out, flagWords(flag));
      first = false;
    }
  }
  out += ']';
}

// The type held in the value decides first: a time becomes its day, and anything but a time or an
// integer becomes null. The column's kind only separates whole numbers from tenths.
void appendFigure(std::string& out, const StudentColumn& column, const Student& student) {
  const FigureValue value = column.value(student);
  if (const auto* time = std::get_if<Timestamp>(&value)) {
    appendDay(out, dayOf(*time));
    return;
  }
  const auto* number = std::get_if<std::int64_t>(&value);
  if (number == nullptr) {
    out += "null";
  } else if (column.kind == FigureKind::whole) {
    appendNumber(out, *number);
  } else {
    appendJsonTenths(out, *number);  // a trend's sign is the number's own
  }
}

// Every column starts with a comma, so appendJsonName must already have written a member. Column
// keys go out unescaped, and a column without a key is skipped.
void appendStudent(std::string& out, const Student& student, const std::vector<Group>& groups) {
  out += '{';
  appendJsonName(out, student.name);
  for (const StudentColumn& column : studentColumns()) {
    if (column.jsonKey == nullptr) {
      continue;
    }
    out += ",\"";
    out += column.jsonKey;
    out += "\":";
    if (column.kind == FigureKind::flags) {
      appendFlags(out, student.flags);
    } else if (column.kind == FigureKind::bounds) {
      out += '[';
      for (std::size_t i = 0; i < student.groups.size(); ++i) {
        out += i == 0 ? "" : ",";
        // The indices hold only for the same groups, in the same order, as when the student was
        // built.
        appendBound(out, groups[student.groups[i]]);
      }
      out += ']';
    } else {
      appendFigure(out, column, student);
    }
  }
  out += '}';
}

// One student per line: none gives [] and two give a bracket, two lines and a closing bracket on
// its own line.
void appendStudents(std::string& out, const Students& students, const std::vector<Group>& groups) {
  out += '[';
  for (std::size_t i = 0; i < students.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    appendStudent(out, students[i], groups);
  }
  out += students.empty() ? "]" : "\n]";
}

void appendClassLine(std::string& out, const ClassLine& line, const AttentionRules& rules) {
  out += "{\"students\":";
  appendNumber(out, static_cast<std::int64_t>(line.students));
  // The key itself carries the rule's day count: an activeWithin of 7 gives played_within_7_days,
  // so readers can't rely on a fixed key.
  out += ",\"played_within_";
  appendNumber(out, rules.activeWithin);
  out += "_days\":";
  appendNumber(out, static_cast<std::int64_t>(line.activeRecently));
  out += ",\"mean_recent_percent\":";
  appendJsonTenths(out, line.meanRecentTenths);
  out += ",\"grades\":{";
  // Letters pair with line.grades by position, so index 4 is F; both must keep the same order.
  constexpr std::string_view Letters = "ABCDF";
  for (std::size_t i = 0; i < Letters.size(); ++i) {
    out += i == 0 ? "\"" : ",\"";
    out += Letters[i];
    out += "\":";
    appendNumber(out, static_cast<std::int64_t>(line.grades[i]));
  }
  out += "}}";
}

}  // namespace

void writeJson(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report) {
  std::string text = "{\"as_of\":";
  appendDay(text, report.asOfDay);
  text += ",\"since\":";
  appendDay(text, report.window.sinceDay);
  text += ",\"until\":";
  appendDay(text, report.window.untilDay);
  text += ",\n\"students\":";
  appendStudents(text, report.students, groups);
  text += ",\n\"not_on_roster\":";
  appendStudents(text, report.offRoster, groups);
  text += ",\n\"class\":";
  appendClassLine(text, report.line, report.rules);
  text += "}\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace history
