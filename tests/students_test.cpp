#include "history/students.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using history::Group;
using history::Student;
using history::Timestamp;

Timestamp endingOn(int month, int day, int hour = 12) {
  return {true, 2026, month, day, hour, 0, 0};
}

Group group(std::int32_t bound, std::vector<std::int32_t> percents, Timestamp last,
            std::uint64_t tests = 0) {
  Group g;
  g.player = "Ada";
  g.bound = bound;
  g.tests = tests != 0 ? tests : percents.size();
  g.last = last;
  g.recentPercents = std::move(percents);
  return g;
}

// 2026-12-14 as days from 1970-01-01.
const std::int64_t AsOf = history::dayOf(endingOn(12, 14));

// The student of one group.
Student studentOf(const Group& only) { return history::summarize(std::span(&only, 1), AsOf); }

TEST(Students, RecentAndTrendComeFromTheLatestBoundAlone) {
  const std::vector<Group> groups{
      // The latest test was at bound 20; bound 10's perfect scores must not mix in.
      group(10, {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, endingOn(12, 1), 40),
      group(20, {90, 90, 90, 90, 90, 40, 50, 60, 70, 80}, endingOn(12, 10)),
  };
  const Student student = history::summarize(groups, AsOf);
  EXPECT_EQ(student.latestBound, 20);
  EXPECT_EQ(student.tests, 50U);
  EXPECT_EQ(student.last.day, 10);
  EXPECT_EQ(student.recentTenths, 600);
  EXPECT_EQ(student.trendTenths, -300);
  EXPECT_EQ(student.idleDays.value(), 4);
  EXPECT_EQ(student.flags, unsigned{history::Falling});
}

TEST(Students, FewTestsGiveARecentPercentButNoTrend) {
  struct Case {
    std::vector<std::int32_t> percents;
    std::optional<std::int64_t> recent;  // in tenths
    std::optional<std::int64_t> trend;
  };
  const std::vector<Case> cases{
      {{70}, 700, std::nullopt},
      {{70, 80, 95}, 817, std::nullopt},  // 81.67 rounded
      {{70, 80, 95, 95}, 850, std::nullopt},
      {{10, 70, 70, 70, 70, 70}, 700, std::nullopt},
      {{10, 10, 10, 10, 10, 10, 10, 10, 10}, 100, std::nullopt},
      {{0, 0, 0, 0, 0, 100, 100, 100, 100, 100}, 1000, 1000},
      {{61, 60, 60, 60, 60, 60, 60, 60, 60, 60}, 600, -2},
      // Twenty kept: only the latest ten count.
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 50, 50, 50, 50, 60, 60, 60, 60, 60}, 600, 100},
  };
  for (const Case& c : cases) {
    const Student student = studentOf(group(10, c.percents, endingOn(12, 14)));
    EXPECT_EQ(student.recentTenths, c.recent) << c.percents.size();
    EXPECT_EQ(student.trendTenths, c.trend) << c.percents.size();
  }
}

TEST(Students, FlagsFollowTheRulesAtTheirEdges) {
  struct Case {
    std::vector<std::int32_t> percents;
    Timestamp last;
    unsigned flags;
  };
  const std::vector<Case> cases{
      {{60}, endingOn(12, 14), history::NoFlag},  // 60 is a D, not low
      {{59}, endingOn(12, 14), history::Low},
      {{59, 60, 60, 60, 60}, endingOn(12, 14), history::Low},                         // 59.8
      {{80, 80, 80, 80, 80, 65, 65, 65, 65, 65}, endingOn(12, 1), history::Falling},  // -15
      {{80, 80, 80, 80, 80, 66, 66, 66, 66, 66}, endingOn(12, 1), history::NoFlag},   // -14
      {{90}, endingOn(11, 30), history::Idle},  // 14 days before
      {{50}, endingOn(11, 29, 0), history::Low | history::Idle},
      {{90}, {}, history::NoFlag},  // no known day: not taken as idle
  };
  for (const Case& c : cases) {
    const Student student = studentOf(group(10, c.percents, c.last));
    EXPECT_EQ(student.flags, c.flags) << history::flagWords(c.flags) << " at " << c.last.day;
  }
}

