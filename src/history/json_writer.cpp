// The --json report for programs and spreadsheets' importers. Every name goes
// through appendJsonName, so any bytes a player typed give a valid document.
#include "history/json_writer.h"

#include <array>
#include <string>

#include "history/figures.h"
#include "history/json.h"
#include "history/timestamp.h"

namespace history {
namespace {

void appendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

void appendDay(std::string& out, std::optional<std::int64_t> days) {
  if (!days) {
    out += "null";
    return;
  }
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

void appendStudent(std::string& out, const Student& student, const std::vector<Group>& groups) {
  const bool played = (student.flags & NoTests) == 0;
  out += '{';
  appendJsonName(out, student.name);
  out += ",\"latest_bound\":";
  out += played ? std::to_string(student.latestBound) : "null";
  out += ",\"tests\":";
  appendNumber(out, static_cast<std::int64_t>(student.tests));
  out += ",\"last_day\":";
  appendDay(out, student.last.known ? std::optional(dayOf(student.last)) : std::nullopt);
  out += ",\"recent_percent\":";
  appendJsonTenths(out, student.recentTenths);
  out += ",\"trend\":";
  appendJsonTenths(out, student.trendTenths);
  out += ",\"idle_days\":";
  out += student.idleDays ? std::to_string(*student.idleDays) : "null";
  out += ",\"flags\":";
  appendFlags(out, student.flags);
  out += ",\"bounds\":[";
  for (std::size_t i = 0; i < student.groups.size(); ++i) {
    out += i == 0 ? "" : ",";
    appendBound(out, groups[student.groups[i]]);
  }
  out += "]}";
}

void appendStudents(std::string& out, const Students& students, const std::vector<Group>& groups) {
  out += '[';
  for (std::size_t i = 0; i < students.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    appendStudent(out, students[i], groups);
  }
  out += students.empty() ? "]" : "\n]";
}

void appendClassLine(std::string& out, const ClassLine& line) {
  out += "{\"students\":";
  appendNumber(out, static_cast<std::int64_t>(line.students));
  out += ",\"played_within_7_days\":";
  appendNumber(out, static_cast<std::int64_t>(line.activeRecently));
  out += ",\"mean_recent_percent\":";
  appendJsonTenths(out, line.meanRecentTenths);
  out += ",\"grades\":{";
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

void writeJson(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const JsonWindow& window) {
  std::string text = "{\"as_of\":";
  appendDay(text, report.asOfDay);
  text += ",\"since\":";
  appendDay(text, window.sinceDay);
  text += ",\"until\":";
  appendDay(text, window.untilDay);
  text += ",\n\"students\":";
  appendStudents(text, report.students, groups);
  text += ",\n\"not_on_roster\":";
  appendStudents(text, report.offRoster, groups);
  text += ",\n\"class\":";
  appendClassLine(text, report.line);
  text += "}\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace history
