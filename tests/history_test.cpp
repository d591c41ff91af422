#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "history/records_reader.h"
#include "history/report.h"

namespace {

using history::Display;
using history::TestRecord;

const std::string Header = "-------- plinkor.exe freeware from quillfen.example.org---------\n";

const std::string End = "Tue Mar 02 14:07:55 2004\n";
const std::string Start = "Tue Mar 02 14:06:20 2004\n";

// A whole entry as plinkor writes it.
std::string entry(const std::string& name, const std::string& end = End,
                  const std::string& start = Start, const std::string& elapsed = "95",
                  const std::string& range = "[-12,12]",
                  const std::string& results = "17 right out of 20, grade 85% / B") {
  return Header + "Test results for " + name + ":\n" + "Ending time:    " + end +
         "Starting time:  " + start + "Elapsed time:   " + elapsed + " seconds.\n" +
         "20 problems, add/subtract whole numbers\n" + "Addend range " + range + "\n" +
         "Results: " + results + "\n" + "Time/performance rating: 15\n";
}

struct ReadOutcome {
  std::vector<TestRecord> tests;
  std::uint64_t skipped = 0;
};

ReadOutcome readAll(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  history::RecordsReader reader(file);
  ReadOutcome outcome;
  TestRecord test;
  while (reader.next(test)) {
    outcome.tests.push_back(test);
  }
  outcome.skipped = reader.skippedLines();
  EXPECT_FALSE(reader.failed());
  std::fclose(file);
  return outcome;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return out;
}

std::string firstLines(const std::string& text, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) {
    at = text.find('\n', at) + 1;
  }
  return text.substr(0, at);
}

