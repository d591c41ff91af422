/*
 * Turns the raw result of a test into its figures, shows them and appends them to records.txt.
 * writeTestSummary fills one EntryFigures that both printSummary and records::formatEntry read, so
 * the screen and the file draw on the same values. The screen comes first, and the file step
 * reports nothing back.
 */
#include "drill/summary.h"

#include <array>
#include <span>
#include <string_view>

#include "console/standard_streams.h"
#include "drill/grading.h"
#include "drill/problem.h"
#include "drill/records_file.h"
#include "records/entry.h"

namespace drill {
namespace {

using console::timestampText;

// The screen's own lines; the others are the entry's (records/entry.h).
constexpr const char* ElapsedScreenLine = "Elapsed time:   %lg seconds.\n\n";
constexpr const char* DescriptionScreenLine = "Test description: ";
constexpr const char* GradeScreenLine = "You got %d right out of %d.  Grade is %d%% -- %s\n";
constexpr const char* ScoreScreenLine = "Timed performance score is %d\n";

void printSummary(const records::EntryFigures& test) {
  console::print(records::HeaderLine, records::PublisherAddress);
  console::print(records::NameLine, test.playerName);
  console::print(records::EndLine, timestampText(test.endTime));
  console::print(records::StartLine, timestampText(test.startTime));
  console::print(ElapsedScreenLine, test.elapsedSeconds);
  // The description has no line break, so the text printed next goes on along the same line.
  console::print("%s", DescriptionScreenLine);
  console::print(records::ProblemsLine, test.problems);
  console::print(records::RangeLine, -test.addendLimit, test.addendLimit);
  console::print(GradeScreenLine, test.rightCount, test.problems, test.percent, test.grade);
  console::print(ScoreScreenLine, test.score);
}

}  // namespace

void writeTestSummary(const char* playerName, std::int32_t addendLimit, std::int32_t rightCount,
                      console::CalendarTime startTime, console::CalendarTime endTime) {
  // Lives as long as `test`, because test.grade keeps what gradeLetter returns for this buffer and
  // is read until the entry is formatted.
  GradeText grade{};
  records::EntryFigures test;
  test.playerName = playerName;
  test.addendLimit = addendLimit;
  test.problems = ProblemsPerTest;
  test.rightCount = rightCount;
  test.startTime = startTime;
  test.endTime = endTime;
  test.elapsedSeconds = console::secondsBetween(endTime, startTime);
  // Order matters: the letter needs the percent, and the score needs both the percent and the
  // elapsed seconds.
  test.percent = gradePercent(rightCount);
  test.grade = gradeLetter(test.percent, grade);
  test.score = performanceScore(rightCount, test.percent, test.elapsedSeconds);

  printSummary(test);
  std::array<char, records::EntryBufferSize> entry{};
  const std::size_t length = records::formatEntry(test, entry);
  // Passes just the formatted length, not the whole zero-filled buffer.
  appendToRecordsFile(std::string_view(entry.data(), length));
}

}  // namespace drill
