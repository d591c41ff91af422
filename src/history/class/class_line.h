// The class line, described once: each figure of ClassLine (students.h)
// with its key in --json and its words in the sentences that the table and
// the page write.
// Stage: class; includes base, read, model.
//
// Adding a figure to the class line: its field in ClassLine, how ClassTally
// counts it, and one line in the table in class_line.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/base/text.h"
#include "history/class/students.h"

namespace history {

/// What a figure of the class line is.
enum class LineFigureKind : unsigned char {
  count,      // a count of students: 12
  mean,       // tenths, when any student has one: 76.3 (in the sentence "-" for none)
  grades,     // a count per grade letter: "A 3, B 1" (in JSON, an object)
  goal,       // the week's goal asked for (JSON alone)
  goalCount,  // a count that only a goal gives; left out without one
};

/// One figure of the class line and how each form says it.
struct LineFigure {
  LineFigureKind kind;
  std::size_t ClassLine::*count = nullptr;  // the count, for count and goalCount
  // Its key in --json's "class"; "{days}" stands for AttentionRules::activeWithin.
  const char* jsonKey = nullptr;
  // The sentence of the line it is in (1, 2, 3), and its words there, null
  // for none. In the words "{}" is the figure, "{s}" an s unless it is 1,
  // "{days}" the days of activeWithin, "{as of}" the as-of day, "{goal}" the
  // goal ("3 days and 30 minutes") and "{names}" whom the goal sets apart
  // (": Ada and Bo", ", all but Cy"). Each sentence ends with a full stop.
  int sentence = 0;
  const char* words = nullptr;
};

/// The class line's figures, in the order of its sentences and of --json.
std::span<const LineFigure> classLineFigures();

/// The grade letters, in the order of ClassLine::grades.
constexpr std::string_view GradeLetters = "ABCDF";

/// The figure's key in --json under `rules`: "played_within_7_days".
std::string lineJsonKey(const LineFigure& figure, const AttentionRules& rules);

/// What a class line's words are filled with.
struct LineContext {
  const ClassLine& line;
  const AttentionRules& rules;
  std::int64_t asOfDay = 0;
  Display display;  // for the names the goal sets apart
};

/// The class line's sentences, each with its full stop: "6 students, 5 of
/// them with a test in the 7 days to 2004-03-20.", "Mean recent percent
/// 80.3; grades A 3, B 1, C 1, D 0, F 1.", "0 of them improved." The third
/// names whom the goal sets apart (the fewer of those who met it and those
/// who did not, each shown for `display`; on a tie, those who did not, whom
/// a teacher acts on; nobody when all or none met it).
std::vector<std::string> classLineSentences(const LineContext& context);

/// Whether the class line names whom the goal sets apart.
bool namesGoalSetsApart(const ClassLine& line);

}  // namespace history
