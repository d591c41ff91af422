// Whole records entries as plinkor writes them, for the tests: the percent,
// grade and score are the ones the drill gives the right count and time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/clock.h"
#include "drill/grading.h"
#include "records/entry.h"

namespace test_entries {

/// Tue Mar 02 14:06:20 2004 UTC.
constexpr console::CalendarTime DefaultStart = 1078236380;

/// What tells one test's entry from another's.
struct EntryFacts {
  std::string name;  // any bytes, a NUL among them
  console::CalendarTime start = DefaultStart;
  std::int32_t right = 17;
  std::int32_t bound = 12;
  std::int32_t seconds = 95;
  bool unknownStart = false;  // the start as an unknown time, "(null)"
};

/// The entry's nine lines, as the drill appends them in the time zone set.
inline std::string wholeEntry(const EntryFacts& facts) {
  records::EntryFigures figures;
  figures.playerName = "@";  // put in after, so that a name may hold any byte
  figures.addendLimit = facts.bound;
  figures.problems = 20;
  figures.rightCount = facts.right;
  figures.startTime = facts.start;
  figures.endTime = facts.start + facts.seconds;
  figures.elapsedSeconds = facts.seconds;
  figures.percent = drill::gradePercent(facts.right);
  drill::GradeText grade{};
  figures.grade = drill::gradeLetter(figures.percent, grade);
  figures.score = drill::performanceScore(facts.right, figures.percent, facts.seconds);
  std::array<char, records::EntryBufferSize> text{};
  std::string written(text.data(), records::formatEntry(figures, text));
  if (facts.unknownStart) {
    const std::size_t at = written.find("Starting time:  ") + 16;
    written.replace(at, written.find('\n', at) + 1 - at, "(null)");
  }
  return written.replace(written.find("for @:") + 4, 1, facts.name);
}

}  // namespace test_entries
