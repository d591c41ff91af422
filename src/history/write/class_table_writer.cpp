// The class table: a row per student, so that a teacher sees at once who is
// struggling, who is falling and who has stopped. Figures per bound are in
// the bound table (--bounds); no figure here mixes bounds but the test count.
#include "history/write/class_table_writer.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/base/threads.h"
#include "history/class/class_line.h"
#include "history/class/student_columns.h"
#include "history/class/student_marks.h"
#include "history/write/rows_on_threads.h"

namespace history {
namespace {

constexpr std::size_t NameColumns = 16;  // at least, on a terminal

// The width of each column of studentColumns() (0: not in the table), of
// the names, and of the widest attention words (counted on a terminal alone).
struct Columns {
  std::size_t name = 0;
  std::vector<std::size_t> widths;
  std::size_t words = 0;
  // What the row takes besides the name: each figure after a blank, the
  // attention words after two, in the room the column is given.
  [[nodiscard]] std::size_t figures() const {
    std::size_t room = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const StudentColumn& column = studentColumns()[i];
      room += widths[i] == 0 ? 0 : (column.kind == FigureKind::flags ? 2 : 1) + widths[i];
    }
    return room;
  }
  // What the widest row takes besides the name: the attention words as wide
  // as they are (or their heading).
  [[nodiscard]] std::size_t widestFigures() const {
    std::size_t room = figures();
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const StudentColumn& column = studentColumns()[i];
      if (column.kind == FigureKind::flags && widths[i] != 0) {
        room = room - widths[i] + std::max(words, std::string_view(column.heading).size());
      }
    }
    return room;
  }
};

void appendRight(std::string& row, std::string_view text, std::size_t width) {
  row.append(1 + (text.size() < width ? width - text.size() : 0), ' ');
  row.append(text);
}

// The columns for `students`: the name's is the longest name as shown, but
// on a terminal no wider than the row leaves, and there at least
// NameColumns; a growing figure's is its widest value. Names are made again
// for the rows: for a class, cheaper than the fresh pages that keeping them
// takes.
void widen(Columns& columns, std::span<const Student> students, Display display, TableWidth width) {
  std::string shown;
  for (const Student& student : students) {
    shown.clear();
    appendShownName(shown, student.name, display);
    columns.name = std::max(columns.name, shownWidth(shown));
    if (width.columns != 0) {
      columns.words = std::max(columns.words, standingWords(student).size());
    }
    for (std::size_t i = 0; i < columns.widths.size(); ++i) {
      const StudentColumn& column = studentColumns()[i];
      if (column.grows && columns.widths[i] != 0) {
        columns.widths[i] =
            std::max(columns.widths[i], figureText(column.kind, column.value(student)).size());
      }
    }
  }
}

// The students cut into ranges for the threads, of enough students that a
// range's start costs nothing; the range r is
// [r * size / ranges, (r + 1) * size / ranges).
constexpr std::size_t LeastStudentsInARange = 256;

std::span<const Student> rangeOf(const Students& students, std::size_t r, std::size_t ranges) {
  const std::size_t size = students.size();
  return std::span(students).subspan(r * size / ranges,
                                     (r + 1) * size / ranges - r * size / ranges);
}

// widen() of ranges of `students` on `threads` threads, each range's
// columns then merged: on the class benchmark's 20,000 students 0.9 ms
// on 15 threads, 2.5 on one.
void widenOnThreads(Columns& columns, const Students& students, Display display, TableWidth width,
                    unsigned threads) {
  const std::size_t ranges = partsFor(students.size(), threads, LeastStudentsInARange);
  std::vector<Columns> widened(ranges, columns);
  forEachPart(ranges, threads, [&](std::size_t r) {
    widen(widened[r], rangeOf(students, r, ranges), display, width);
  });
  for (const Columns& range : widened) {
    columns.name = std::max(columns.name, range.name);
    columns.words = std::max(columns.words, range.words);
    for (std::size_t i = 0; i < columns.widths.size(); ++i) {
      columns.widths[i] = std::max(columns.widths[i], range.widths[i]);
    }
  }
}

// Room for names on a terminal: what the figures leave, and at least NameColumns.
std::size_t nameRoom(std::size_t figures, TableWidth width) {
  return width.columns > figures + NameColumns ? width.columns - figures : NameColumns;
}

// On a terminal, a column shown where there is room goes when the row would
// not fit with names of NameColumns, unless the widest row fits all the
// same with names as wide as they would be without it: the attention words
// are most often shorter than their column's room.
void fitTo(Columns& columns, TableWidth width) {
  if (width.columns == 0) {
    return;
  }
  std::optional<std::size_t> names;  // when a column stays by the rows' own width
  for (std::size_t i = 0; i < columns.widths.size(); ++i) {
    if (!studentColumns()[i].whereRoom || columns.figures() + NameColumns <= width.columns) {
      continue;
    }
    const std::size_t without =
        std::min(columns.name, nameRoom(columns.figures() - 1 - columns.widths[i], width));
    if (without + columns.widestFigures() <= width.columns) {
      names = without;
    } else {
      columns.widths[i] = 0;
    }
  }
  columns.name = names ? *names : std::min(columns.name, nameRoom(columns.figures(), width));
}

