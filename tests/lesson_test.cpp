// The lesson's view: at work, needs you now, the latest tests, the rows.
#include "history/live/lesson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "history/base/timestamp.h"

namespace {

using history::Lesson;
using history::NeedKind;
using history::TestRecord;

// 2026-12-15 09:00:00 as seconds of local time.
const std::int64_t NineOClock = history::secondsOf({true, 2026, 12, 15, 9, 0, 0});

// A test of `name` that ended `minutes` after nine, at `percent`.
TestRecord testOf(const std::string& name, std::int64_t minutes, std::int32_t percent,
                  std::int32_t bound = 10) {
  const history::CivilTime end = history::civilOf(NineOClock + minutes * 60);
  const history::Timestamp ended{
      true, static_cast<int>(end.year), end.month, end.day, end.hour, end.minute, end.second};
  // Built whole: g++ 12 at -O3 takes a literal assigned to a string for an
  // overlapping copy (-Wrestrict).
  return {.player = name,
          .start = ended,
          .end = ended,
          .problems = 20,
          .bound = bound,
          .right = percent / 5,
          .percent = percent,
          .grade = percent >= 60 ? "C" : "F"};
}

std::int64_t at(std::int64_t minutes) { return NineOClock + minutes * 60; }

std::vector<std::pair<std::string, NeedKind>> needsOf(const history::LessonView& view) {
  std::vector<std::pair<std::string, NeedKind>> needs;
  for (const history::Need& need : view.needs) {
    needs.emplace_back(need.name, need.kind);
  }
  return needs;
}

TEST(Lesson, TwoTestsUnderTheLineInARowNeedTheTeacher) {
  Lesson lesson({}, false);
  for (const TestRecord& test :
       {testOf("Ada", 1, 55), testOf("Ada", 3, 50),   // two in a row under 60
        testOf("Bo", 1, 55), testOf("Bo", 3, 70),     // the latest is fine
        testOf("Cy", 1, 40), testOf("Cy", 3, 60),     // 60 is not under 60
        testOf("Di", 1, 90), testOf("Di", 3, 59)}) {  // one alone
    lesson.add(test);
  }
  const history::LessonView view = lesson.viewAt(at(4));
  EXPECT_EQ(needsOf(view),
            (std::vector<std::pair<std::string, NeedKind>>{{"Ada", NeedKind::lowTwice}}));
  EXPECT_EQ(view.needs[0].lastPercents, (std::array<std::int32_t, 2>{55, 50}));
}

TEST(Lesson, QuietIsMeasuredAgainstTheStudentsOwnPace) {
  Lesson lesson({}, false);
  // Ada: a test every 2 minutes; Bo: every 8 minutes; Cy: one test, measured
  // against the class's 2 minutes, so quiet from the 10 minutes' floor on.
  for (std::int64_t minute : {0, 2, 4, 6}) {
    lesson.add(testOf("Ada", minute, 90));
  }
  for (std::int64_t minute : {0, 8}) {
    lesson.add(testOf("Bo", minute, 90));
  }
  lesson.add(testOf("Cy", 0, 90));
  struct Case {
    std::int64_t now;
    std::vector<std::pair<std::string, NeedKind>> needs;
  };
  for (const Case& c : std::vector<Case>{
           {at(15), {{"Cy", NeedKind::quietAfterOne}}},  // Ada 9 min quiet: under the 10 minimum
           {at(16), {{"Ada", NeedKind::quiet}, {"Cy", NeedKind::quietAfterOne}}},  // 5 of her gaps
           {at(31), {{"Ada", NeedKind::quiet}, {"Cy", NeedKind::quietAfterOne}}},  // Bo: 23 < 3 x 8
           {at(32),
            {{"Ada", NeedKind::quiet},
             {"Bo", NeedKind::quiet},
             {"Cy", NeedKind::quietAfterOne}}}}) {
    EXPECT_EQ(needsOf(lesson.viewAt(c.now)), c.needs) << (c.now - NineOClock) / 60;
  }
  const history::LessonView view = lesson.viewAt(at(16));
  EXPECT_EQ(view.needs[0].quietFor, 10 * 60);
  EXPECT_EQ(view.needs[0].usualGap, 2 * 60);
}

TEST(Lesson, TheRosterNamesWhoHasNotStartedLastAndShowsItsSpelling) {
  Lesson lesson({"Ada", "Bo", "Cy"}, true);
  lesson.add(testOf("ADA ", 1, 90));
  lesson.add(testOf("Dan", 1, 40));
  lesson.add(testOf("Dan", 2, 40));
  const history::LessonView view = lesson.viewAt(at(3));
  EXPECT_EQ(needsOf(view),
            (std::vector<std::pair<std::string, NeedKind>>{{"Dan", NeedKind::lowTwice},
                                                           {"Bo", NeedKind::notStarted},
                                                           {"Cy", NeedKind::notStarted}}));
  EXPECT_EQ(view.notStarted, 2U);
  EXPECT_EQ(view.rosterSize, 3U);
  ASSERT_EQ(view.students.size(), 2U);
  EXPECT_EQ(view.students[0].name, "Ada");
  EXPECT_EQ(view.students[1].name, "Dan");
  EXPECT_FALSE(Lesson({}, false).viewAt(at(0)).notStarted);
}

TEST(Lesson, AtWorkLatestTestsAndRows) {
  history::LessonRules rules;
  rules.latestShown = 3;
  Lesson lesson({}, false, rules);
  lesson.add(testOf("Bo", 30, 80, 100));
  lesson.add(testOf("Ada", 2, 100));
  lesson.add(testOf("Ada", 20, 75));  // read before an earlier one
  lesson.add(testOf("Ada", 10, 90));
  lesson.add(testOf("Cy", 1, 50));
  const history::LessonView view = lesson.viewAt(at(30));
  EXPECT_EQ(view.tests, 5U);
  EXPECT_EQ(view.atWork, 2U);  // Ada 10 minutes ago, Bo now; Cy 29 minutes ago
  ASSERT_EQ(view.latest.size(), 3U);
  EXPECT_EQ(view.latest[0].name, "Bo");
  EXPECT_EQ(view.latest[1].end, at(20));
  EXPECT_EQ(view.latest[2].end, at(10));
  const history::LessonStudent& ada = view.students[0];
  EXPECT_EQ(ada.name, "Ada");
  EXPECT_EQ(ada.tests, 3U);
  EXPECT_EQ(ada.latestPercent, 75);  // the latest by its end, not by reading
  EXPECT_EQ(ada.meanPercentTenths, 883);
  EXPECT_EQ(view.students[1].latestBound, 100);
}

// `test`, started `minutes` before it ended.
TestRecord lasting(TestRecord test, std::int64_t minutes) {
  const history::CivilTime start = history::civilOf(history::secondsOf(test.end) - minutes * 60);
  test.start = {
      true,        static_cast<int>(start.year), start.month, start.day, start.hour, start.minute,
      start.second};
  return test;
}

TEST(Lesson, OneTestAndThenNoneIsMeasuredAgainstTheClass) {
  struct Case {
    const char* what;
    std::vector<TestRecord> tests;
    std::int64_t quietMinutes;  // Cy's, when the view is looked at
    bool flagged;
    std::int64_t classGapMinutes;
  };
  // Cy's one test ends at 9:06; the others' set the class's pace.
  const std::vector<TestRecord> everyFour{testOf("Ada", 0, 90), testOf("Ada", 4, 90),
                                          testOf("Ada", 8, 90), testOf("Bo", 4, 90),
                                          testOf("Bo", 8, 90),  testOf("Cy", 6, 90)};
  const std::vector<TestRecord> everyMinute{testOf("Ada", 3, 90), testOf("Ada", 4, 90),
                                            testOf("Ada", 5, 90), testOf("Cy", 6, 90)};
  const std::vector<TestRecord> oneEach{lasting(testOf("Ada", 5, 90), 4),
                                        lasting(testOf("Bo", 6, 90), 6),
                                        lasting(testOf("Cy", 6, 90), 5)};
  const std::vector<TestRecord> aloneShort{lasting(testOf("Cy", 6, 90), 2)};
  for (const Case& c :
       std::vector<Case>{{"3 x the class's 4 minutes, less a minute", everyFour, 11, false, 4},
                         {"3 x the class's 4 minutes", everyFour, 12, true, 4},
                         {"3 x the class's minute is under the floor", everyMinute, 9, false, 1},
                         {"the 10 minutes' floor", everyMinute, 10, true, 1},
                         {"nobody has two: 3 x the median length, 5 minutes, less a minute",
                          oneEach, 14, false, 5},
                         {"nobody has two: 3 x the median length", oneEach, 15, true, 5},
                         {"alone, a short test: the floor", aloneShort, 10, true, 2}}) {
    Lesson lesson({}, false);
    for (const TestRecord& test : c.tests) {
      lesson.add(test);
    }
    const history::LessonView view = lesson.viewAt(at(6 + c.quietMinutes));
    const auto cy = std::find_if(view.needs.begin(), view.needs.end(),
                                 [](const history::Need& need) { return need.name == "Cy"; });
    ASSERT_EQ(cy != view.needs.end(), c.flagged) << c.what;
    if (c.flagged) {
      EXPECT_EQ(cy->kind, NeedKind::quietAfterOne) << c.what;
      EXPECT_EQ(cy->quietFor, c.quietMinutes * 60) << c.what;
      EXPECT_EQ(cy->usualGap, c.classGapMinutes * 60) << c.what;
    }
  }
}

TEST(Lesson, TestsThatComeInAnyOrderCountInTheOrderOfTheirEnds) {
  history::LessonRules rules;
  rules.latestShown = 3;
  Lesson lesson({}, false, rules);
  // Ada's tests from minute 40 down to 1: the percent says which minute.
  for (std::int64_t minute = 40; minute > 20; --minute) {
    lesson.add(testOf("Ada", minute, static_cast<std::int32_t>(minute)));
  }
  EXPECT_EQ(lesson.viewAt(at(41)).students.at(0).latestPercent, 40);
  for (std::int64_t minute = 20; minute > 0; --minute) {
    lesson.add(testOf("Ada", minute, static_cast<std::int32_t>(minute)));
  }
  lesson.add(testOf("Ada", 39, 99));  // ends as an earlier one does: after it
  lesson.add(testOf("Ada", 41, 30));  // the latest, under 60 after 40: low twice
  const history::LessonView view = lesson.viewAt(at(42));
  ASSERT_EQ(view.latest.size(), 3U);
  EXPECT_EQ(view.latest[0].percent, 30);
  EXPECT_EQ(view.latest[1].percent, 40);
  EXPECT_EQ(view.latest[2].end, at(39));
  const history::LessonStudent& ada = view.students.at(0);
  EXPECT_EQ(ada.tests, 42U);
  EXPECT_EQ(ada.latestPercent, 30);
  EXPECT_EQ(ada.meanPercentTenths, 226);  // (1 + ... + 40 + 99 + 30) / 42: 22.6
  ASSERT_EQ(view.needs.size(), 1U);
  EXPECT_EQ(view.needs[0].lastPercents, (std::array<std::int32_t, 2>{40, 30}));
  // Tests that end alike keep the order they came in.
  Lesson alike({}, false);
  for (const TestRecord& test :
       {testOf("Bo", 39, 55), testOf("Bo", 38, 90), testOf("Bo", 39, 50)}) {
    alike.add(test);
  }
  EXPECT_EQ(alike.viewAt(at(40)).needs.at(0).lastPercents, (std::array<std::int32_t, 2>{55, 50}));
  alike.add(testOf("Bo", 39, 45));
  EXPECT_EQ(alike.viewAt(at(40)).needs.at(0).lastPercents, (std::array<std::int32_t, 2>{50, 45}));
  EXPECT_EQ(alike.viewAt(at(40)).students.at(0).latestPercent, 45);
}

TEST(Lesson, ARosterNameWithoutTestsIsOfferedTheCloseNamesOffTheRoster) {
  struct Case {
    std::vector<std::string> roster;
    std::vector<std::string> players;
    std::vector<std::pair<std::string, std::vector<std::string>>> hints;  // of each not started
  };
  for (const Case& c :
       std::vector<Case>{{{"Nia", "Bo"}, {"Nya", "Bo"}, {{"Nia", {"Nya"}}}},
                         {{"Nia", "Nya"}, {"Nya"}, {{"Nia", {}}}},  // Nya is on the roster: no hint
                         {{"Nia"}, {"Zed", "nia "}, {}},            // folded, Nia has started
                         {{"Jonas Berg"},
                          {"Jonas Burg", "Jonsa Berg", "Jon"},
                          {{"Jonas Berg", {"Jonas Burg", "Jonsa Berg"}}}}}) {
    Lesson lesson(c.roster, true);
    for (const std::string& player : c.players) {
      lesson.add(testOf(player, 1, 90));
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> hints;
    for (const history::Need& need : lesson.viewAt(at(2)).needs) {
      if (need.kind == NeedKind::notStarted) {
        hints.emplace_back(need.name, need.didYouMean);
      }
    }
    EXPECT_EQ(hints, c.hints) << c.roster.front();
  }
}

}  // namespace
