/*
 * Decides which marks hold for a student and puts them into words, from one constant table whose
 * order is the order of speech. markHolds() and markBound() read the deciding field of the Student
 * by the row's MarkHolds; the text functions walk the table and build on those two. The advice
 * functions all go through adviceOf(), so word, bound and text come from the same row.
 */
#include "history/class/student_marks.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

#include "history/base/figures.h"

namespace history {
namespace {

// The end-to-end tests read this table for the words they look for
// (tests/e2e/described.py): each field is written `.name = value`.
constexpr std::array<StudentMark, 7> Marks{{
    {.holds = MarkHolds::flag,
     .flag = Low,
     .word = "low",
     .symbol = "\u25bc",
     .markClass = "low",
     .live = true},
    {.holds = MarkHolds::flag,
     .flag = Falling,
     .word = "falling",
     .namesTrend = true,
     .symbol = "\u2198",
     .markClass = "falling"},
    {.holds = MarkHolds::flag,
     .flag = Idle,
     .word = "idle",
     .symbol = "\u25cc",
     .markClass = "idle"},
    {.holds = MarkHolds::flag,
     .flag = NoTests,
     .word = "no tests",
     .symbol = "\u2205",
     .markClass = "none"},
    {.holds = MarkHolds::backTo,
     .flag = TooHard,
     .word = "too hard",
     .symbol = "\u21e9",
     .markClass = "low",
     .beforeBound = ": try ",
     .letterBound = "too hard for now: back to ",
     .stepBound = "ask your teacher to step back to "},
    {.holds = MarkHolds::improved,
     .word = "improved",
     .namesTrend = true,
     .symbol = "\u2197",
     .markClass = "good"},
    {.holds = MarkHolds::readyFor,
     .word = "ready",
     .symbol = "\u21e7",
     .markClass = "good",
     .beforeBound = ": try ",
     .pageWithout = "ready for a higher bound",
     .letterBound = "ready to move up to ",
     .letterWithout = "ready for a harder bound",
     .stepBound = "ready to try ",
     .stepWithout = "ready for a harder bound: ask your teacher"},
}};

void appendListed(std::string& words, std::string_view word) {
  words.append(words.empty() ? "" : ", ").append(word);
}

}  // namespace

std::span<const StudentMark> studentMarks() { return Marks; }

// The two advices differ in what means none: backTo uses 0, while readyFor is an optional that may
// hold 0, for a student who is ready where the class has no higher bound. Testing readyFor against
// 0 would lose that student's mark.
bool markHolds(const StudentMark& mark, const Student& student) {
  switch (mark.holds) {
    case MarkHolds::flag:
      return (student.flags & mark.flag) != 0;
    case MarkHolds::improved:
      return student.improved;
    case MarkHolds::backTo:
      return student.backTo != 0;
    case MarkHolds::readyFor:
      return student.readyFor.has_value();
  }
  return false;
}

std::int32_t markBound(const StudentMark& mark, const Student& student) {
  switch (mark.holds) {
    case MarkHolds::backTo:
      return student.backTo;
    case MarkHolds::readyFor:
      return student.readyFor.value_or(0);
    default:
      return 0;
  }
}

std::string markText(const StudentMark& mark, const Student& student) {
  std::string text = mark.word;
  // The test also guards the append: rows without advice have a null beforeBound, but their
  // markBound() is 0. A backTo of 10 gives "too hard: try 10", a readyFor of 0 just "ready".
  if (const std::int32_t bound = markBound(mark, student); bound != 0) {
    text.append(mark.beforeBound).append(std::to_string(bound));
  }
  return text;
}

// A non-null beforeBound is what makes a row advice. The first match wins, so too hard goes before
// ready only because its row stands earlier.
const StudentMark* adviceOf(const Student& student) {
  const auto* found = std::find_if(Marks.begin(), Marks.end(), [&](const StudentMark& mark) {
    return mark.beforeBound != nullptr && markHolds(mark, student);
  });
  return found != Marks.end() ? found : nullptr;
}

unsigned liveFlags() {
  return std::accumulate(Marks.begin(), Marks.end(), unsigned{NoFlag},
                         [](unsigned flags, const StudentMark& mark) {
                           // A row marked live without a flag of its own would add nothing here.
                           return flags | (mark.live ? mark.flag : NoFlag);
                         });
}

std::string flagWords(unsigned flags) {
  std::string words;
  for (const StudentMark& mark : Marks) {
    // Rows without a flag, improved and ready, match no bits and so are not listed; too hard
    // appears as its word alone, without the bound.
    if ((flags & mark.flag) != 0) {
      appendListed(words, mark.word);
    }
  }
  return words;
}

std::string standingWords(const Student& student) {
  std::string words;
  for (const StudentMark& mark : Marks) {
    if (!markHolds(mark, student)) {
      continue;
    }
    appendListed(words, markText(mark, student));
    // The trend can be read unchecked: StudentMaker::judge() sets ChangeBy::trend only where
    // trendTenths has a value. A trend of -200 tenths gives "falling (trend -20.0)".
    if (mark.namesTrend && student.changeBy == Student::ChangeBy::trend) {
      words.append(" (trend ").append(signedTenthsText(*student.trendTenths)).append(")");
    }
  }
  return words;
}

std::string adviceText(const Student& student) {
  const StudentMark* advice = adviceOf(student);
  return advice != nullptr ? markText(*advice, student) : "";
}

// The pointer leads to a literal and is not null, so callers may build a string from it at once.
const char* adviceWord(const Student& student) {
  const StudentMark* advice = adviceOf(student);
  return advice != nullptr ? advice->word : "";
}

// A 0 does not mean that there is no advice: ready without a higher bound gives it too, so ask
// adviceWord() for that.
std::int32_t adviceBound(const Student& student) {
  const StudentMark* advice = adviceOf(student);
  return advice != nullptr ? markBound(*advice, student) : 0;
}

}  // namespace history