TEST(Students, IdleDaysCountToTheAsOfDayAndNeverGoBelowZero) {
  struct Case {
    Timestamp last;
    std::int64_t idle;
  };
  const std::vector<Case> cases{
      {endingOn(12, 13), 1},
      {endingOn(12, 14, 23), 0},
      {endingOn(12, 15, 0), 0},  // ended past midnight
      {endingOn(12, 20), 0},     // a clock that runs ahead
  };
  for (const Case& c : cases) {
    const Student student = studentOf(group(10, {90}, c.last));
    EXPECT_EQ(student.idleDays, c.idle) << "last test on 12-" << c.last.day;
  }
  // The class line still counts the student whose last test is dated later.
  history::Students students;
  students.push_back(studentOf(group(10, {90}, endingOn(12, 20))));
  EXPECT_EQ(history::summarizeClass(students).activeRecently, 1U);
}

TEST(Students, FlagWordsAndTheAbsent) {
  EXPECT_EQ(history::flagWords(history::NoFlag), "");
  EXPECT_EQ(history::flagWords(history::Idle | history::Low), "low, idle");
  const Student absent = history::absentStudent("Bo");
  EXPECT_EQ(history::flagWords(absent.flags), "no tests");
  EXPECT_FALSE(absent.recentTenths);
}

TEST(Students, TheClassLineCountsActiveStudentsAndGradeBands) {
  history::Students students;
  for (const auto& [percent, day] :
       std::vector<std::pair<std::int32_t, int>>{{95, 14}, {89, 7}, {70, 6}, {60, 1}, {59, 12}}) {
    students.push_back(studentOf(group(10, {percent}, endingOn(12, day))));
  }
  students.push_back(history::absentStudent("Cy"));
  const history::ClassLine line = history::summarizeClass(students);
  EXPECT_EQ(line.students, 6U);
  EXPECT_EQ(line.activeRecently, 2U);     // the 14th and 12th; the 7th is seven days back
  EXPECT_EQ(line.meanRecentTenths, 746);  // (95 + 89 + 70 + 60 + 59) / 5 = 74.6
  EXPECT_EQ(line.grades, (std::array<std::size_t, 5>{1, 1, 1, 1, 1}));
}

// A class of two who played, Ada and Ben, seen through `roster`: each row's
// name, with "-" after a student who took no test.
std::vector<std::string> rosterRows(const std::vector<std::string>& roster, bool fold) {
  history::Students students;
  for (const char* name : {"Ada", "Ben"}) {
    Group played = group(10, {90}, endingOn(12, 14));
    played.player = name;
    students.push_back(studentOf(played));
  }
  history::ClassRequest request;
  request.asOfDay = AsOf;
  request.roster = roster;
  request.foldNames = fold;
  const history::ClassReport report = history::arrangeClass(std::move(students), request);
  std::vector<std::string> rows;
  for (const auto* list : {&report.students, &report.offRoster}) {
    for (const Student& student : *list) {
      rows.push_back(student.name + ((student.flags & history::NoTests) != 0 ? "-" : ""));
    }
    rows.emplace_back("|");  // between the roster's rows and those off it
  }
  return rows;
}

TEST(Students, EachRosterNameIsTakenOnce) {
  struct Case {
    std::vector<std::string> roster;
    bool fold;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      {{"Ada", "Ada"}, false, {"Ada", "|", "Ben", "|"}},
      {{"Ada", "ada"}, false, {"Ada", "ada-", "|", "Ben", "|"}},
      {{"ada", "Ada", " ADA\t"}, true, {"Ada", "|", "Ben", "|"}},
      {{"Ben", "Ada", "Ben", "Ada"}, false, {"Ada", "Ben", "|", "|"}},
      // Of a name nobody played under, the first spelling given.
      {{"Eve", "Eve", "Ada"}, false, {"Ada", "Eve-", "|", "Ben", "|"}},
      {{"eve", "Eve", "EVE"}, true, {"eve-", "|", "Ada", "Ben", "|"}},
      {{"Eve", "eve"}, false, {"Eve-", "eve-", "|", "Ada", "Ben", "|"}},
  };
  for (const Case& c : cases) {
    std::string given;
    for (const std::string& name : c.roster) {
      given += name + (c.fold ? " (-i) " : " ");
    }
    EXPECT_EQ(rosterRows(c.roster, c.fold), c.rows) << given;
  }
}

}  // namespace
