// The --json report for programs and spreadsheets' importers. Every name goes
// through appendJsonName, so any bytes a player typed give a valid document.
#include "history/write/json_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "history/base/figures.h"
#include "history/base/threads.h"
#include "history/base/timestamp.h"
#include "history/class/class_line.h"
#include "history/class/student_columns.h"
#include "history/class/student_marks.h"
#include "history/write/json.h"
#include "history/write/rows_on_threads.h"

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

// Without tests in the group the key "tests_oldest_first" is left out rather than given an empty
// array, whereas "latest_percents" is always written.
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

// The words come in the order of studentMarks(), not of the bits; a bit that has no mark there is
// not written.
void appendFlags(std::string& out, unsigned flags) {
  out += '[';
  bool first = true;
  for (const StudentMark& mark : studentMarks()) {
    if ((flags & mark.flag) != 0) {
      out += first ? "" : ",";
      appendJsonString(out, mark.word);
      first = false;
    }
  }
  out += ']';
}

// The type held in the value decides first: a time is cut to its day, words become a string, and a
// value of no known type is null. For a number the column's kind decides: 763 is 763 as a whole
// number, 76.3 as tenths and true as yesNo.
void appendFigure(std::string& out, const StudentColumn& column, const Student& student) {
  const FigureValue value = column.value(student);
  if (const auto* time = std::get_if<Timestamp>(&value)) {
    appendDay(out, dayOf(*time));
    return;
  }
  if (const auto* words = std::get_if<std::string>(&value)) {
    appendJsonString(out, *words);
    return;
  }
  const auto* number = std::get_if<std::int64_t>(&value);
  if (number == nullptr) {
    out += "null";
  } else if (column.kind == FigureKind::yesNo) {
    out += *number != 0 ? "true" : "false";
  } else if (column.kind == FigureKind::whole) {
    appendNumber(out, *number);
  } else {
    appendJsonTenths(out, *number);  // a trend's sign is the number's own
  }
}

void appendParentEmail(std::string& out, const Student& student, const ParentEmails* parents) {
  out += ",\"parent_email\":";
  // Without a map `found` is only a placeholder; the test below looks at `parents` first and so
  // never compares it.
  const auto found =
      parents != nullptr ? parents->find(student.name) : ParentEmails::const_iterator{};
  if (parents == nullptr || found == parents->end()) {
    out += "null";
  } else {
    appendJsonString(out, found->second);
  }
}

// `room`: where the student's groups are filled from a model.
void appendStudent(std::string& out, const Student& student, const GroupView& groups,
                   const ParentEmails* parents, Group& room) {
  out += '{';
  appendJsonName(out, student.name);
  appendParentEmail(out, student, parents);
  // The column table gives the keys and their order. Every key can start with a comma because the
  // name and "parent_email" already stand before it. Flags, hints and bounds are lists read from
  // the student itself; the rest are single values.
  for (const StudentColumn& column : studentColumns()) {
    if (column.jsonKey == nullptr) {
      continue;
    }
    out += ",\"";
    out += column.jsonKey;
    out += "\":";
    if (column.kind == FigureKind::flags) {
      appendFlags(out, student.flags);
    } else if (column.kind == FigureKind::hints) {
      out += '[';
      for (std::size_t i = 0; i < student.didYouMean.size(); ++i) {
        out += i == 0 ? "" : ",";
        appendJsonString(out, student.didYouMean[i]);
      }
      out += ']';
    } else if (column.kind == FigureKind::bounds) {
      out += '[';
      for (std::size_t i = 0; i < student.groups.size(); ++i) {
        out += i == 0 ? "" : ",";
        // Each group is written out before the next is fetched, so one `room` serves all of a
        // student's bounds.
        appendBound(out, groups.at(student.groups[i], room));
      }
      out += ']';
    } else {
      appendFigure(out, column, student);
    }
  }
  out += '}';
}

// A JSON document written a part at a time: each part is gathered in one
// string and goes to the FILE as soon as it is whole.
class JsonOut {
 public:
  explicit JsonOut(std::FILE* out) : out_(out) {}
  std::string& text() { return text_; }
  void flush() {
    put(text_);
    text_.clear();
  }
  // Goes straight to the FILE, ahead of anything still waiting in the text, so flush() must come
  // first where that text belongs before it.
  void put(std::string_view made) { std::fwrite(made.data(), 1, made.size(), out_); }