TEST(RecordsReader, ReadsWholeEntriesAndCountsEverythingElse) {
  const std::string ada = entry("Ada");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> players;
    std::uint64_t skipped;
  };
  const std::vector<Case> cases{
      {"empty file", "", {}, 0},
      {"one entry", ada, {"Ada"}, 0},
      {"CR LF line ends", withCrLf(ada + entry("Bo")), {"Ada", "Bo"}, 0},
      {"no line end at the very end", ada.substr(0, ada.size() - 1), {"Ada"}, 0},
      {"text around entries", "edited\n" + ada + "\nmore\n" + ada, {"Ada", "Ada"}, 3},
      {"entry cut short, then a whole one", firstLines(entry("Cut"), 5) + ada, {"Ada"}, 5},
      {"cut after its header", Header + ada, {"Ada"}, 1},
      {"header continuing a last line", "tail" + ada, {}, 9},
      {"range that is not symmetric", entry("X", End, Start, "95", "[-12,13]"), {}, 9},
      {"count that is not the problems'",
       entry("X", End, Start, "95", "[-12,12]", "17 right out of 21, grade 85% / B"),
       {},
       9},
      {"unknown grade",
       entry("X", End, Start, "95", "[-12,12]", "17 right out of 20, grade 85% / Q"),
       {},
       9},
      {"month that does not exist", entry("X", "Tue Maz 02 14:07:55 2004\n"), {}, 9},
      {"line far too long", std::string(5000, '-') + "\n" + ada, {"Ada"}, 1},
      {"a zero byte in a line", std::string("Test\0x\n", 7) + ada, {"Ada"}, 1},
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

TEST(RecordsReader, ReadsTheValuesOfAnEntry) {
  const ReadOutcome outcome = readAll(entry("A: b %s 100%"));
  ASSERT_EQ(outcome.tests.size(), 1U);
  const TestRecord& test = outcome.tests[0];
  EXPECT_EQ(test.player, "A: b %s 100%");
  EXPECT_EQ(history::isoText(test.start), "2004-03-02 14:06:20");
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
  const std::string bothUnknown =
      Header +
      "Test results for Ann:\nEnding time:    (null)Starting time:  (null)Elapsed time:   "
      "0 seconds.\n20 problems, add/subtract whole numbers\nAddend range [0,0]\n"
      "Results: 20 right out of 20, grade 100% / A+\nTime/performance rating: 2000\n";
  const std::string endUnknown =
      Header +
      "Test results for Ben:\nEnding time:    (null)Starting time:  Thu Jan 01 00:00:05 "
      "1970\nElapsed time:   -3 seconds.\n20 problems, add/subtract whole numbers\n"
      "Addend range [-1,1]\nResults: 0 right out of 20, grade 0% / F\n"
      "Time/performance rating: 0\n";
  const ReadOutcome outcome = readAll(bothUnknown + endUnknown);
  ASSERT_EQ(outcome.tests.size(), 2U);
  EXPECT_EQ(outcome.skipped, 0U);
  EXPECT_FALSE(outcome.tests[0].start.known);
  EXPECT_FALSE(outcome.tests[0].end.known);
  EXPECT_EQ(history::isoText(outcome.tests[0].end), "");
  EXPECT_FALSE(outcome.tests[1].end.known);
  EXPECT_EQ(history::isoText(outcome.tests[1].start), "1970-01-01 00:00:05");
  EXPECT_EQ(outcome.tests[1].elapsedSeconds, -3);
}

TEST(RecordsReader, ReadsElapsedTimesInEveryForm) {
  for (const auto& [text, seconds] : std::vector<std::pair<std::string, double>>{
           {"0", 0}, {"-3", -3}, {"1e+06", 1e6}, {"1.23457e+06", 1234570}}) {
    const ReadOutcome outcome = readAll(entry("E", End, Start, text));
    ASSERT_EQ(outcome.tests.size(), 1U) << text;
    EXPECT_EQ(outcome.tests[0].elapsedSeconds, seconds) << text;
  }
  EXPECT_TRUE(readAll(entry("E", End, Start, "95 or so")).tests.empty());
}

TEST(SafeText, EscapesWhatATerminalWouldNotShowAsText) {
  const Display ascii{false};
  const Display unicode{true};
  EXPECT_EQ(history::safeText("Ada %s 100%", ascii), "Ada %s 100%");
  EXPECT_EQ(history::safeText("a\\b", ascii), "a\\\\b");
  EXPECT_EQ(history::safeText(std::string("t\tn\n\x1b[31m\x7f\0", 11), ascii),
            "t\\x09n\\x0a\\x1b[31m\\x7f\\x00");
  EXPECT_EQ(history::safeText("Bo\xc3\xa9", ascii), "Bo\\xc3\\xa9");
  EXPECT_EQ(history::safeText("Bo\xc3\xa9", unicode), "Bo\xc3\xa9");
  EXPECT_EQ(history::safeText("\xe9t\xc3", unicode), "\\xe9t\\xc3");         // not UTF-8
  EXPECT_EQ(history::safeText("\xc2\x9b", unicode), "\\xc2\\x9b");           // C1 control
  EXPECT_EQ(history::safeText("\xe0\x80\xaf", unicode), "\\xe0\\x80\\xaf");  // overlong
  EXPECT_EQ(history::safeText("\xed\xa0\x80", unicode), "\\xed\\xa0\\x80");  // surrogate
}

TEST(Sparkline, MapsPercentsToEightHeights) {
  const std::vector<std::int32_t> percents{0, 10, 50, 85, 100};
  EXPECT_EQ(history::sparkline(percents, Display{false}), "__:+#");
  EXPECT_EQ(history::sparkline(percents, Display{true}), "▁▁▄▆█");
  EXPECT_EQ(history::sparkline({}, Display{true}), "");
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(history::csvField("Ada"), "Ada");
  EXPECT_EQ(history::csvField("A, B"), "\"A, B\"");
  EXPECT_EQ(history::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(history::csvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(history::csvField(""), "");
}

TEST(Summaries, GathersEachPlayersTestsInOrder) {
  history::Summaries summaries;
  const auto test = [](const std::string& player, std::int32_t percent, std::int32_t score) {
    TestRecord record;
    record.player = player;
    record.percent = percent;
    record.score = score;
    return record;
  };
  summaries.add(test("Ada", 50, 40));
  summaries.add(test("Bo", 100, 2000));
  for (int i = 0; i < 25; ++i) {
    summaries.add(test("Ada", i, 7));
  }
  const auto& players = summaries.players();
  ASSERT_EQ(players.size(), 2U);
  EXPECT_EQ(players[0].player, "Ada");
  EXPECT_EQ(players[0].tests, 26U);
  EXPECT_EQ(players[0].bestPercent, 50);
  EXPECT_DOUBLE_EQ(players[0].percentTotal / 26, (50.0 + 300) / 26);
  EXPECT_EQ(players[0].bestScore, 40);
  EXPECT_EQ(players[0].lastScore, 7);
  ASSERT_EQ(players[0].recentPercents.size(), 20U);
  EXPECT_EQ(players[0].recentPercents.front(), 5);
  EXPECT_EQ(players[0].recentPercents.back(), 24);
  EXPECT_EQ(players[1].tests, 1U);
}

}  // namespace
