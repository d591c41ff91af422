// What the reports say of a student beside their figures, described once:
// the flags that ask for attention, the good news and the advice on bounds,
// with their words in every form (table, CSV, JSON, page, card, digest, live).
// Stage: class; includes base, read, model.
//
// Adding a mark: what decides it (a Flag set by StudentMaker, students.cpp,
// or a figure of Student), and one line in the table in student_marks.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "history/class/students.h"

namespace history {

/// What decides that a mark holds for a student.
enum class MarkHolds : unsigned char {
  flag,      // its flag is set
  improved,  // Student::improved
  backTo,    // advice: back to a lower bound (Student::backTo)
  readyFor,  // advice: ready for the next bound (Student::readyFor)
};

/// One thing said of a student, and how each form says it. A null text
/// leaves the mark out of that form.
struct StudentMark {
  MarkHolds holds;
  // The flag it is, in the lists of flags (--json, the CSV, the digest, the
  // page's answer), which say the word alone.
  unsigned flag = NoFlag;
  // The table, the CSV, --json and the digest: "low".
  const char* word = nullptr;
  // Where the trend, not the growth, made it, the table names the trend
  // after the word: "falling (trend -20.0)". The table has no trend column.
  bool namesTrend = false;
  // The page and the card: a symbol beside the word, so that the mark reads
  // without colour, and the class that colours it.
  const char* symbol = nullptr;
  const char* markClass = nullptr;
  // Shown on the rows of the live view.
  bool live = false;
  // Advice names a bound: after the word in the table and on the page
  // ("ready: try 20"). Without a bound to name (ready, where the class uses
  // no higher one; too hard always names one), the page's list of bounds to
  // change says pageWithout.
  const char* beforeBound = nullptr;
  const char* pageWithout = nullptr;
  // The digest: its bound line ("Bound: 20, ready to move up to 30") and
  // its next step ("ready to try 30"), each with and without a bound.
  const char* letterBound = nullptr;
  const char* letterWithout = nullptr;
  const char* stepBound = nullptr;
  const char* stepWithout = nullptr;
};

/// Every mark, in the order each form says them: the flags as Flag orders
/// them, then the good news and the advice.
std::span<const StudentMark> studentMarks();

/// Whether `mark` holds for `student`.
bool markHolds(const StudentMark& mark, const Student& student);

/// The bound the advice `mark` names for `student`; 0 for none.
std::int32_t markBound(const StudentMark& mark, const Student& student);

/// The mark's word, with the bound its advice names: "low", "too hard: try 10",
/// "ready: try 20", "ready" where the class uses no higher bound.
std::string markText(const StudentMark& mark, const Student& student);

/// The advice on bounds that holds for `student` (too hard before ready); null for none.
const StudentMark* adviceOf(const Student& student);

/// The flags the live view shows on its rows.
unsigned liveFlags();

/// The flags' words, "low, falling", in the order of the Flag values; "" for none.
std::string flagWords(unsigned flags);

/// What the table says of a student: every mark that holds, in order,
/// joined by commas ("low, too hard: try 10", "improved, ready: try 20");
/// where the trend, not the growth, made the student falling or improved,
/// its figure follows the word: "falling (trend -20.0)"; "" for none.
std::string standingWords(const Student& student);

/// The advice on bounds with the bound it names: "too hard: try 10",
/// "ready: try 20", "ready" where the class uses no higher bound; "" for none.
std::string adviceText(const Student& student);

/// The advice on bounds: "ready", "too hard", or "" for none.
const char* adviceWord(const Student& student);

/// The bound the advice names; 0 for none.
std::int32_t adviceBound(const Student& student);

}  // namespace history
