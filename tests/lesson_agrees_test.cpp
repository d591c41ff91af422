// The live view's students are the report's: of the same tests, a lesson and
// the class report name each student alike, find them low alike, and give
// them the same recent percent; every test's grade is the drill's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "drill/grading.h"
#include "history/base/names.h"
#include "history/base/timestamp.h"
#include "history/class/students.h"
#include "history/kept_tests.h"
#include "history/live/lesson.h"
#include "history/model/model.h"
#include "history/read/roster.h"

namespace {

using history::TestRecord;

const std::int64_t NineOClock = history::secondsOf({true, 2026, 12, 15, 9, 0, 0});

history::Timestamp stampOf(std::int64_t seconds) {
  const history::CivilTime time = history::civilOf(seconds);
  return {true,       static_cast<int>(time.year), time.month, time.day, time.hour, time.minute,
          time.second};
}

// A test that took two minutes and ended `minute` minutes after nine. Its
// grade is left out: the view must give the drill's.
TestRecord testOf(const std::string& name, std::int64_t minute, std::int32_t percent,
                  std::int32_t bound) {
  return {.player = name,
          .start = stampOf(NineOClock + (minute - 2) * 60),
          .end = stampOf(NineOClock + minute * 60),
          .elapsedSeconds = 120,
          .problems = 20,
          .bound = bound,
          .right = percent / 5,
          .percent = percent,
          .grade = {},
          .score = percent / 5};
}

struct Pupil {
  std::vector<std::string> spellings;  // of one pupil, folded alike
  std::int32_t lowest = 0;             // percents from this to 40 above, in fives
};

// Pupils of a lesson: the first spelling of each is rarely the one most used,
// some work under 60 %, some well above it, some about it.
const std::vector<Pupil> Pupils{
    {{"Ada", "ada", "ADA"}, 30},
    {{" Bo", "Bo", "bo "}, 60},
    {{"Cy", "cy", "Cy\t"}, 45},
    {{"Di Ann", "di ann", "DI ANN"}, 55},
    {{"Eve", "EVE"}, 20},
    {{"Finn", " finn ", "Finn"}, 70},
    {{"Gus"}, 50},
    {{"Hal", "hal"}, 40},
};

// The roster spells some pupils its own way and names one who never came.
const std::vector<std::string> Roster{"ADA", "cy", "Di ann", "Ivy"};

// A lesson of `Pupils`, the same for every run: eight to twelve tests each,
// spelt at random, at random bounds, in the order they ended.
std::vector<TestRecord> lessonTests() {
  std::mt19937 random(20261215);
  std::vector<TestRecord> tests;
  for (std::int64_t minute = 2; minute < 200; ++minute) {
    const Pupil& pupil = Pupils[random() % Pupils.size()];
    const std::string& spelling = pupil.spellings[random() % pupil.spellings.size()];
    const auto percent = static_cast<std::int32_t>(pupil.lowest + 5 * (random() % 9));
    const std::int32_t bounds[] = {10, 12, 20};
    tests.push_back(testOf(spelling, minute, std::min(percent, 100), bounds[random() % 3]));
  }
  return tests;
}

// The report's students of `tests` (by name key), as --json makes them.
std::map<std::string, history::Student> reportOf(const std::vector<TestRecord>& tests, bool fold) {
  history::Model model(history::KeepTests::no, fold);
  std::uint64_t sequence = 0;
  for (const TestRecord& test : tests) {
    model.add(test, {history::secondsOf(test.start), sequence++});
  }
  model.sortGroups();
  history::ClassRequest request;
  request.roster = Roster;
  request.foldNames = fold;
  history::ClassReport report = history::buildClass(model, request);
  std::map<std::string, history::Student> students;
  for (const history::Students* part : {&report.students, &report.offRoster}) {
    for (const history::Student& student : *part) {
      if (!student.groups.empty()) {
        students.emplace(history::nameKey(student.name, fold), student);
      }
    }
  }
  return students;
}

class LessonAgreesWithReport : public testing::TestWithParam<bool> {};

TEST_P(LessonAgreesWithReport, EveryStudentIsNamedJudgedAndGradedAlike) {
  const bool fold = GetParam();  // -i, or --exact-names
  const std::vector<TestRecord> tests = lessonTests();
  history::Lesson lesson(Roster, fold);
  for (const TestRecord& test : tests) {
    lesson.add(test);
  }
  const history::LessonView view = lesson.viewAt(NineOClock + 200 * 60);
  const std::map<std::string, history::Student> report = reportOf(tests, fold);

  ASSERT_EQ(view.students.size(), report.size());
  std::size_t low = 0;
  for (const history::LessonStudent& student : view.students) {
    const auto found = report.find(history::nameKey(student.name, fold));
    ASSERT_NE(found, report.end()) << student.name;
    const history::Student& reported = found->second;
    EXPECT_EQ(student.name, reported.name);
    EXPECT_EQ(student.recentTenths, reported.recentTenths) << student.name;
    EXPECT_EQ(student.flags, reported.flags) << student.name;
    EXPECT_EQ(student.latestBound, reported.latestBound) << student.name;
    low += (student.flags & history::Low) != 0 ? 1 : 0;
  }
  // The lesson holds both kinds, or the comparison shows little.
  EXPECT_GT(low, 0U);
  EXPECT_LT(low, view.students.size());

  ASSERT_FALSE(view.latest.empty());
  for (const history::FinishedTest& test : view.latest) {
    drill::GradeText grade{};
    EXPECT_EQ(test.grade, drill::gradeLetter(test.percent, grade)) << test.name;
    const auto found = report.find(history::nameKey(test.name, fold));
    ASSERT_NE(found, report.end()) << test.name;
    EXPECT_EQ(test.name, found->second.name);
  }
  for (const history::Need& need : view.needs) {
    if (need.kind != history::NeedKind::notStarted) {
      EXPECT_TRUE(report.contains(history::nameKey(need.name, fold))) << need.name;
      EXPECT_EQ(need.name, report.at(history::nameKey(need.name, fold)).name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FoldedOrExact, LessonAgreesWithReport, testing::Bool());

// The names the table gives the students of `tests` with the CSV roster
// `roster`: the run's drill names read as their pupils, its matching applied.
std::vector<std::string> tableNames(const std::vector<TestRecord>& tests,
                                    const std::optional<history::Roster>& roster, bool fold) {
  history::Options options;
  options.foldNames = fold;
  const history::Run run(options, stdout, history::Display{}, roster);
  history::Model model(history::KeepTests::no, fold);
  std::uint64_t sequence = 0;
  for (TestRecord test : tests) {
    if (const std::string* pupil = run.aliases->pupilNameOf(test.player)) {
      test.player = *pupil;
    }
    model.add(test, {history::secondsOf(test.start), sequence++});
  }
  model.sortGroups();
  const history::ClassReport report = history::buildClass(model, run.request);
  std::vector<std::string> names;
  for (const history::Student& student : report.students) {
    names.push_back(student.name);
  }
  return names;
}

// A CSV roster's pupil, under a drill name of its column or matched by her
// first name alone, is one student of the pupil's name in the view as in
// the table; the pupil who never came is the one not started.
TEST(LessonNames, ACsvRostersPupilsAreNamedAsTheTableNamesThem) {
  struct Case {
    const char* rule;
    const char* roster;
    const char* played;  // Zoë's name in the records
  };
  const std::array<Case, 2> cases{{
      {"drill name", "Name,Drill name\nZo\u00eb S\u00e1nchez,zoe\nBen Lund,\nIvy Moss,\n", "zoe"},
      {"first name", "Name,ID\nZo\u00eb S\u00e1nchez,7\nBen Lund,8\nIvy Moss,9\n", "Zo\u00eb"},
  }};
  for (const Case& each : cases) {
    for (const bool fold : {true, false}) {
      const std::optional<history::Roster> roster = history::parseRoster(each.roster, "class.csv");
      ASSERT_TRUE(roster.has_value());
      const std::vector<TestRecord> tests{testOf(each.played, 2, 80, 10),
                                          testOf("Ben Lund", 3, 50, 10),
                                          testOf(each.played, 5, 90, 10)};
      history::Lesson lesson = history::Lesson::ofClass(*roster, fold);
      for (const TestRecord& test : tests) {
        lesson.add(test);
      }
      const history::LessonView view = lesson.viewAt(NineOClock + 6 * 60);
      std::vector<std::string> shown;
      for (const history::LessonStudent& student : view.students) {
        shown.push_back(student.name);
      }
      std::vector<std::string> table = tableNames(tests, roster, fold);
      std::erase(table, "Ivy Moss");  // on the roster, no test
      EXPECT_EQ(shown, table) << each.rule << (fold ? " folded" : " exact");
      EXPECT_EQ(shown, (std::vector<std::string>{"Ben Lund", "Zo\u00eb S\u00e1nchez"}));
      EXPECT_EQ(lesson.shownNameOf(each.played), "Zo\u00eb S\u00e1nchez") << each.rule;
      for (const history::FinishedTest& test : view.latest) {
        EXPECT_NE(test.name, each.played) << each.rule;
      }
      ASSERT_EQ(view.notStarted, std::optional<std::size_t>(1)) << each.rule;
      const auto notStarted =
          std::find_if(view.needs.begin(), view.needs.end(),
                       [](const auto& need) { return need.kind == history::NeedKind::notStarted; });
      ASSERT_NE(notStarted, view.needs.end());
      EXPECT_EQ(notStarted->name, "Ivy Moss") << each.rule;
    }
  }
}

// The shown name follows the tests: a spelling used more often later wins,
// as it does in the report, in a view looked at before and after.
TEST(LessonNames, TheShownNameMovesToTheSpellingMostTestsUse) {
  history::Lesson lesson({}, true);
  lesson.add(testOf("ada", 2, 80, 10));
  EXPECT_EQ(lesson.viewAt(NineOClock + 3 * 60).students.at(0).name, "ada");
  lesson.add(testOf("Ada", 4, 80, 10));
  lesson.add(testOf("Ada", 6, 80, 10));
  const history::LessonView view = lesson.viewAt(NineOClock + 7 * 60);
  EXPECT_EQ(view.students.at(0).name, "Ada");
  ASSERT_EQ(view.latest.size(), 3U);
  EXPECT_EQ(view.latest.at(2).name, "Ada");  // the earliest test too: one student, one name
}

}  // namespace
