/*
 * Checks the history program from end to end: reading plinkor's entries, making names fit to show,
 * grouping tests, writing them out and parsing the command line. The reader tests build text with
 * entry(), damage it with edited() or firstLines(), and pass it through a temporary file in
 * readAll(). The model tests skip the reader: they make records by hand, add them with a start and
 * a running sequence number, and then take the sorted groups out of the model, which is used up by
 * that. Tests of terminal widths hold a Utf8Characters object while they measure, since the
 * character type is a setting of the whole process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "history/base/figures.h"
#include "history/base/text.h"
#include "history/model/model.h"
#include "history/options.h"
#include "history/read/reading.h"
#include "history/read/records_reader.h"
#include "history/write/writers.h"
#include "records/entry.h"
#include "time_zone.h"

namespace {

using history::Display;
using history::TestRecord;

// Tue Mar 02 14:06:20 2004 UTC.
constexpr console::CalendarTime Start = 1078236380;

// A whole entry as plinkor writes it, for a test of 95 seconds.
std::string entry(const char* name, std::int32_t right = 17, std::int32_t bound = 12,
                  console::CalendarTime start = Start) {
  // The tests below search the entry for "14:06:20" and "14:07:55", the UTC readings of Start and
  // of Start plus 95 seconds, so the times must not be written in the machine's own zone.
  const TimeZone utc("UTC0");
  const std::array<const char*, 11> grades{"F", "F", "F", "F", "F", "F", "D", "C", "B", "A", "A+"};
  records::EntryFigures figures;
  figures.playerName = name;
  figures.addendLimit = bound;
  figures.problems = 20;
  figures.rightCount = right;
  figures.startTime = start;
  figures.endTime = start + 95;
  figures.elapsedSeconds = 95;
  // With 20 problems each right answer is worth 5 percent: 17 right give 85. The grade goes by
  // pairs of right answers, 17 / 2 = 8, which picks "B". `right` must lie between 0 and 20, or
  // `at` throws.
  figures.percent = right * 5;
  figures.grade = right == 20 ? "A+" : grades.at(static_cast<std::size_t>(right / 2));
  // Whole-number division rounds down: 17 * 85 = 1445 points over 95 seconds give 15. This is the
  // "rating: 15" that later tests edit.
  figures.score = right * figures.percent / 95;
  std::array<char, records::EntryBufferSize> text{};
  // Both values are worked out before the string is built, so formatEntry has filled the buffer by
  // the time it is copied. Its result is the length, and no terminating zero is relied on.
  return {text.data(), records::formatEntry(figures, text)};
}

// `text` with its first `from` replaced by `to`.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  // `from` must occur in `text`: otherwise find gives npos and replace throws std::out_of_range,
  // which fails the test instead of letting it run on undamaged text.
  return text.replace(text.find(from), from.size(), to);
}

// What one pass over a text gave: the tests in the order they were read, and the reader's count of
// lines that belonged to no accepted entry.
struct ReadOutcome {
  std::vector<TestRecord> tests;
  std::uint64_t skipped = 0;
};

// Runs the reader over `text` by way of a temporary file, since the reader takes a file descriptor
// and not a string.
ReadOutcome readAll(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // The reader goes to the descriptor and knows nothing of the buffer of `file`, so the bytes have
  // to be pushed out first.
  std::fflush(file);
  // Writing left the descriptor's offset at the end of the file; without this step the reader
  // would meet the end at once and each text would look empty.
  lseek(fileno(file), 0, SEEK_SET);
  history::RecordsReader reader(fileno(file));
  ReadOutcome outcome;
  TestRecord test;
  // One record is used again for each entry, so it is copied into the outcome before the next call
  // overwrites it.
  while (reader.next(test)) {
    outcome.tests.push_back(test);
  }
  // Taken only after next() has returned false, so that lines after the last whole entry are
  // counted too.
  outcome.skipped = reader.skippedLines();
  // next() also ends the loop on a read error; this tells that apart from a plain end of the text.
  EXPECT_FALSE(reader.failed());
  std::fclose(file);
  return outcome;
}

// Gives `text` the line ends of a file saved on Windows: "a\nb\n" becomes "a\r\nb\r\n".
std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return out;
}

// The first `lines` lines of `text` with their line ends. The text must have that many: when find
// gives npos, adding 1 wraps to 0 and the search starts over from the beginning.
std::string firstLines(const std::string& text, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) {
    at = text.find('\n', at) + 1;
  }
  return text.substr(0, at);
}

TEST(RecordsReader, ReadsWholeEntriesAndCountsEverythingElse) {
  const std::string ada = entry("Ada");
  const std::string header = firstLines(ada, 1);
  // `what` is printed when a case fails; `players` are the names expected in reading order, and
  // `skipped` the lines that must be counted as no part of an entry.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> players;
    std::uint64_t skipped;
  };
  // An entry has nine lines, and a blank line outside one counts as skipped, so "edited", the
  // empty line and "more" make 3. The explicit length 7 keeps the bytes after the zero byte, where
  // a plain literal would end. In the name case, 17 bytes of "Test results for " and 1006 letters
  // put the colon at byte 1024; a reader that took the cut line as whole would accept a false
  // name. The overlong line still counts as one, which leaves 9 skipped lines.
  const std::vector<Case> cases{
      {"empty file", "", {}, 0},
      {"one entry", ada, {"Ada"}, 0},
      {"CR LF line ends", withCrLf(ada + entry("Bo")), {"Ada", "Bo"}, 0},
      {"no line end at the very end", ada.substr(0, ada.size() - 1), {"Ada"}, 0},
      {"text around entries", "edited\n" + ada + "\nmore\n" + ada, {"Ada", "Ada"}, 3},
      {"entry cut short, then a whole one", firstLines(entry("Cut"), 5) + ada, {"Ada"}, 5},
      {"cut after its header", header + ada, {"Ada"}, 1},
      {"header glued to a cut line", "tail" + ada, {"Ada"}, 1},
      {"entry cut mid-line, the next glued to it",
       ada.substr(0, 200) + entry("Bo") + ada,
       {"Bo", "Ada"},
       6},
      {"two cut headers on one line", ada.substr(0, 40) + ada.substr(0, 40) + ada, {"Ada"}, 2},
      {"line far too long", std::string(5000, '-') + "\n" + ada, {"Ada"}, 1},
      {"a zero byte in a line", std::string("Test\0x\n", 7) + ada, {"Ada"}, 1},
      // A line cut to the reader's longest is no entry's line, even when its
      // first bytes would make one.
      {"a name line cut at its colon",
       edited(entry("Bo"), "Test results for Bo:",
              "Test results for " + std::string(1006, 'B') + ":this tail is dropped") +
           ada,
       {"Ada"},
       9},
      {"an elapsed time cut after its full stop",
       edited(entry("Bo"), "95 seconds.", std::string(998, '0') + "5 seconds.junk after") + ada,
       {"Ada"},
       9},
  };
  for (const Case& c : cases) {
    const ReadOutcome outcome = readAll(c.text);
    std::vector<std::string> players;
    for (const TestRecord& test : outcome.tests) {
      players.push_back(test.player);
    }
    EXPECT_EQ(players, c.players) << c.what;
    EXPECT_EQ(outcome.skipped, c.skipped) << c.what;
  }
}

TEST(RecordsReader, SkipsFiguresThatCannotBeTrueTogether) {
  const std::string ada = entry("Ada");
  // Each pair breaks one relation between the figures and leaves the rest as they were. 17 of 20
  // is 85%, so 86% is refused; 1445 points over 95 seconds give 15, so 14 and 16 are refused, and
  // so is 9 seconds, which would need a rating of 160. March 2, 2004 was a Tuesday, so "Wed" is
  // refused. 1e400 is beyond a double, and a percent of 2147483647 times 17 is beyond 32 bits, so
  // the reader has to cope with figures that overflow.
  const std::vector<std::pair<std::string, std::string>> damage{
      {"[-12,12]", "[-12,13]"},
      {"out of 20", "out of 21"},
      {"20 problems", "21 problems"},
      {"85% / B", "85% / Q"},
      {"85% / B", "2147483647% / A+"},
      {"17 right out of 20, grade 85%", "-5 right out of 20, grade 85%"},
      {"17 right out of 20, grade 85% / B", "21 right out of 20, grade 105% / A+"},
      {"17 right out of 20, grade 85%", "17 right out of 20, grade 86%"},
      {"95 seconds", "1e400 seconds"},
      {"95 seconds", "95 or so seconds"},
      {"Tue Mar 02 14:07:55", "Tue Maz 02 14:07:55"},
      {"Tue Mar 02 14:07:55", "Tue Jan 99 99:99:99"},
      {"Tue Mar 02 14:07:55", "Tue Feb 30 14:07:55"},
      {"Tue Mar 02 14:07:55", "Wed Mar 02 14:07:55"},
      {"Tue Mar 02 14:06:20", "Tue Mar 02 24:06:20"},
      {"Tue Mar 02 14:06:20 2004", "Tue Mar 02 14:06:20 1969"},
      {"rating: 15", "rating: 16"},
      {"rating: 15", "rating: 14"},
      {"rating: 15", "rating: -15"},
      {"17 right out of 20, grade 85% / B\nTime/performance rating: 15",
       "0 right out of 20, grade 0% / F\nTime/performance rating: 2147483647"},
      {"95 seconds", "9 seconds"},
  };
  // The damaged entry costs exactly its own nine lines, and the whole entry behind it is still
  // read. The check after the loop moves the end to a day before the start and still expects the
  // entry, so the order of the two times is not one of the relations tested.
  for (const auto& [from, to] : damage) {
    const ReadOutcome outcome = readAll(edited(ada, from, to) + entry("Bo"));
    ASSERT_EQ(outcome.tests.size(), 1U) << to;
    EXPECT_EQ(outcome.tests[0].player, "Bo") << to;
    EXPECT_EQ(outcome.skipped, 9U) << to;
  }
  // A leap day is a real date.
  EXPECT_EQ(readAll(edited(ada, "Tue Mar 02 14:07:55", "Sun Feb 29 14:07:55")).tests.size(), 1U);
}

TEST(RecordsReader, ReadsTheValuesOfAnEntry) {
  // The name holds a colon and a blank, so the reader may not end it at the first colon, and it
  // holds percent signs, which must pass through writing and reading as plain text.
  const ReadOutcome outcome = readAll(entry("A: b %s 100%"));
  ASSERT_EQ(outcome.tests.size(), 1U);
  const TestRecord& test = outcome.tests[0];
  EXPECT_EQ(test.player, "A: b %s 100%");
  EXPECT_EQ(history::isoText(test.start), "2004-03-02 14:06:20");
  // The second argument is the character between date and time; without it a blank is used, as in
  // the check of the start.
  EXPECT_EQ(history::isoText(test.end, 'T'), "2004-03-02T14:07:55");
  EXPECT_EQ(test.elapsedSeconds, 95);
  EXPECT_EQ(test.problems, 20);
  EXPECT_EQ(test.bound, 12);
  EXPECT_EQ(test.right, 17);
  EXPECT_EQ(test.percent, 85);
  EXPECT_EQ(test.grade, "B");
  EXPECT_EQ(test.score, 15);
}

TEST(RecordsReader, KeepsUnknownTimesAsUnknown) {
  // An unknown time has no line end, so its line runs into the next.
  const std::string ada = entry("Ann");
  // The replaced text includes the line end, so "(null)" is directly followed by the next line's
  // text. Here both times run on in this way, while the entry for Ben below keeps its start.
  const std::string bothUnknown = edited(edited(ada, "Tue Mar 02 14:07:55 2004\n", "(null)"),
                                         "Tue Mar 02 14:06:20 2004\n", "(null)");
  const std::string endUnknown = edited(entry("Ben"), "Tue Mar 02 14:07:55 2004\n", "(null)");
  const ReadOutcome outcome = readAll(bothUnknown + endUnknown);
  ASSERT_EQ(outcome.tests.size(), 2U);
  // The run-on lines are part of valid entries, so none of them may be counted as skipped.
  EXPECT_EQ(outcome.skipped, 0U);
  EXPECT_FALSE(outcome.tests[0].start.known);
  EXPECT_FALSE(outcome.tests[0].end.known);
  EXPECT_EQ(history::isoText(outcome.tests[0].end), "");
  EXPECT_FALSE(outcome.tests[1].end.known);
  EXPECT_EQ(history::isoText(outcome.tests[1].start), "2004-03-02 14:06:20");
}

TEST(RecordsReader, ReadsElapsedTimesInEveryForm) {
  // The score goes with the time: 17 right at 85% is 1445 points, divided by
  // the seconds, or by 1 below one second.
  struct Case {
    std::string text;
    double seconds;
    const char* score;
  };
  // 1445 / 1.5 is 963.3, cut to 963, and 1445 / 1000000 is cut to 0. For 0.5, 0 and -3 seconds the
  // divisor is 1 and all the points remain. The forms with an exponent are how a floating-point
  // number is commonly printed with six significant digits.
  for (const auto& [text, seconds, score] : std::vector<Case>{{"0", 0, "1445"},
                                                              {"-3", -3, "1445"},
                                                              {"0.5", 0.5, "1445"},
                                                              {"1.5", 1.5, "963"},
                                                              {"1e+06", 1e6, "0"},
                                                              {"1.23457e+06", 1234570, "0"}}) {
    // Both edits are needed: with the rating left at 15 the entry would contradict itself and be
    // skipped, as the test above expects for 9 seconds.
    const ReadOutcome outcome = readAll(edited(edited(entry("E"), "95 seconds", text + " seconds"),
                                               "rating: 15", std::string("rating: ") + score));
    ASSERT_EQ(outcome.tests.size(), 1U) << text;
    EXPECT_EQ(outcome.tests[0].elapsedSeconds, seconds) << text;
  }
}

// Bytes that are not shown come out as \xNN, and a backslash is doubled, so that a name which
// really contains the characters \x09 cannot be mistaken for one with a tab.
TEST(SafeText, EscapesWhatATerminalWouldNotShowAsText) {
  const Display ascii{false};
  const Display unicode{true};
  struct Case {
    std::string raw;
    Display display;
    const char* shown;
  };
  // The length 11 takes in the final zero byte. The literal before "b" is split because a hex
  // escape takes every hex digit that follows, and "\xaeb" would be read as one number. In the
  // case marked as not UTF-8 only the bad bytes are escaped: \xe9 opens a sequence that "t" does
  // not continue, so "t" itself is shown.
  const Case cases[] = {
      {"Ada %s 100%", ascii, "Ada %s 100%"},
      {"a\\b", ascii, "a\\\\b"},
      {std::string("t\tn\n\x1b[31m\x7f\0", 11), ascii, "t\\x09n\\x0a\\x1b[31m\\x7f\\x00"},
      {"Bo\xc3\xa9", ascii, "Bo\\xc3\\xa9"},
      {"Bo\xc3\xa9", unicode, "Bo\xc3\xa9"},
      {"\xe9t\xc3", unicode, "\\xe9t\\xc3"},         // not UTF-8
      {"\xc2\x9b", unicode, "\\xc2\\x9b"},           // C1 control
      {"\xe0\x80\xaf", unicode, "\\xe0\\x80\\xaf"},  // overlong
      {"\xed\xa0\x80", unicode, "\\xed\\xa0\\x80"},  // surrogate
      {"a\xe2\x80\xae"
       "b",
       unicode, "a\\xe2\\x80\\xaeb"},                  // U+202E right-to-left override
      {"\xe2\x81\xa6x", unicode, "\\xe2\\x81\\xa6x"},  // U+2066 left-to-right isolate
      {"x\xe2\x80\x8b", unicode, "x\\xe2\\x80\\x8b"},  // U+200B zero width space
      {"\xef\xbb\xbfx", unicode, "\\xef\\xbb\\xbfx"},  // U+FEFF
      {"\xe2\x80\xa8", unicode, "\\xe2\\x80\\xa8"},    // U+2028 line separator
      {"\xe2\x82\xac\xe2\x80\x94", unicode, "\xe2\x82\xac\xe2\x80\x94"},  // euro, em dash
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history::safeText(c.raw, c.display), c.shown) << c.raw;
  }
}

// `code` in UTF-8.
std::string utf8(char32_t code) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  // Code points below 0x80 are a single byte. The larger ones are cut into groups of six bits,
  // each sent in a byte that starts with the bits 10, while the first byte tells the length. There
  // is no check for surrogates or for codes past 0x10FFFF, so callers must pass real code points.
  if (code < 0x80) {
    return {byte(code)};
  }
  if (code < 0x800) {
    // For U+00AD, 0xAD >> 6 is 2 and the low six bits are 0x2D, which gives C2 AD.
    return {byte(0xC0 | code >> 6), byte(0x80 | (code & 0x3F))};
  }
  if (code < 0x10000) {
    // For U+200B the three groups are 2, 0 and 0x0B, which gives E2 80 8B.
    return {byte(0xE0 | code >> 12), byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F))};
  }
  // For U+E0000 the groups are 3, 0x20, 0 and 0, which gives F3 A0 80 80.
  return {byte(0xF0 | code >> 18), byte(0x80 | (code >> 12 & 0x3F)),
          byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F))};
}

// Every byte of `text` as \xNN.
std::string escapedBytes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Four characters such as \xc3 and the terminating zero that snprintf adds.
    std::array<char, 5> hex{};
    // Where char is signed, a byte like 0xC3 is negative and would be widened to ffffffc3; the
    // cast keeps it at two digits.
    std::snprintf(hex.data(), hex.size(), "\\x%02x", static_cast<unsigned char>(c));
    out += hex.data();
  }
  return out;
}

TEST(SafeText, EscapesEveryDefaultIgnorableCodePoint) {
  // The ranges of the Unicode property Default_Ignorable_Code_Point: each
  // end is escaped on a UTF-8 display, so that "Ada" and "Ada" with one of
  // them after it look apart.
  const std::vector<std::pair<char32_t, char32_t>> ignorable{
      {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  for (const auto& [first, last] : ignorable) {
    // Only the two ends of a range are tried, which is where a wrong bound would show; a range of
    // one code point is tried twice.
    for (const char32_t code : {first, last}) {
      // The "x" behind the code point shows that escaping ends with its last byte and leaves the
      // following text alone.
      const std::string name = "Ada" + utf8(code) + "x";
      EXPECT_EQ(history::safeText(name, Display{true}), "Ada" + escapedBytes(utf8(code)) + "x")
          << std::hex << static_cast<std::uint32_t>(code);
    }
  }
  // Their neighbours that show as something stay as they are.
  for (const char32_t code : {0x00AEU, 0x034EU, 0x0350U, 0x061BU,  0x115EU,  0x1161U, 0x17B3U,
                              0x17B6U, 0x180AU, 0x1810U, 0x2010U,  0x2070U,  0x3163U, 0x3165U,
                              0xFE10U, 0xFFA1U, 0xFFFCU, 0x1BC9FU, 0x1D172U, 0x1D17BU}) {
    const std::string name = "Ada" + utf8(code);
    EXPECT_EQ(history::safeText(name, Display{true}), name)
        << std::hex << static_cast<std::uint32_t>(code);
  }
}

TEST(ShownName, QuotesNamesThatWouldLookAlike) {
  EXPECT_EQ(history::shownName("Ben", Display{}), "Ben");
  // A blank at the end cannot be seen on a terminal, so the quotes mark where the name stops.
  EXPECT_EQ(history::shownName("Ben ", Display{}), "\"Ben \"");
  EXPECT_EQ(history::shownName("\tBen", Display{}), "\"\\x09Ben\"");
  EXPECT_EQ(history::shownName("", Display{}), "\"\"");
  // A name that itself starts and ends with quotes would look just like the quoted form of "Ben "
  // above, so its outer quotes are escaped. Quotes inside a name, as in the next check, cannot be
  // confused in that way and stay.
  EXPECT_EQ(history::shownName("\"Ben \"", Display{}), "\"\\x22Ben \\x22\"");
  EXPECT_EQ(history::shownName("B \"x\" n", Display{}), "B \"x\" n");
}

TEST(ShownName, QuotesNamesEndingInBlanksBeyondAscii) {
  // On a UTF-8 display these would all read "Ada": a space separator or a
  // blank-looking filler at either end is escaped, and the name quoted.
  struct Case {
    std::string raw;
    const char* shown;
  };
  // Only the ends of a name matter: the no-break space inside "Ada Lovelace" is shown as it is.
  // The ends have to be judged by whole characters, because the last byte of U+00A0 is also the
  // last byte of an accented letter. Some literals are split since the "A" of "Ada" is a hex digit
  // and would join the escape before it.
  for (const Case& c : std::vector<Case>{
           {"Ada\xc2\xa0", "\"Ada\\xc2\\xa0\""},           // U+00A0 no-break space
           {"Ada\xe2\x80\x83", "\"Ada\\xe2\\x80\\x83\""},  // U+2003 em space
           {"Ada\xe3\x85\xa4", "\"Ada\\xe3\\x85\\xa4\""},  // U+3164 Hangul filler
           {"\xe3\x80\x80"
            "Ada",
            "\"\\xe3\\x80\\x80"
            "Ada\""},  // U+3000 at the start
           {"\xe1\x85\x9f"
            "Ada",
            "\"\\xe1\\x85\\x9f"
            "Ada\""},                                      // U+115F
           {"Ada\xe1\x85\xa0", "\"Ada\\xe1\\x85\\xa0\""},  // U+1160
           {"Ada\xef\xbe\xa0", "\"Ada\\xef\\xbe\\xa0\""},  // U+FFA0
           {"Ada\xe1\x9a\x80", "\"Ada\\xe1\\x9a\\x80\""},  // U+1680 Ogham space
           {"Ada\xe2\x80\xaf", "\"Ada\\xe2\\x80\\xaf\""},  // U+202F
           {"Ada\xe2\x81\x9f", "\"Ada\\xe2\\x81\\x9f\""},  // U+205F
           {"Ada \xc2\xa0", "\"Ada \\xc2\\xa0\""},         // a run of blanks
           {"\xc2\xa0\xc2\xa0"
            "Ada",
            "\"\\xc2\\xa0\\xc2\\xa0"
            "Ada\""},
           {"\xc2\xa0", "\"\\xc2\\xa0\""},                  // nothing else
           {"Ada\xc2\xa0Lovelace", "Ada\xc2\xa0Lovelace"},  // inside: shown
           {"\xe5\xb1\xb1\xe7\x94\xb0\xe3\x80\x80\xe5\xa4\xaa",
            "\xe5\xb1\xb1\xe7\x94\xb0\xe3\x80\x80\xe5\xa4\xaa"},
           {"Ad\xc3\xa0", "Ad\xc3\xa0"},  // a letter ending in the same byte
       }) {
    EXPECT_EQ(history::shownName(c.raw, Display{true}), c.shown) << c.raw;
  }
  // Without Unicode every byte past ASCII is escaped already; the quotes
  // still tell the name from "Ada".
  EXPECT_EQ(history::shownName("Ada\xc2\xa0", Display{false}), "\"Ada\\xc2\\xa0\"");
  // The accented letter is escaped for want of Unicode, but it is no blank, so no quotes are
  // added.
  EXPECT_EQ(history::shownName("Ada\xc3\xa0", Display{false}), "Ada\\xc3\\xa0");
}

TEST(FitToWidth, CutsWithAnEllipsisCountingCharacters) {
  EXPECT_EQ(history::fitToWidth("Ada", 12), "Ada");
  // The dots count towards the width: 9 letters and 3 dots make 12.
  EXPECT_EQ(history::fitToWidth("Alexandrina Victoria", 12), "Alexandri...");
  // Five two-byte letters at width 4 leave room for one letter and the dots. Counted by bytes, the
  // cut could fall inside a letter.
  EXPECT_EQ(history::fitToWidth("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4), "\xc3\xa9...");
}

// The character type of a UTF-8 locale for the life of the object.
class Utf8Characters {
 public:
  // A null locale only asks for the present setting. The answer is copied into a string because a
  // later setlocale call may overwrite the storage it points to.
  Utf8Characters() : before_(std::setlocale(LC_CTYPE, nullptr)) {
    // EXPECT and not ASSERT, since a fatal assertion returns from the function, which GoogleTest
    // does not allow in a constructor.
    EXPECT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "the C.UTF-8 locale is needed";
  }
  // Each object puts back one saved setting; a copy would put it back a second time, perhaps after
  // another change.
  Utf8Characters(const Utf8Characters&) = delete;
  Utf8Characters& operator=(const Utf8Characters&) = delete;
  Utf8Characters(Utf8Characters&&) = delete;
  Utf8Characters& operator=(Utf8Characters&&) = delete;
  ~Utf8Characters() { std::setlocale(LC_CTYPE, before_.c_str()); }

 private:
  std::string before_;
};

// Names of 8 and 3 columns: four wide characters, and "Joé" with its accent
// a combining mark.
const std::string Wide = "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e";
const std::string Combined = "Joe\xcc\x81";

TEST(FitToWidth, MeasuresTerminalColumnsInAUtf8Locale) {
  // Has to live to the end of the test, as the widths are looked up under the locale it sets.
  // Within this scope its name hides the function utf8().
  const Utf8Characters utf8;
  EXPECT_EQ(history::shownWidth(Wide), 8U);
  EXPECT_EQ(history::shownWidth(Combined), 3U);
  EXPECT_EQ(history::shownWidth("Ada"), 3U);
  EXPECT_EQ(history::fitToWidth(Wide, 8), Wide);
  // Never half a wide character: 2 + 2 + "..." fills 7 of 8 columns.
  EXPECT_EQ(history::fitToWidth(Wide, 8 - 1), "\xe5\xb1\xb1\xe7\x94\xb0...");
  // The dots leave 3 of 6 columns; a second wide character would need 4, so one column stays
  // unused.
  EXPECT_EQ(history::fitToWidth(Wide, 8 - 2), "\xe5\xb1\xb1...");
  // A combining mark stays with the letter it marks.
  EXPECT_EQ(history::fitToWidth(Combined + " Bloggs", 6), Combined + "...");
  // Two columns are left for text, so the "e" goes and its accent goes with it.
  EXPECT_EQ(history::fitToWidth(Combined + " Bloggs", 5), "Jo...");
}

TEST(FitToWidth, CutsInTheMiddleSoThatNamesAlikeInTheirStartStayApart) {
  const Utf8Characters utf8;
  const auto middle = [](std::string_view text, std::size_t columns) {
    std::string out;
    // The function appends to its target, so the helper starts from an empty string.
    history::appendFittedMiddle(out, text, columns);
    return out;
  };
  EXPECT_EQ(middle("Alexander Petrov", 16), "Alexander Petrov");
  // Of 12 columns the dots take 3; the other 9 are split 5 to the start and 4 to the end, the odd
  // one going to the start. At 11 columns the split is 4 and 4.
  EXPECT_EQ(middle("Alexander Petrov", 12), "Alexa...trov");
  EXPECT_EQ(middle("Alexander Pavlov", 12), "Alexa...vlov");
  EXPECT_EQ(middle("Alexander Petrov", 11), "Alex...trov");
  EXPECT_EQ(middle("Alexander Petrov", 3), "...");
  EXPECT_EQ(middle(Wide, 7), "\xe5\xb1\xb1...\xe9\x83\x8e");  // 2 + 3 + 2 of 7
  // Of the 3 columns left, the start gets 2 and the end 1, in which no wide character fits, so
  // nothing follows the dots.
  EXPECT_EQ(middle(Wide, 6), "\xe5\xb1\xb1...");
  // A combining mark stays with the letter it marks.
  EXPECT_EQ(middle("Bloggs " + Combined, 7), "Bl...oe\xcc\x81");
  // The end has one column, which the "e" fills; its accent takes none and so still fits.
  EXPECT_EQ(middle("Bloggs " + Combined, 6), "Bl...e\xcc\x81");
}

// The table of the model's groups at 80 columns, in ASCII unless `display`
// says otherwise.
std::string tableOf(history::Model& model, Display display = Display{false}) {
  std::FILE* file = std::tmpfile();
  history::writeTable(file, model, display, 80);
  // Writing leaves the position at the end of the table, so ftell gives its length.
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  // C requires a change of position between writing to a stream and reading from it; this also
  // brings the reading back to the start.
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

TEST(Table, PadsNamesToTheSameTerminalColumn) {
  const Utf8Characters utf8;
  history::Model model(history::KeepTests::no, false);
  for (const std::string& name : {std::string("Ada"), Combined, Wide}) {
    TestRecord record;
    record.player = name;
    record.bound = 12;
    model.add(record, {0, 0});
  }
  const std::string table = tableOf(model, Display{true});
  // The name column is 12 wide: each name is followed by blanks to it, and
  // the bound by a blank and four columns.
  for (const auto& [name, blanks] :
       std::vector<std::pair<std::string, std::size_t>>{{"Ada", 9}, {Combined, 9}, {Wide, 4}}) {
    // The columns used are 3 + 9, 3 + 9 and 8 + 4, each 12. Padding by bytes would go wrong here,
    // as the second name has 5 bytes and the third 12. The line end in front ties the match to the
    // start of a row.
    EXPECT_NE(table.find("\n" + name + std::string(blanks, ' ') + "    12 "), std::string::npos)
        << name << "\n"
        << table;
  }
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(history::csvField("Ada"), "Ada");
  EXPECT_EQ(history::csvField("A, B"), "\"A, B\"");
  // Inside a quoted field each quote is written twice, and the field is wrapped in a further pair.
  EXPECT_EQ(history::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(history::csvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(history::csvField(""), "");
}

TEST(CsvField, KeepsNamesFromBeingFormulas) {
  for (const char* formula : {"=1+1", "+1", "-1", "@SUM(A1)", "\tx", "\rx"}) {
    // An apostrophe is put before a name that starts like a formula, so it is found at position 0.
    // Only the carriage return also forces quotes around the field, which moves the apostrophe to
    // position 1.
    EXPECT_EQ(history::csvNameField(formula).find('\''), formula[0] == '\r' ? 1U : 0U) << formula;
  }
  EXPECT_EQ(history::csvNameField("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\"");
  EXPECT_EQ(history::csvNameField("Ada=1"), "Ada=1");
}

TEST(Sparkline, MapsPercentsToEightHeights) {
  const std::vector<std::int32_t> percents{0, 10, 50, 85, 100};
  // The expected marks agree with percent * 7 / 100 rounded down, as a step from 0 to 7: 10 gives
  // 0, 50 gives 3, 85 gives 5, and only 100 reaches 7. The ASCII and the block characters follow
  // the same steps.
  EXPECT_EQ(history::sparkline(percents, Display{false}), "__:+#");
  EXPECT_EQ(history::sparkline(percents, Display{true}), "▁▁▄▆█");
  EXPECT_EQ(history::sparkline({}, Display{true}), "");
}

TEST(Table, PutsEachFigureInItsColumn) {
  history::Model model(history::KeepTests::no, false);
  const auto add = [&model](const char* name, std::int32_t percent, std::int32_t score,
                            history::Timestamp end, std::uint64_t sequence) {
    TestRecord record;
    record.player = name;
    record.bound = 12;
    record.percent = percent;
    record.score = score;
    record.end = end;
    // The sequence number also serves as the start, so the tests lie in the order they are added.
    model.add(record, {static_cast<std::int64_t>(sequence), sequence});
  };
  add("Adelaide Winterbourne", 50, 7, {true, 2024, 9, 1, 20, 0, 0}, 0);
  add("Adelaide Winterbourne", 95, 1234, {true, 2024, 9, 2, 8, 0, 0}, 1);
  add("Adelaide Winterbourne", 100, -5, {true, 2024, 9, 2, 8, 3, 47}, 2);
  add("Ben ", 0, -5, {}, 3);  // no known end
  const std::string table = tableOf(model);
  // Drops everything up to the end of the heading line, the one with "player" in it, so that only
  // the rows are compared.
  const std::string rows = table.substr(table.find('\n', table.find("player")) + 1);
  EXPECT_EQ(rows,
            "Adela...urne    12     3 2024-09-02   100  81.7  1234    -5 :*#\n"
            "\"Ben \"          12     1 unknown        0   0.0    -5    -5 _\n");
}

TEST(Figures, AveragePercentInTenthsRoundsHalfUp) {
  struct Case {
    std::int64_t total;
    std::uint64_t tests;
    std::int64_t tenths;
  };
  // The total is divided into tenths and a half goes up: 305 / 4 is 762.5 tenths, so 763, and 1 /
  // 20 is half a tenth, so 1. 1999 / 20 is 99.95 and reaches 1000, that is 100.0. A group without
  // tests gives 0 instead of dividing by zero.
  for (const Case& c : std::vector<Case>{{305, 4, 763},  // 76.25
                                         {245, 3, 817},  // 81.666...
                                         {1, 20, 1},     // 0.05
                                         {1999, 20, 1000},
                                         {0, 7, 0},
                                         {300, 3, 1000},
                                         {0, 0, 0}}) {
    history::Group group;
    group.percentTotal = static_cast<double>(c.total);
    group.tests = c.tests;
    EXPECT_EQ(history::averagePercentTenths(group), c.tenths) << c.total << " / " << c.tests;
  }
  EXPECT_EQ(history::tenthsText(763), "76.3");
  EXPECT_EQ(history::tenthsText(1000), "100.0");
  EXPECT_EQ(history::tenthsText(5), "0.5");
  // Dividing -5 by 10 gives 0, which has no sign, so the minus has to be written separately.
  EXPECT_EQ(history::tenthsText(-5), "-0.5");
  EXPECT_EQ(history::tenthsText(-300), "-30.0");
}

// A record with only the figures the model tests look at; its times stay unknown, and the order
// comes from the key passed to add().
TestRecord test(const std::string& player, std::int32_t bound, std::int32_t percent,
                std::int32_t score) {
  TestRecord record;
  record.player = player;
  record.bound = bound;
  record.percent = percent;
  record.score = score;
  return record;
}

TEST(Model, GroupsByPlayerAndBound) {
  history::Model model(history::KeepTests::no, false);
  std::uint64_t sequence = 0;
  // All starts are equal here, so the sequence number alone decides which test is the latest.
  const auto add = [&](const TestRecord& record) { model.add(record, {0, sequence++}); };
  add(test("Bo", 0, 100, 2000));
  add(test("Ada", 12, 50, 40));
  add(test("Ada", 5, 100, 500));
  for (int i = 0; i < 25; ++i) {
    add(test("Ada", 12, i, 7));
  }
  add(test("ada ", 12, 90, 9));
  // groups() is called on a moved model, which gives up its contents; the model must not be used
  // afterwards.
  const auto groups = std::move(model).groups();
  ASSERT_EQ(groups.size(), 4U);
  EXPECT_EQ(groups[0].player, "Ada");
  EXPECT_EQ(groups[0].bound, 5);
  const history::Group& ada = groups[1];
  EXPECT_EQ(ada.bound, 12);
  EXPECT_EQ(ada.tests, 26U);
  EXPECT_EQ(ada.bestPercent, 50);
  // The first test of 50 percent and the 25 tests of 0 to 24, which add up to 300, make 26.
  EXPECT_DOUBLE_EQ(ada.averagePercent(), (50.0 + 300) / 26);
  EXPECT_EQ(ada.bestScore, 40);
  EXPECT_EQ(ada.lastScore, 7);
  // Only the latest 20 percents are kept, so of 0 to 24 the first five have dropped out, and so
  // has the 50 before them. The best figures still remember it.
  ASSERT_EQ(ada.recentPercents.size(), 20U);
  EXPECT_EQ(ada.recentPercents.front(), 5);
  EXPECT_EQ(ada.recentPercents.back(), 24);
  EXPECT_EQ(groups[2].player, "Bo");
  EXPECT_EQ(groups[3].player, "ada ");
}

TEST(Model, FoldsNamesAndOrdersTestsByTheirStart) {
  history::Model model(history::KeepTests::yes, true);
  // Read from two files: the second holds the older tests.
  model.add(test("Ada", 12, 90, 9), {200, 0});
  model.add(test("Ada", 12, 95, 10), {200, 1});  // same start: read order
  model.add(test(" ADA", 12, 40, 4), {100, 2});
  model.add(test("ada\t", 12, 60, 6), {150, 3});
  const auto groups = std::move(model).groups();
  ASSERT_EQ(groups.size(), 1U);
  // The group bears the name as it was first read, although the test of " ADA" started earlier.
  // Each kept test still has its own spelling, as the check of all[0] shows.
  EXPECT_EQ(groups[0].player, "Ada");
  EXPECT_EQ(groups[0].recentPercents, (std::vector<std::int32_t>{40, 60, 90, 95}));
  EXPECT_EQ(groups[0].lastScore, 10);
  ASSERT_EQ(groups[0].all.size(), 4U);
  EXPECT_EQ(groups[0].all[0].test.player, " ADA");
  EXPECT_EQ(groups[0].all[3].test.percent, 95);
}

TEST(Model, PlacesLateReadTestsAmongTheLatestTwenty) {
  history::Model model(history::KeepTests::no, false);
  std::uint64_t sequence = 0;
  const auto add = [&](std::int32_t percent, std::int64_t start) {
    model.add(test("Ada", 12, percent, percent), {start, sequence++});
  };
  for (int i = 0; i < 25; ++i) {
    add(i, 100 + 10 * i);  // starts 100 to 340; the latest twenty from 150 on
  }
  add(99, 120);  // older than all of the latest twenty: not among them
  add(77, 255);  // between the tests of 250 and 260
  add(55, 340);  // the same start as the latest: read later, so later
  const auto groups = std::move(model).groups();
  ASSERT_EQ(groups.size(), 1U);
  // The test of 77 pushes out the 5 that started at 150, and the test of 55 then pushes out the 6.
  // The 99 is missing here but still counts among the 28 tests.
  const std::vector<std::int32_t> expected{7,  8,  9,  10, 11, 12, 13, 14, 15, 77,
                                           16, 17, 18, 19, 20, 21, 22, 23, 24, 55};
  EXPECT_EQ(groups[0].recentPercents, expected);
  EXPECT_EQ(groups[0].lastScore, 55);
  EXPECT_EQ(groups[0].tests, 28U);
}

TEST(Model, PlacesTestsOfStartsFarApart) {
  // Unknown starts before the first known one come first; starts a century
  // apart, read out of order, still take their places.
  constexpr std::int64_t first = std::numeric_limits<std::int64_t>::min();
  // The first factor is 64 bits wide, since 3153600000 seconds would overflow a 32-bit int.
  constexpr std::int64_t century = std::int64_t{100} * 365 * 86400;
  history::Model model(history::KeepTests::no, false);
  std::uint64_t sequence = 0;
  const auto add = [&](std::int32_t percent, std::int64_t start) {
    model.add(test("Ada", 12, percent, percent), {start, sequence++});
  };
  // From the smallest 64-bit number to 0 is a distance that does not fit in 64 signed bits, so
  // starts must be compared and not subtracted. The two tests with this start keep their reading
  // order, 10 before 50.
  add(10, first);
  add(20, 0);
  add(30, 3 * century);
  add(40, century);
  add(50, first);
  add(60, 2 * century);
  const auto groups = std::move(model).groups();
  ASSERT_EQ(groups.size(), 1U);
  EXPECT_EQ(groups[0].recentPercents, (std::vector<std::int32_t>{10, 50, 20, 40, 60, 30}));
  EXPECT_EQ(groups[0].lastScore, 30);
}

TEST(Model, SortsNamesByTheirBytesWhateverTheirLength) {
  using namespace std::string_literals;
  // Names alike in their first bytes, longer and shorter than sixteen, one
  // with a zero byte, and an empty one; given in an order that is not the
  // sorted one.
  const std::vector<std::pair<std::string, std::int32_t>> sorted{
      {"", 5},
      {"A", 5},
      {"A\0"s, 5},
      {"Alexandrina Vict", 12},
      {"Alexandrina Victoria A", 5},
      {"Alexandrina Victoria A", 12},
      {"Alexandrina Victoria B", 5},
      {"\xc3\x89mile", 5},
  };
  history::Model model(history::KeepTests::no, false);
  std::uint64_t sequence = 0;
  for (const std::size_t i : {7, 4, 2, 6, 0, 1, 5, 3}) {
    model.add(test(sorted[i].first, sorted[i].second, 50, 5), {0, sequence++});
  }
  const auto groups = std::move(model).groups();
  ASSERT_EQ(groups.size(), sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(groups[i].player, sorted[i].first) << i;
    EXPECT_EQ(groups[i].bound, sorted[i].second) << i;
  }
}

TEST(Model, TellsNamesApartPastTheirFirstBytes) {
  // Names alike in their first sixteen bytes or more, sorted, each read
  // twice; with folding, the second time in capitals between blanks.
  const std::vector<std::string> names{"A", "Alexandrina Vict", "Alexandrina Victo",
                                       "Alexandrina Victoria A", "Alexandrina Victoria B"};
  for (const bool fold : {false, true}) {
    history::Model model(history::KeepTests::no, fold);
    std::uint64_t sequence = 0;
    for (int round = 0; round < 2; ++round) {
      for (const std::string& name : names) {
        std::string read = name;
        if (fold && round == 1) {
          // toupper is defined only for values of unsigned char and EOF, so the lambda takes its
          // argument as unsigned char.
          std::transform(read.begin(), read.end(), read.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
          read = " " + read + "\t";
        }
        model.add(test(read, 5, 50, 5), {0, sequence++});
      }
    }
    const auto groups = std::move(model).groups();
    ASSERT_EQ(groups.size(), names.size()) << fold;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Even with folding the group shows the spelling of the first round, not the capitals of the
      // second.
      EXPECT_EQ(groups[i].player, names[i]) << fold;
      EXPECT_EQ(groups[i].tests, 2U) << names[i] << fold;
    }
  }
}

TEST(Model, KeepsTensOfThousandsOfGroupsApartAndSorted) {
  history::Model model(history::KeepTests::no, false);
  constexpr int players = 20000;
  std::uint64_t sequence = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < players; ++i) {
      // Numbers in reverse, so that the sort has work to do.
      // Appended, not `"P" + std::to_string(...)`: g++ 12 at -O3 takes that
      // operator+, which inserts in front of the temporary, for an overlapping
      // copy and reports a false -Wrestrict.
      std::string name = "P";
      name += std::to_string(players - 1 - i);
      // The bound differs between the rounds, 5 and then 6, so each name makes two groups of one
      // test and none is added to twice.
      model.add(test(name, 5 + round, i % 101, i), {0, sequence++});
    }
  }
  const auto groups = std::move(model).groups();
  ASSERT_EQ(groups.size(), 2U * players);
  for (std::size_t i = 1; i < groups.size(); ++i) {
    // Strictly less, so a pair of name and bound that appeared in two groups would fail here as
    // well.
    ASSERT_TRUE(groups[i - 1].player < groups[i].player ||
                (groups[i - 1].player == groups[i].player && groups[i - 1].bound < groups[i].bound))
        << i;
  }
  EXPECT_EQ(groups[0].player, "P0");
  EXPECT_EQ(groups[0].tests, 1U);
  // P0 is added last in its round, with i at 19999, and that is its score.
  EXPECT_EQ(groups[0].bestScore, players - 1);
}

// Runs the option parser on `words` (the program's name first).
history::Request parse(std::vector<std::string> words, history::Options& options) {
  std::vector<char*> argv;
  for (std::string& word : words) {
    // The pointers lead into `words`, which is the function's own copy, so the parser gets
    // writable text as main does and the caller's list is untouched.
    argv.push_back(word.data());
  }
  // C promises that argv[argc] is null, and getopt may count on it; the count passed on leaves
  // this entry out.
  argv.push_back(nullptr);
  return history::parseOptions(static_cast<int>(words.size()), argv.data(), options);
}

TEST(Options, ReadsTheCommandLineAsGetoptDoes) {
  using history::Request;
  struct Case {
    std::vector<std::string> words;
    Request request;
    std::vector<std::string> files;
    const char* player;
  };
  // A single "-" is kept as a file, and after "--" even "--csv" is one. "--pl" is accepted as a
  // short form of --player. The range of days may be a single day but not run backwards. The files
  // of the cases that are no report are not compared.
  const std::vector<Case> cases{
      {{"h"}, Request::report, {"records.txt"}, nullptr},
      {{"h", "--player=Ada", "a.txt"}, Request::report, {"a.txt"}, "Ada"},
      {{"h", "--player", "Ada", "a", "-", "b"}, Request::report, {"a", "-", "b"}, "Ada"},
      {{"h", "--pl", "Ada"}, Request::report, {"records.txt"}, "Ada"},
      {{"h", "-p", "Ada", "--", "--csv"}, Request::report, {"--csv"}, "Ada"},
      {{"h", "-h"}, Request::help, {"records.txt"}, nullptr},
      {{"h", "--version"}, Request::version, {"records.txt"}, nullptr},
      {{"h", "--colour"}, Request::usageError, {"records.txt"}, nullptr},
      {{"h", "--player"}, Request::usageError, {"records.txt"}, nullptr},
      {{"h", "--since", "2004-02-30"}, Request::usageError, {"records.txt"}, nullptr},
      {{"h", "--until", "yesterday"}, Request::usageError, {"records.txt"}, nullptr},
      {{"h", "--bounds", "-o", "y.CSV"}, Request::usageError, {"records.txt"}, nullptr},
      {{"h", "--since=2004-03-02", "--until=2004-03-01"},
       Request::usageError,
       {"records.txt"},
       nullptr},
      {{"h", "--since=2004-03-02", "--until=2004-03-02"},
       Request::report,
       {"records.txt"},
       nullptr},
  };
  for (const Case& c : cases) {
    history::Options options;
    // Catches the messages of this one call; the capture has to start before parsing and is ended
    // by GetCapturedStderr below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(c.words, options), c.request) << c.words.back();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages.starts_with("plinkor-history: "), c.request == Request::usageError)
        << messages;
    if (c.request == Request::report) {
      EXPECT_EQ(options.files, c.files) << c.words.back();
      // Neither an absent player nor a null pointer can be compared as text, so "(none)" stands
      // for both.
      EXPECT_EQ(options.player.value_or("(none)"), c.player ? c.player : "(none)");
    }
  }
}

TEST(Options, TheOutputFileNamesTheFormUnlessOneIsAskedFor) {
  using Format = history::Options::Format;
  // The extension counts whatever its case, and a name that is nothing but ".csv" has one too. A
  // form asked for by option wins whether it comes before or after the file, and an unknown
  // extension leaves the table.
  const std::vector<std::pair<std::vector<std::string>, Format>> cases{
      {{"h", "-o", "class.html"}, Format::html},
      {{"h", "-o", "class.HTM"}, Format::html},
      {{"h", "--output=all.csv"}, Format::csv},
      {{"h", "-o", "notes.txt"}, Format::table},
      {{"h", "-o", "reports.html/summary"}, Format::table},  // a folder's name is no extension
      {{"h", "-o", ".csv"}, Format::csv},
      {{"h", "--csv", "-o", "class.html"}, Format::csv},
      {{"h", "-o", "class.html", "--csv"}, Format::csv},
      {{"h", "--html", "-o", "all.txt"}, Format::html},
      {{"h", "--csv"}, Format::csv},
  };
  for (const auto& [words, format] : cases) {
    history::Options options;
    ASSERT_EQ(parse(words, options), history::Request::report);
    EXPECT_EQ(options.format, format) << words[1] << ' ' << words.back();
  }
}

TEST(Roster, ReadsOneNamePerLine) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  // Empty lines are dropped, also those with only a carriage return, but blanks around a name are
  // kept. A byte order mark is removed only at the very start, and alone it leaves no name at all.
  const std::vector<Case> cases{
      {"Ada\nBen\n", {"Ada", "Ben"}},
      {"Ada\r\n\r\n\nBen", {"Ada", "Ben"}},
      {"\xef\xbb\xbf"
       "Ada\r\nBen\r\n",
       {"Ada", "Ben"}},  // saved with a byte order mark
      {"\xef\xbb\xbf", {}},
      {"Ada\n\xef\xbb\xbf"
       "Ben\n",
       {"Ada",
        "\xef\xbb\xbf"
        "Ben"}},  // one inside is part of a name
      {" Ada \n", {" Ada "}},
  };
  for (const Case& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(c.text.data(), 1, c.text.size(), file);
    // readRoster opens the file for itself and would not see bytes still held in this stream's
    // buffer.
    std::fflush(file);
    // The temporary file has no name to pass on, so its descriptor is named by a path. On Linux
    // this opens the file anew at its start, so no rewinding is needed as in readAll().
    const auto names = history::readRoster("/dev/fd/" + std::to_string(fileno(file)));
    std::fclose(file);
    // Must come before the names are looked at, since reading an empty optional is undefined.
    ASSERT_TRUE(names.has_value()) << c.text;
    EXPECT_EQ(*names, c.names) << c.text;
  }
}

TEST(Selection, TakesTestsStartedWithinTheDays) {
  history::Options options;
  ASSERT_EQ(parse({"h", "--since", "2004-03-02", "--until=2004-03-08"}, options),
            history::Request::report);
  const history::Selection selection{std::nullopt, false, options.sinceDay, options.untilDay};
  const auto startingOn = [](int day) {
    TestRecord record;
    // The last second of the day, so the check of day 8 shows that the whole of the last day is
    // taken in.
    record.start = {true, 2004, 3, day, 23, 59, 59};
    return record;
  };
  EXPECT_FALSE(selection.takes(startingOn(1)));
  EXPECT_TRUE(selection.takes(startingOn(2)));
  EXPECT_TRUE(selection.takes(startingOn(8)));
  EXPECT_FALSE(selection.takes(startingOn(9)));
  EXPECT_FALSE(selection.takes(TestRecord{}));  // no start to place it by
}

}  // namespace
