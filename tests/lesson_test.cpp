// The lesson's view: at work, needs you now, the latest tests, the rows.
#include "history/lesson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/timestamp.h"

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
  // Ada: a test every 2 minutes; Bo: every 8 minutes; Cy: one test, no pace.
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
  for (const Case& c :
       std::vector<Case>{{at(15), {}},  // Ada 9 min quiet: under the 10 minimum
                         {at(16), {{"Ada", NeedKind::quiet}}},  // 10 min: 5 of her gaps
                         {at(31), {{"Ada", NeedKind::quiet}}},  // Bo 23 min: under 3 of his 8
                         {at(32), {{"Ada", NeedKind::quiet}, {"Bo", NeedKind::quiet}}}}) {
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

}  // namespace