 private:
  std::FILE* out_;
  std::string text_;
};

// The students written in ranges made on `threads` threads, as the class
// table's rows.
void appendStudents(JsonOut& out, const Students& students, const GroupView& groups,
                    const ParentEmails* parents, unsigned threads) {
  out.text() += '[';
  // The rows go out through put(), so the head and the bracket must leave the text before them.
  out.flush();
  makeRowsInRanges(
      students.size(), threads,
      [&](std::string& text, std::size_t i) {
        // One for each thread, since ranges are made at the same time and would overwrite a shared
        // one.
        thread_local Group room;
        // The separator follows the index in the whole list, not in the range, so the ranges join
        // up correctly whichever thread made them.
        text += i == 0 ? "\n" : ",\n";
        appendStudent(text, students[i], groups, parents, room);
      },
      [&out](std::string_view made) { out.put(made); });
  out.text() += students.empty() ? "]" : "\n]";
}

// Leaves the document open right after the key "students": the caller must write that array next,
// then "not_on_roster", and end with appendTail, which closes the outer object.
void appendHead(JsonOut& out, std::int64_t asOfDay, const DayWindow& window) {
  out.text() += "{\"as_of\":";
  appendDay(out.text(), asOfDay);
  out.text() += ",\"since\":";
  appendDay(out.text(), window.sinceDay);
  out.text() += ",\"until\":";
  appendDay(out.text(), window.untilDay);
  out.text() += ",\n\"students\":";
}

void appendGrades(std::string& out, const ClassLine& line) {
  for (std::size_t i = 0; i < GradeLetters.size(); ++i) {
    out += i == 0 ? "{\"" : ",\"";
    out += GradeLetters[i];
    out += "\":";
    appendNumber(out, static_cast<std::int64_t>(line.grades.at(i)));
  }
  out += '}';
}

void appendLineFigure(std::string& out, const LineFigure& figure, const ClassLine& line,
                      const AttentionRules& rules) {
  // Without a goal both the goal and its count are null, which keeps "no goal" apart from a count
  // of 0. Returning here also guards the uses of `rules.goal` in the switch.
  const bool ofGoal =
      figure.kind == LineFigureKind::goal || figure.kind == LineFigureKind::goalCount;
  if (ofGoal && !rules.goal) {
    out += "null";
    return;
  }
  switch (figure.kind) {
    case LineFigureKind::mean:
      appendJsonTenths(out, line.meanRecentTenths);
      break;
    case LineFigureKind::grades:
      appendGrades(out, line);
      break;
    case LineFigureKind::goal:
      out += "{\"days\":";
      appendNumber(out, rules.goal->days);
      out += ",\"minutes\":";
      appendNumber(out, rules.goal->minutes);
      out += '}';
      break;
    case LineFigureKind::count:
    case LineFigureKind::goalCount:
      appendNumber(out, static_cast<std::int64_t>(line.*figure.count));
      break;
  }
}

void appendClassLine(std::string& out, const ClassLine& line, const AttentionRules& rules) {
  // Carries the opening brace for the first figure and a comma for those after it, so the list of
  // figures must not be empty.
  const char* separator = "{\"";
  for (const LineFigure& figure : classLineFigures()) {
    out += separator;
    out += lineJsonKey(figure, rules);
    out += "\":";
    appendLineFigure(out, figure, line, rules);
    separator = ",\"";
  }
  out += '}';
}

void appendTail(JsonOut& out, const ClassLine& line, const AttentionRules& rules) {
  out.text() += ",\n\"class\":";
  appendClassLine(out.text(), line, rules);
  out.text() += "}\n";
  // JsonOut does not flush when it is destroyed, so without this the end of the document would be
  // lost.
  out.flush();
}

