// The live view's forms: pipe lines, the full screen, the page.
#include "history/live_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "history/timestamp.h"

namespace {

using history::Display;
using history::FinishedTest;
using history::ScreenLine;

const std::int64_t NineOClock = history::secondsOf({true, 2026, 12, 15, 9, 0, 0});

FinishedTest finished(const std::string& name, std::int64_t minutes, std::int32_t percent) {
  // The tests have 20 problems, so each right answer is worth 5 percent: 85 gives 17 right. Bound,
  // grade and score stay the same whatever the percent.
  return {name, NineOClock + minutes * 60, 10, percent / 5, 20, percent, "B", 152};
}

// A view filled by hand, so the writers are tested without the rules that pick the needs. Its
// figures hang together: now is 09:30, Bo's last test ended at 09:12, hence 18 minutes of quiet,
// and the students' 3 and 1 tests make the 4 in all.
history::LessonView aView() {
  history::LessonView view;
  view.now = NineOClock + 30 * 60;
  view.atWork = 2;
  view.notStarted = 1;
  view.rosterSize = 3;
  view.tests = 4;
  // The values go by position: the two percents belong to the low kind, so the quiet kind passes
  // empty braces to reach its two times in seconds.
  view.needs = {{"Ada", history::NeedKind::lowTwice, {55, 50}},
                {"Bo", history::NeedKind::quiet, {}, 18 * 60, 4 * 60},
                {"Cy", history::NeedKind::notStarted}};
  view.latest = {finished("Ada", 29, 50), finished("Bo", 12, 85)};
  view.students = {{"Ada", 10, 3, 50, 583, NineOClock + 29 * 60},
                   {"Bo", 100, 1, 85, 850, NineOClock + 12 * 60}};
  return view;
}

std::string pageOf(const history::LessonView& view) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  history::writeLessonPage(out, view, {history::dayOf({true, 2026, 12, 15}), 3, 1}, 5);
  // The stream must be closed before text and size are read, as only a flush or close brings them
  // up to date.
  std::fclose(out);
  std::string page(text, size);
  free(text);  // NOLINT(*-no-malloc): open_memstream's buffer
  return page;
}

TEST(LiveLines, ATestIsOneLineAsTextAndAsJson) {
  const FinishedTest test = finished("Ada \"the\" 1st", 31, 85);
  EXPECT_EQ(history::testLine(test, Display{}),
            "2026-12-15 09:31:00  Ada \"the\" 1st  bound 10  17/20  85%  B  score 152\n");
  // A name ending in a blank is shown in quotes, or the blank would go unseen. The time takes 19
  // characters and two blanks follow, so the name starts at 21; its 6 characters with quotes and
  // two more blanks make 8.
  EXPECT_EQ(history::testLine(finished("Ada ", 0, 85), Display{}).substr(21, 8), "\"Ada \"  ");
  EXPECT_EQ(history::testJsonLine(test),
            "{\"end\":\"2026-12-15T09:31:00\",\"name\":\"Ada \\\"the\\\" 1st\",\"bound\":10,"
            "\"right\":17,\"problems\":20,\"percent\":85,\"grade\":\"B\",\"score\":152}\n");
}

TEST(LiveScreen, NeedsComeFirstAndEveryLineFits) {
  // At 60 columns the second line and Bo's need are too long: they keep 57 characters and end in
  // three dots.
  const auto lines = history::screenLines(aView(), {history::dayOf({true, 2026, 12, 15}), 3, 1},
                                          Display{}, 60, 40);
  std::vector<std::string> texts;
  for (const ScreenLine& line : lines) {
    EXPECT_LE(line.text.size(), 60U) << line.text;
    texts.push_back(line.text);
  }
  // Stops the test here if lines are missing, since the checks below index up to 7.
  ASSERT_GE(texts.size(), 8U);
  EXPECT_EQ(texts[0], "plinkor-history live   2026-12-15 09:30:00");
  EXPECT_EQ(texts[1], "Lesson from 2026-12-15   3 files followed, 1 gone (their ...");
  EXPECT_EQ(texts[2], "At work: 2   Not started: 1 of 3   Tests: 4");
  EXPECT_EQ(texts[4], "Needs you now");
  EXPECT_EQ(texts[5], "  Ada               2 tests under 60% in a row: 55%, 50%");
  EXPECT_EQ(texts[6], "  Bo                no test for 18 minutes; before, one e...");
  EXPECT_EQ(texts[7], "  Not started (1): Cy");
  EXPECT_EQ(lines[5].look, ScreenLine::Look::alert);
  EXPECT_EQ(texts.back(), "q: quit");
  // Looked up by its text, so the row may move as long as it is there.
  EXPECT_NE(
      std::find(texts.begin(), texts.end(), "  09:29:00  Ada               bound     10   50%  B"),
      texts.end());
}

TEST(LiveScreen, ASmallScreenKeepsTheNeedsAndTheKeyLine) {
  for (std::size_t rows : {1, 5, 9, 12}) {
    const auto lines = history::screenLines(aView(), {}, Display{}, 80, rows);
    EXPECT_LE(lines.size(), std::max<std::size_t>(rows, 1)) << rows;
    EXPECT_EQ(lines.back().text, "q: quit");
    // From 9 rows on there is room for the eight lines up to the last need plus the key line; with
    // fewer, only the key line is certain.
    if (rows >= 9) {
      EXPECT_EQ(lines[7].text, "  Not started (1): Cy") << rows;
    }
  }
}

TEST(LessonPage, RefreshesItselfRunsNoScriptAndEscapesNames) {
  history::LessonView view = aView();
  view.latest.push_back(finished("<script>x</script>", 1, 40));
  const std::string page = pageOf(view);
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"5\">"), std::string::npos);
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'"),
            std::string::npos);
  // Searches the whole page, so it catches both a name written raw and a script of the page's own.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("<li class=\"need\"><b>Ada</b>: 2 tests under 60% in a row: 55%, 50%</li>"),
            std::string::npos);
  EXPECT_NE(page.find("Not started: 1 of 3"), std::string::npos);
}

}  // namespace