void appendName(std::string& row, std::string_view name, std::size_t width) {
  const std::size_t start = row.size();
  appendFittedMiddle(row, name, width);
  row.append(width - std::min(width, shownWidth(std::string_view(row).substr(start))), ' ');
}

void appendHeading(std::string& out, const Columns& columns) {
  appendName(out, "student", columns.name);
  for (std::size_t i = 0; i < columns.widths.size(); ++i) {
    const StudentColumn& column = studentColumns()[i];
    if (columns.widths[i] == 0) {
      continue;
    }
    if (column.kind == FigureKind::flags) {
      out.append("  ").append(column.heading);
    } else {
      appendRight(out, column.heading, columns.widths[i]);
    }
  }
  out += '\n';
}

void appendStudentRow(std::string& row, const Student& student, Display display,
                      const Columns& columns, std::string& shown) {
  shown.clear();
  appendShownName(shown, student.name, display);
  appendName(row, shown, columns.name);
  for (std::size_t i = 0; i < columns.widths.size(); ++i) {
    const StudentColumn& column = studentColumns()[i];
    if (columns.widths[i] == 0) {
      continue;
    }
    if (column.kind == FigureKind::flags) {
      const std::string words = standingWords(student);
      row.append(words.empty() ? "" : "  ").append(words);
    } else {
      appendRight(row, figureText(column.kind, column.value(student)), columns.widths[i]);
    }
  }
  while (!row.empty() && row.back() == ' ') {
    row.pop_back();
  }
  row += '\n';
}

// The rows of `students`, made in ranges on the report's threads: the class
// benchmark's whole table (columns and rows) took 5.4 ms on 15 threads
// where one thread took 11.3.
void writeRows(const Students& students, Display display, const Columns& columns, unsigned threads,
               const std::function<void(std::string_view)>& put) {
  makeRowsInRanges(
      students.size(), threads,
      [&](std::string& text, std::size_t row) {
        thread_local std::string shown;
        appendStudentRow(text, students[row], display, columns, shown);
      },
      put);
}

// "Jonas Berg has no tests; did you mean Jonas Burg?" for each student of
// the roster with no tests whose name is spelt close to one off it.
void appendHints(std::string& out, const ClassReport& report, Display display) {
  bool first = true;
  for (const Student& student : report.students) {
    if (student.didYouMean.empty()) {
      continue;
    }
    out += first ? "\n" : "";
    first = false;
    appendShownName(out, student.name, display);
    out += " has no tests; did you mean ";
    for (std::size_t i = 0; i < student.didYouMean.size(); ++i) {
      out += i == 0 ? "" : (i + 1 == student.didYouMean.size() ? " or " : ", ");
      appendShownName(out, student.didYouMean[i], display);
    }
    out += "?\n";
  }
}

// `text`, broken at blanks into lines of at most `columns` where it can be.
void appendWrapped(std::string& out, std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    const std::size_t width = shownWidth(word);
    if (used != 0 && used + 1 + width > columns) {
      out += '\n';
      used = 0;
    } else if (used != 0) {
      out += ' ';
      ++used;
    }
    out.append(word);
    used += width;
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
}

// The class line, a sentence a line.
void appendClassLine(std::string& out, const ClassReport& report, Display display,
                     TableWidth width) {
  const std::vector<std::string> sentences =
      classLineSentences({report.line, report.rules, report.asOfDay, display});
  out += '\n';
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    // The names of who met the goal, or did not, lengthen the last past a
    // terminal's width: broken between words rather than by the terminal.
    const bool last = i + 1 == sentences.size();
    if (last && width.columns != 0 && namesGoalSetsApart(report.line)) {
      appendWrapped(out, sentences[i], width.columns);
    } else {
      out.append(sentences[i]);
    }
    out += '\n';
  }
}

}  // namespace

void writeClassTable(std::FILE* out, const ClassReport& report, Display display, TableWidth width) {
  Columns columns;
  columns.name = std::string_view("student").size();
  for (const StudentColumn& column : studentColumns()) {
    columns.widths.push_back(column.heading != nullptr ? column.width : 0);
  }
  widenOnThreads(columns, report.students, display, width, report.threads);
  widen(columns, report.offRoster, display, width);
  fitTo(columns, width);
  // The rows go to the FILE in order as they are made: main() gives
  // standard output a large buffer.
  std::string text;
  const auto put = [out](std::string_view made) { std::fwrite(made.data(), 1, made.size(), out); };
  appendHeading(text, columns);
  put(text);
  writeRows(report.students, display, columns, report.threads, put);
  text.clear();
  if (!report.offRoster.empty()) {
    text += "\nNot on the roster:\n";
    put(text);
    text.clear();
    writeRows(report.offRoster, display, columns, report.threads, put);
  }
  appendHints(text, report, display);
  appendClassLine(text, report, display, width);
  put(text);
}

}  // namespace history