// The students of `groups` made and written in ranges of groups cut at
// students, a wave of a few ranges for each of the request's threads at a
// time, and tallied in order: a class of any size needs the room of one
// wave. The class benchmark's whole --json run took 80 ms on 15 threads
// where one writing each student as it was made took 118 (least of 20).
// How many students were written.
std::size_t appendStudentsInWaves(JsonOut& json, const GroupView& groups,
                                  const ClassRequest& request, ClassTally& tally) {
  constexpr std::size_t GroupsPerRange = 512;
  const Judging judging{request.asOfDay, request.rules, groups.bounds()};
  // About one range for every 512 groups, but at least one: 1,300 groups ask for 2, while 300 give
  // 0, raised to 1. Cutting between students keeps all of a student's groups in one range.
  const std::vector<std::size_t> cuts =
      studentCuts(groups, std::max<std::size_t>(1, groups.size() / GroupsPerRange));
  const std::size_t ranges = cuts.empty() ? 0 : cuts.size() - 1;
  const std::size_t wave = PartsPerThread * request.threads;
  // One slot for each range of a wave. A part writes to its own slots alone, so no lock is needed,
  // and the next wave reuses them, which bounds the memory.
  std::vector<std::vector<Student>> made(wave);
  std::vector<std::string> texts(wave);
  json.flush();
  std::size_t written = 0;
  for (std::size_t first = 0; first < ranges; first += wave) {
    // The last wave may be short: 10 ranges in waves of 4 go as 4, 4 and 2.
    const std::size_t count = std::min(wave, ranges - first);
    forEachPart(count, request.threads, [&](std::size_t k) {
      thread_local Group room;
      made[k] = studentsIn(groups, judging, cuts[first + k], cuts[first + k + 1]);
      texts[k].clear();
      for (std::size_t i = 0; i < made[k].size(); ++i) {
        // Only the very first student of the class goes without a comma. This is decided by
        // position, as a range cannot know what the others hold, so range 0 must not be empty when
        // a later one has students.
        texts[k] += first + k == 0 && i == 0 ? "\n" : ",\n";
        appendStudent(texts[k], made[k][i], groups, nullptr, room);  // no roster, no address
      }
    });
    // Back on the calling thread, the ranges are written and tallied by their number, so the
    // document does not depend on which thread finished first.
    for (std::size_t k = 0; k < count; ++k) {
      json.put(texts[k]);
      for (const Student& student : made[k]) {
        tally.add(student);
      }
      written += made[k].size();
    }
  }
  return written;
}

// The students of `groups` on this thread, each written as soon as it is
// made: a class of any size needs no list of its students, nor the
// document in memory. How many students were written.
std::size_t appendStudentsOneByOne(JsonOut& json, const GroupView& groups,
                                   const ClassRequest& request, ClassTally& tally) {
  std::size_t written = 0;
  Group room;
  forEachStudent(groups, request.asOfDay, request.rules, [&](Student&& student) {
    // The count before the increment picks the separator. The first flush also carries the head
    // and opening bracket still waiting in the text; with no students they wait for appendTail.
    json.text() += written++ == 0 ? "\n" : ",\n";
    appendStudent(json.text(), student, groups, nullptr, room);  // no roster, no address
    json.flush();
    tally.add(student);
  });
  return written;
}

}  // namespace

void writeJson(std::FILE* out, const GroupView& groups, const ClassReport& report,
               const ParentEmails* parents) {
  JsonOut json(out);
  appendHead(json, report.asOfDay, report.window);
  appendStudents(json, report.students, groups, parents, report.threads);
  json.text() += ",\n\"not_on_roster\":";
  appendStudents(json, report.offRoster, groups, nullptr, report.threads);
  appendTail(json, report.line, report.rules);
}

void writeJson(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const ParentEmails* parents) {
  writeJson(out, GroupView(groups), report, parents);
}

void writeClassJson(std::FILE* out, const GroupView& groups, const ClassRequest& request,
                    const ParentEmails* parents) {
  // A request that departs from the students made, or from their order, needs the whole class
  // built before the first one can be written.
  if (!keepsOrderMade(request)) {
    writeJson(out, groups, buildClass(groups, request), parents);
    return;
  }
  JsonOut json(out);
  appendHead(json, request.asOfDay, request.window);
  json.text() += '[';
  ClassTally tally(request.rules);
  const std::size_t written = request.threads > 1
                                  ? appendStudentsInWaves(json, groups, request, tally)
                                  : appendStudentsOneByOne(json, groups, request, tally);
  json.text() += written == 0 ? "]" : "\n]";
  // This path makes no list of off-roster students, but the key is still written, so that both
  // paths give a document of the same shape.
  json.text() += ",\n\"not_on_roster\":[]";
  // The tally is complete only once every student has been added, so the class line has to follow
  // the students.
  appendTail(json, tally.line(), request.rules);
}

}  // namespace history
