/*
 * Checks the text of a records entry from both sides. formatEntry turns an EntryFigures into nine
 * lines in a buffer of fixed size, and matchLine takes a single line apart again into up to four
 * fields. The formatting tests start from the figures of ada(), and one of them replaces some with
 * extreme values.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "records/entry.h"
#include "time_zone.h"

namespace {

using records::Fields;

// Tue Mar 02 14:06:20 2004 UTC and 95 seconds later.
constexpr console::CalendarTime Start = 1078236380;
constexpr console::CalendarTime End = Start + 95;

std::string formatted(const records::EntryFigures& figures) {
  std::array<char, records::EntryBufferSize> buffer{};
  // formatEntry returns the length, so the string holds just what was written and not the zeros
  // after it.
  return {buffer.data(), records::formatEntry(figures, buffer)};
}

records::EntryFigures ada() {
  records::EntryFigures figures;
  figures.playerName = "Ada";
  figures.addendLimit = 12;
  figures.problems = 20;
  figures.rightCount = 17;
  figures.startTime = Start;
  figures.endTime = End;
  figures.elapsedSeconds = 95;
  figures.percent = 85;
  figures.grade = "B";
  figures.score = 15;
  return figures;
}

TEST(FormatEntry, WritesTheNineLinesOfTheWorkedExample) {
  // The expected times are in UTC, so the zone is set before anything is formatted.
  const TimeZone utc("UTC0");
  EXPECT_EQ(formatted(ada()),
            "-------- plinkor.exe freeware from quillfen.example.org---------\n"
            "Test results for Ada:\n"
            "Ending time:    Tue Mar 02 14:07:55 2004\n"
            "Starting time:  Tue Mar 02 14:06:20 2004\n"
            "Elapsed time:   95 seconds.\n"
            "20 problems, add/subtract whole numbers\n"
            "Addend range [-12,12]\n"
            "Results: 17 right out of 20, grade 85% / B\n"
            "Time/performance rating: 15\n");
}

TEST(FormatEntry, FitsTheLongestNameAndFigures) {
  const TimeZone utc("UTC0");
  // Percent signs show that the name is copied as text and not read as a format.
  const std::string name(255, '%');
  records::EntryFigures figures = ada();
  figures.playerName = name.c_str();
  figures.addendLimit = 2147483647;
  figures.elapsedSeconds = -1234567;
  // Written as a difference because 2147483648 does not fit a 32-bit int. It is the longest score,
  // at eleven characters.
  figures.score = -2147483647 - 1;
  const std::string text = formatted(figures);
  EXPECT_NE(text.find("Test results for " + name + ":\n"), std::string::npos);
  EXPECT_NE(text.find("Elapsed time:   -1.23457e+06 seconds.\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("rating: -2147483648\n")) << text;
}

TEST(MatchLine, ReadsBackWhatTheFormatsWrite) {
  struct Case {
    records::EntryLine line;
    std::string_view text;
    bool matches;
    // Fields that a line does not use are empty here, so a match must leave them empty too.
    std::array<std::string_view, 4> fields;
  };
  // A name ends at the last colon of its line, so it may hold colons itself or be empty. A number
  // may not be empty, have two signs or follow an extra blank.
  const Case cases[] = {
      {records::Name, "Test results for A: b %s:", true, {"A: b %s"}},
      {records::Name, "Test results for :", true, {""}},
      {records::Name, "Test results for Ada", false, {}},
      {records::Header, "-------- plinkor.exe freeware from x.org---------", true, {"x.org"}},
      {records::Ending, "Ending time:    (null)", true, {"(null)"}},
      {records::Elapsed, "Elapsed time:   1.23457e+06 seconds.", true, {"1.23457e+06"}},
      {records::Elapsed, "Elapsed time:   95 or so seconds.", false, {}},
      {records::Range, "Addend range [-12,12]", true, {"-12", "12"}},
      {records::Range, "Addend range [-12, 12]", false, {}},
      {records::Range, "Addend range [-12,12]x", false, {}},
      {records::Results,
       "Results: 17 right out of 20, grade 85% / B+",
       true,
       {"17", "20", "85", "B+"}},
      {records::Results, "Results: 17 right out of 20, grade 85 / B", false, {}},
      {records::Rating, "Time/performance rating: -3", true, {"-3"}},
      {records::Rating, "Time/performance rating: ", false, {}},
      {records::Rating, "Time/performance rating: --3", false, {}},
  };
  for (const Case& c : cases) {
    Fields fields;
    EXPECT_EQ(records::matchLine(c.line, c.text, fields), c.matches) << c.text;
    if (c.matches) {
      EXPECT_EQ(fields, c.fields) << c.text;
    }
  }
}

}  // namespace
