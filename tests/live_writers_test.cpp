// The live view's forms: pipe lines, the full screen, the page.
#include "history/live/live_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "history/base/timestamp.h"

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

history::LessonView aView() {
  history::LessonView view;
  view.now = NineOClock + 30 * 60;
  view.atWork = 2;
  view.atWorkWithin = 15 * 60;
  view.notStarted = 1;
  view.rosterSize = 3;
  view.tests = 4;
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
  const auto lines = history::screenLines(aView(), {history::dayOf({true, 2026, 12, 15}), 3, 1},
                                          Display{}, 60, 40);
  std::vector<std::string> texts;
  for (const ScreenLine& line : lines) {
    EXPECT_LE(line.text.size(), 60U) << line.text;
    texts.push_back(line.text);
  }
  ASSERT_GE(texts.size(), 8U);
  EXPECT_EQ(texts[0], "plinkor-history live   2026-12-15 09:30:00");
  EXPECT_EQ(texts[1], "Lesson from 2026-12-15   3 files followed, 1 gone (their ...");
  EXPECT_EQ(texts[2], "At work (a test in the last 15 min): 2   Not started: 1 o...");
  EXPECT_EQ(texts[4], "Needs you now");
  EXPECT_EQ(texts[5], "  Ada               2 tests under 60% in a row: 55%, 50%");
  EXPECT_EQ(texts[6], "  Bo                no test for 18 minutes; before, one e...");
  EXPECT_EQ(texts[7], "  Not started (1): Cy");
  EXPECT_EQ(lines[5].look, ScreenLine::Look::alert);
  EXPECT_EQ(texts.back(), "q: quit");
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
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("<li class=\"need\"><b>Ada</b>: 2 tests under 60% in a row: 55%, 50%</li>"),
            std::string::npos);
  EXPECT_NE(page.find("At work (a test in the last 15 min): 2 · Not started: 1 of 3"),
            std::string::npos);
}

// The section of `lines` whose heading starts with `heading`: the heading,
// then its rows up to the next blank line.
std::vector<std::string> sectionOf(const std::vector<ScreenLine>& lines,
                                   const std::string& heading) {
  auto at = std::find_if(lines.begin(), lines.end(),
                         [&](const ScreenLine& line) { return line.text.starts_with(heading); });
  std::vector<std::string> section;
  for (; at != lines.end() && !at->text.empty() && at->text != "q: quit"; ++at) {
    section.push_back(at->text);
  }
  return section;
}

// How many rows a section says it leaves out, at the end of its last line:
// "  +9 more", or on the heading alone, "Latest tests  +10 more".
std::size_t leftOut(const std::vector<std::string>& section) {
  std::size_t more = 0;
  const std::size_t plus = section.empty() ? std::string::npos : section.back().rfind(" +");
  if (plus != std::string::npos &&
      std::sscanf(section.back().c_str() + plus, " +%zu more", &more) == 1) {
    return more;
  }
  return 0;
}

// Three who need the teacher, twelve not started, ten latest tests and
// `students` rows: a lesson under way.
history::LessonView aBusyView(std::size_t students) {
  history::LessonView view = aView();
  view.needs = {{"Ada", history::NeedKind::lowTwice, {55, 50}},
                {"Bo", history::NeedKind::lowTwice, {40, 30}},
                {"Cy", history::NeedKind::quiet, {}, 18 * 60, 4 * 60}};
  for (const char* name :
       {"Ada Lovelace", "Benedikt", "Charlotte", "Dominique", "Emmanuel", "Friederike", "Gwendolyn",
        "Henrietta", "Ignatius", "Josephine", "Konstantin", "Mo"}) {
    view.needs.push_back({name, history::NeedKind::notStarted});
  }
  view.latest.clear();
  for (std::int64_t minute = 29; minute > 19; --minute) {
    view.latest.push_back(finished("Ada", minute, 50));
  }
  view.students.clear();
  for (std::size_t i = 0; i < students; ++i) {
    view.students.push_back({"Student " + std::to_string(i), 10, 3, 50, 583, NineOClock});
  }
  return view;
}

TEST(LiveScreen, TheStudentsRowsStayAndWhatIsCutIsCounted) {
  struct Case {
    std::size_t rows;
    std::size_t students;
    std::size_t studentsShown;
    std::size_t latestShown;  // of the ten
  };
  for (const Case& c : std::vector<Case>{{24, 12, 12, 0},
                                         {24, 20, 11, 0},
                                         {30, 12, 12, 3},
                                         {40, 12, 12, 10},
                                         {12, 12, 0, 0},
                                         {14, 12, 1, 0}}) {
    const auto lines = history::screenLines(aBusyView(c.students), {}, Display{}, 80, c.rows);
    const std::string about = std::to_string(c.rows) + " rows, " + std::to_string(c.students);
    EXPECT_LE(lines.size(), c.rows) << about;
    EXPECT_EQ(lines.back().text, "q: quit") << about;
    EXPECT_EQ(sectionOf(lines, "Needs you now").size(), 5U) << about;
    const auto students = sectionOf(lines, "  student");
    const auto latest = sectionOf(lines, "Latest tests");
    const std::size_t studentRows = static_cast<std::size_t>(
        std::count_if(students.begin(), students.end(),
                      [](const std::string& row) { return row.starts_with("  Student "); }));
    EXPECT_EQ(studentRows, c.studentsShown) << about;
    EXPECT_EQ(studentRows + leftOut(students), c.students) << about;
    const std::size_t latestRows = static_cast<std::size_t>(
        std::count_if(latest.begin(), latest.end(),
                      [](const std::string& row) { return row.starts_with("  09:"); }));
    EXPECT_EQ(latestRows, c.latestShown) << about;
    if (!latest.empty()) {
      EXPECT_EQ(latestRows + leftOut(latest), 10U) << about;
    }
  }
}

TEST(LiveScreen, TheNotStartedLineIsCutBetweenNamesAndSaysHowManyMore) {
  struct Case {
    std::size_t columns;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {80, "  Not started (12): Ada Lovelace, Benedikt, Charlotte, Dominique +8 more"},
           {41, "  Not started (12): Ada Lovelace +11 more"},
           {40, "  Not started (12): +12 more"},
           {30, "  Not started (12): +12 more"},
           {200,
            "  Not started (12): Ada Lovelace, Benedikt, Charlotte, Dominique, Emmanuel, "
            "Friederike, Gwendolyn, Henrietta, Ignatius, Josephine, Konstantin, Mo"}}) {
    const auto needs = sectionOf(history::screenLines(aBusyView(1), {}, Display{}, c.columns, 40),
                                 "Needs you now");
    ASSERT_EQ(needs.size(), 5U) << c.columns;
    EXPECT_EQ(needs[4], c.line);
    EXPECT_LE(needs[4].size(), c.columns);
  }
}

TEST(LiveScreen, SaysWhoStoppedAfterOneTestAndWhomANameNotOnTheRosterMayBe) {
  history::LessonView view = aView();
  view.needs = {{"Dan", history::NeedKind::quietAfterOne, {}, 14 * 60, 4 * 60},
                {"Nia", history::NeedKind::notStarted, {}, 0, 0, {"Nya"}},
                {"Jonas Berg", history::NeedKind::notStarted, {}, 0, 0, {"Jonas Burg", "Jo Berg"}}};
  const auto needs = sectionOf(history::screenLines(view, {}, Display{}, 100, 40), "Needs you now");
  EXPECT_EQ(needs,
            (std::vector<std::string>{
                "Needs you now",
                "  Dan               one test, then none for 14 minutes; the class takes "
                "one every 4 minutes",
                "  Not started (2): Nia, Jonas Berg", "  Nia has no tests; did you mean Nya?",
                "  Jonas Berg has no tests; did you mean Jonas Burg or Jo Berg?"}));
  const std::string page = pageOf(view);
  EXPECT_NE(page.find("<li class=\"need\">Nia has no tests; did you mean Nya?</li>"),
            std::string::npos);
  EXPECT_NE(page.find("<b>Dan</b>: one test, then none for 14 minutes"), std::string::npos);
}

}  // namespace

namespace {

// A student the report finds low is marked so on the screen and the page;
// one who is not, is not, whatever their latest test; the report's other
// flags (idle here) stay off the rows.
TEST(LiveScreen, TheRowsMarkWhomTheReportFindsLow) {
  history::LessonView view = aView();
  view.students = {{"Ada", 10, 3, 50, 583, NineOClock + 29 * 60, 583, history::Low},
                   {"Bo", 10, 2, 40, 650, NineOClock + 12 * 60, 650, history::Idle}};
  std::vector<std::string> rows;
  for (const ScreenLine& line : history::screenLines(
           view, {history::dayOf({true, 2026, 12, 15}), 3, 1}, Display{}, 80, 40)) {
    if (line.text.starts_with("  Ada  ") || line.text.starts_with("  Bo  ")) {
      rows.push_back(line.text);
    }
  }
  ASSERT_EQ(rows.size(), 4U);  // each in the needs and in the rows
  EXPECT_EQ(rows[2], "  Ada                   10      3     50%   58.3  09:29  low");
  EXPECT_EQ(rows[3], "  Bo                    10      2     40%   65.0  09:12");
  const std::string page = pageOf(view);
  EXPECT_NE(page.find("<td>09:29</td><td>low</td></tr>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>09:12</td><td></td></tr>"), std::string::npos) << page;
}

}  // namespace
