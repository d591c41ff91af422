/*
 * Checks how groups of tests, one per player and bound, are condensed into a student's figures,
 * flags and advice, and how students are then named, split over threads, set against a roster and
 * counted as a class. The helpers build groups by hand and summarize() turns them into a Student;
 * the class tests pass such students on to summarizeClass() or arrangeClass(), or let buildClass()
 * do the whole path from groups. Days are counted back from the shared constant AsOf, so a group's
 * last day decides idleness. Percent lists run from oldest to latest, and results are whole tenths
 * of a percent: 600 means 60.0.
 */
#include "history/class/students.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "history/class/student_marks.h"

namespace {

using history::Group;
using history::Student;
using history::Timestamp;

Timestamp endingOn(int month, int day, int hour = 12) {
  return {true, 2026, month, day, hour, 0, 0};
}

// Leaving tests at 0 makes the count follow the list, so a larger number stands for older tests
// whose percents were not kept. firstPercents, week, key and spellings keep their defaults; a test
// that depends on one of them sets it afterwards.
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
  // The latest five, 40 to 80, average 60.0, and the five before them average 90, so the trend is
  // 60 - 90 = -30.0. The 50 tests above are 40 at bound 10 plus 10 at bound 20: the count spans
  // the bounds although the percents do not.
  EXPECT_EQ(student.recentTenths, 600);
  EXPECT_EQ(student.trendTenths, -300);
  EXPECT_EQ(student.idleDays.value(), 4);
  EXPECT_EQ(student.flags, unsigned{history::Falling});
}

// The recent percent is the mean of up to five latest tests, and a trend needs five more before
// those. Six tests, a 10 and then five 70s, give 70.0 because the 10 has dropped out; nine tests
// still have no trend. In the 61 case the earlier five average 60.2, so the trend is -0.2, stored
// as -2.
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
  // Each pair of rows sits on either side of a limit. Two falls of 15 points come out differently
  // because the allowance for chance depends on the level: 80 to 65 stays under its 18.9, while 95
  // to 80 counts. Idle starts at exactly 14 days, and Low is judged on the unrounded side of 60,
  // so 59.8 is low.
  const std::vector<Case> cases{
      {{60}, endingOn(12, 14), history::NoFlag},  // 60 is a D, not low
      {{59}, endingOn(12, 14), history::Low},
      {{59, 60, 60, 60, 60}, endingOn(12, 14), history::Low},  // 59.8
      // A fall counts from 15 points, and from three times chance's at its level.
      {{95, 95, 95, 95, 95, 80, 80, 80, 80, 80}, endingOn(12, 14), history::Falling},  // -15
      {{95, 95, 95, 95, 95, 85, 85, 85, 85, 85}, endingOn(12, 14), history::NoFlag},   // -10
      {{80, 80, 80, 80, 80, 65, 65, 65, 65, 65}, endingOn(12, 14), history::NoFlag},   // -15 < 18.9
      {{80, 80, 80, 80, 80, 60, 60, 60, 60, 60}, endingOn(12, 14), history::Falling},  // -20 > 19.4
      {{90}, endingOn(11, 30), history::Idle},  // 14 days before
      {{50}, endingOn(11, 29, 0), history::Low | history::Idle},
      {{90}, {}, history::NoFlag},  // no known day: not taken as idle
  };
  for (const Case& c : cases) {
    const Student student = studentOf(group(10, c.percents, c.last));
    EXPECT_EQ(student.flags, c.flags) << history::flagWords(c.flags) << " at " << c.last.day;
  }
}

// A group of `tests` tests at `bound` whose first and latest percents are given.
Group grown(std::int32_t bound, std::vector<std::int32_t> first, std::vector<std::int32_t> latest,
            std::uint64_t tests, Timestamp last) {
  // The count is passed separately because the first and the latest percents are windows on the
  // same tests and may overlap: a group of ten tests can hold eight first and ten latest percents.
  // Adding up the two lists would count some tests twice.
  Group g = group(bound, std::move(latest), last, tests);
  g.firstPercents = std::move(first);
  return g;
}

// Growth sets the first tests at a bound against the latest ones there, so it sees slow changes
// that the trend misses: in the slow fall the latest twenty are all 60, which makes the trend
// zero, yet the drop from 85 flags the student as falling.
TEST(Students, GrowthComparesTheFirstAndLatestTestsOfOneBound) {
  struct Case {
    const char* what;
    std::vector<Group> groups;
    std::optional<std::int64_t> growth;
    // The bound whose tests gave the growth, which need not be the student's latest bound; 0 goes
    // with a growth that is absent.
    std::int32_t growthBound;
    bool improved;
    unsigned flags;
  };
  const std::vector<int> eight(8, 0);
  const auto at = [](std::int32_t percent, std::size_t count) {
    // The parentheses matter: with braces this would be a list of two elements, the count and the
    // percent, instead of count copies of the percent.
    return std::vector<std::int32_t>(count, percent);
  };
  // With ten tests each side gets five, so the three 90s that end the first list must not be used:
  // 90 - 50 gives 40.0. Seven tests are too few to give any growth. After the move up, the three
  // tests at bound 20 give none either, so the growth comes from bound 10, and going from 90 there
  // to 75 at bound 20 is not taken as a fall.
  const std::vector<Case> cases{
      {"a term's rise",
       {grown(10, at(50, 8), at(85, 20), 40, endingOn(12, 14))},
       350,
       10,
       true,
       history::NoFlag},
      {"a slow fall",
       {grown(10, at(85, 8), at(60, 20), 40, endingOn(12, 14))},
       -250,
       10,
       false,
       history::Falling},
      {"steady, within chance",
       {grown(10, at(75, 8), at(85, 20), 40, endingOn(12, 14))},
       100,
       10,
       false,
       history::NoFlag},
      // Ten tests: five a side; the means still may not overlap.
      {"ten tests",
       {grown(10, {50, 50, 50, 50, 50, 90, 90, 90}, {50, 50, 50, 50, 50, 90, 90, 90, 90, 90}, 10,
              endingOn(12, 14))},
       400,
       10,
       true,
       history::NoFlag},
      {"seven tests: none",
       {grown(10, at(50, 7), at(90, 7), 7, endingOn(12, 14))},
       std::nullopt,
       0,
       false,
       history::NoFlag},
      // Moved up with a few tests at 20: the growth of 10, and no fall for the move.
      {"moved up",
       {grown(10, at(50, 8), at(90, 20), 30, endingOn(12, 1)),
        grown(20, at(75, 3), at(75, 3), 3, endingOn(12, 14))},
       400,
       10,
       true,
       history::NoFlag},
  };
  for (const Case& c : cases) {
    const Student student = history::summarize(c.groups, AsOf);
    EXPECT_EQ(student.growthTenths, c.growth) << c.what;
    EXPECT_EQ(student.growthBound, c.growthBound) << c.what;
    EXPECT_EQ(student.improved, c.improved) << c.what;
    EXPECT_EQ(student.flags, c.flags) << c.what;
  }
}

// The table shows the growth but not the trend: where the trend decided
// that a student improved or is falling, the words say so with its figure.
TEST(Students, TheTablesWordsNameTheTrendWhereItDecided) {
  struct Case {
    const char* what;
    Group group;
    std::string words;
  };
  const auto at = [](std::int32_t percent, std::size_t count) {
    return std::vector<std::int32_t>(count, percent);
  };
  // Fifteen 95s and then five 50s make the trend 50 - 95 = -45.0. Compared with the 45s the
  // student began with, the latest tests are still higher, so the growth points up while the trend
  // points down; the expected words show that the fall wins.
  std::vector<std::int32_t> roseThenFell = at(95, 15);
  roseThenFell.insert(roseThenFell.end(), 5, 50);
  // Groups made by group() have no first percents and therefore no growth, which leaves the trend
  // to decide and puts its figure in the words. In the case that says plain "improved", the latest
  // twenty are all 85, so the trend is zero and the growth of 35.0 decides.
  const std::vector<Case> cases{
      {"grew over the term, fell lately", grown(10, at(45, 8), roseThenFell, 20, endingOn(12, 14)),
       "low, falling (trend -45.0)"},
      {"the growth decided", grown(10, at(50, 8), at(85, 20), 40, endingOn(12, 14)), "improved"},
      {"rose lately, no growth yet",
       group(10, {50, 50, 50, 50, 50, 85, 85, 85, 85, 85}, endingOn(12, 14)),
       "improved (trend +35.0)"},
      {"fell lately, no growth yet",
       group(10, {95, 95, 95, 95, 95, 80, 80, 80, 80, 80}, endingOn(12, 14)),
       "falling (trend -15.0)"},
      {"fell and stopped", group(10, {95, 95, 95, 95, 95, 80, 80, 80, 80, 80}, endingOn(11, 20)),
       "falling (trend -15.0), idle"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history::standingWords(studentOf(c.group)), c.words) << c.what;
  }
}

TEST(Students, BoundsAdviceSaysReadyOrTooHard) {
  struct Case {
    const char* what;
    std::vector<Group> groups;
    std::vector<std::int32_t> classBounds;
    // Three outcomes share this field: no value means not ready, 0 means ready with no higher
    // bound in the class, and another number is the bound to try next. A check for a value and a
    // check for non-zero therefore mean different things.
    std::optional<std::int32_t> readyFor;
    // The lower bound to return to, or 0 when there is no such advice.
    std::int32_t backTo;
    std::string words;
  };
  // Being ready takes four percents of 90 or more among the latest five: 100, 95, 90 and 95 do it,
  // while 100, 90 and 95 are one short. Too hard takes a low result over at least three tests at
  // the latest bound and a lower bound that went well. The advice picks the highest such bound, 20
  // with a mean of 81.7, although 10 went better at 86.
  const std::vector<Case> cases{
      {"four A's of five",
       {group(10, {100, 95, 90, 85, 95}, endingOn(12, 14))},
       {10, 20, 100},
       20,
       0,
       "ready: try 20"},
      {"three A's",
       {group(10, {100, 85, 90, 85, 95}, endingOn(12, 14))},
       {10, 20},
       std::nullopt,
       0,
       ""},
      {"no bound above",
       {group(100, {100, 100, 100, 100, 100}, endingOn(12, 14))},
       {10, 100},
       0,
       0,
       "ready"},
      {"moved up too early",
       {group(10, {90, 85, 80, 90, 85}, endingOn(12, 1)), group(20, {80, 85, 80}, endingOn(12, 2)),
        group(100, {45, 50, 40}, endingOn(12, 14))},
       {10, 20, 100},
       std::nullopt,
       20,
       "low, too hard: try 20"},
      {"two tests up there: not yet",
       {group(10, {90, 85, 80, 90, 85}, endingOn(12, 1)), group(100, {45, 50}, endingOn(12, 14))},
       {10, 100},
       std::nullopt,
       0,
       "low"},
      {"never did well below",
       {group(10, {75, 75, 75, 75, 75}, endingOn(12, 1)),
        group(100, {45, 50, 40}, endingOn(12, 14))},
       {10, 100},
       std::nullopt,
       0,
       "low"},
  };
  for (const Case& c : cases) {
    // The advice depends on which bounds the class uses, so the day alone is not enough here. The
    // empty braces keep the default rules.
    const history::Judging judging{AsOf, {}, c.classBounds};
    const Student student = history::summarize(c.groups, judging);
    EXPECT_EQ(student.readyFor, c.readyFor) << c.what;
    EXPECT_EQ(student.backTo, c.backTo) << c.what;
    EXPECT_EQ(history::standingWords(student), c.words) << c.what;
  }
}

TEST(Students, TheNameShownIsTheSpellingUsedMostThenTheLatest) {
  struct Case {
    std::vector<std::vector<history::SpellingUse>> groups;  // each group's spellings
    std::string shown;
  };
  // Uses are added up over all groups of the player before they are compared: in the second case
  // Emma has 3 + 1 = 4 against one EMMA, and wins although a single group would not show the full
  // count. In the last case tests and latest use are both equal, and "E" sorts before "e" in
  // bytes.
  const std::vector<Case> cases{
      {{{{"Emma", 3, 10}}, {{"EMMA", 5, 5}}}, "EMMA"},
      {{{{"Emma", 3, 10}, {"EMMA", 1, 20}}, {{"Emma", 1, 30}}}, "Emma"},
      {{{{"emma", 2, 40}}, {{"Emma", 2, 10}}}, "emma"},  // a tie: the latest
      {{{{"Emma", 2, 40}, {"emma", 2, 40}}}, "Emma"},    // and then by bytes
  };
  for (const Case& c : cases) {
    std::vector<Group> groups;
    for (const auto& spellings : c.groups) {
      // The size is read before the new group is added, so the bounds come out as 10, 11 and so
      // on, distinct for each group. The reference holds only until the next emplace_back, which
      // may move the vector's elements.
      Group& g = groups.emplace_back(
          group(10 + static_cast<std::int32_t>(groups.size()), {90}, endingOn(12, 14)));
      g.player = spellings.front().name;
      g.latestWhen = spellings.front().latest;
      // group() has counted one test for its single percent; the total has to be that of the
      // spellings instead.
      g.tests = 0;
      for (const auto& use : spellings) {
        g.tests += use.tests;
      }
      // A group with one spelling leaves the list empty, so its name, count and time must be taken
      // from player, tests and latestWhen. Both ways of storing a spelling are thus compared with
      // each other.
      if (spellings.size() > 1) {
        g.spellings = spellings;
      }
    }
    EXPECT_EQ(history::summarize(groups, AsOf).name, c.shown) << c.shown;
  }
}

// The names every form takes: one per player, in the order of their groups
// (which the bounds table's rows follow), as the class table shows them,
// whatever the roster's order, the selection or the order asked for.
TEST(Students, PlayerNamesAreTheTablesInTheOrderOfTheGroups) {
  std::vector<Group> groups;
  for (const auto& [key, spelling, bound] :
       std::vector<std::tuple<std::string, std::string, std::int32_t>>{
           {"ada", "ada", 10}, {"ada", "Ada", 20}, {"bo", "BO", 10}, {"cy", "cy", 5}}) {
    Group& g = groups.emplace_back(group(bound, {95}, endingOn(12, 14)));
    g.key = key;
    g.player = spelling;
  }
  groups[1].tests = 3;  // "Ada" the spelling most tests use
  struct Case {
    std::optional<std::vector<std::string>> roster;
    bool attentionOnly;
    std::vector<std::string> names;
  };
  // The roster changes the spelling but not who is named: "Nobody" has no groups and is left out,
  // and players missing from the roster keep the name they used most.
  const std::vector<Case> cases{
      {std::nullopt, false, {"Ada", "BO", "cy"}},
      {std::nullopt, true, {"Ada", "BO", "cy"}},  // none flagged: all named still
      {std::vector<std::string>{"CY", "Nobody", "ADA"}, false, {"ADA", "BO", "CY"}},
      {std::vector<std::string>{"Bo"}, true, {"Ada", "Bo", "cy"}},
  };
  for (const Case& c : cases) {
    history::ClassRequest request;
    request.asOfDay = AsOf;
    request.roster = c.roster;
    request.foldNames = true;
    request.attentionOnly = c.attentionOnly;
    request.sort = history::SortKey::recent;
    EXPECT_EQ(history::playerNames(history::GroupView(groups), request), c.names);
    // Group 2 is the only one of the player "bo", the second name in each list. Asking for one
    // player must give the same name as asking for all of them.
    EXPECT_EQ(history::playerName(std::span(groups).subspan(2, 1), request, "typed"), c.names[1]);
  }
  // Without any groups there is no spelling to choose from, so the text passed in comes back.
  EXPECT_EQ(history::playerName({}, {}, "typed"), "typed");
}

// Groups of players with 1 to 4 bounds each, in the sorted order; player p
// has 1 + p % 4 groups, its percents and days varied by p: some are low.
std::vector<Group> classOfPlayers(std::size_t players) {
  std::vector<Group> groups;
  for (std::size_t p = 0; p < players; ++p) {
    // The latest five percents average 70 - 0.4 * varied, so a student is low from varied = 26
    // (59.6) up to 36, while 25 gives exactly 60.0. The groups of one player share percents and
    // day, so these figures do not depend on which bound counts as the latest. The days run from
    // the 1st to the 13th, at most 13 days back, so nobody becomes idle.
    const auto varied = static_cast<std::int32_t>(p % 37);
    for (std::size_t b = 0; b <= p % 4; ++b) {
      Group& g = groups.emplace_back(group(static_cast<std::int32_t>(10 * (b + 1)),
                                           {40 + varied, 50, 60, 70, 80 - varied, 90 - varied},
                                           endingOn(12, 1 + static_cast<int>(p % 13))));
      // Starting at 100000 gives the numbers equal length, so that text order is number order;
      // without it "p10" would sort before "p9" and the groups would not be in sorted order.
      g.player = std::to_string(100000 + p);  // in the order of names
      g.player.insert(g.player.begin(), 'p');
    }
  }
  return groups;
}

TEST(Students, CutsFallWhereAStudentStarts) {
  struct Case {
    std::size_t players;
    std::size_t parts;
  };
  for (const Case& c : {Case{0, 4}, Case{1, 4}, Case{3, 8}, Case{500, 7}, Case{500, 1}}) {
    const std::vector<Group> groups = classOfPlayers(c.players);
    const history::GroupView view(groups);
    // The cuts are the edges of the ranges, so n ranges have n + 1 cuts. There may be fewer ranges
    // than parts: three players have 1 + 2 + 3 = 6 groups and at most three ranges, though eight
    // are asked for.
    const std::vector<std::size_t> cuts = history::studentCuts(view, c.parts);
    if (groups.empty()) {
      EXPECT_TRUE(cuts.empty());
      continue;
    }
    ASSERT_GE(cuts.size(), 2U);
    EXPECT_LE(cuts.size(), c.parts + 1);
    EXPECT_EQ(cuts.front(), 0U);
    EXPECT_EQ(cuts.back(), groups.size());
    // Only the inner cuts are compared with the group before them, since the first cut has none
    // and the last lies one past the end. Strictly rising cuts mean that no range checked here is
    // empty.
    for (std::size_t r = 1; r + 1 < cuts.size(); ++r) {
      EXPECT_LT(cuts[r - 1], cuts[r]);
      EXPECT_NE(view.keyAt(cuts[r]), view.keyAt(cuts[r] - 1)) << "cut inside a student";
    }
  }
  // Every cut asked for falls inside a student of many groups: one range.
  std::vector<Group> one(9, group(10, {80}, endingOn(12, 1)));
  EXPECT_EQ(history::studentCuts(history::GroupView(one), 4), (std::vector<std::size_t>{0, 9}));
}

TEST(Students, TheClassIsTheSameOnAnyNumberOfThreads) {
  // Enough groups for many ranges, cut between groups of one student.
  const std::vector<Group> groups = classOfPlayers(3001);
  for (const bool byAttention : {false, true}) {
    const std::vector<unsigned> threadCounts{1, 2, 3, 16};
    std::vector<history::ClassReport> reports;
    for (const unsigned threads : threadCounts) {
      history::ClassRequest request;
      request.asOfDay = AsOf;
      request.attentionOnly = byAttention;
      request.threads = threads;
      reports.push_back(history::buildClass(std::span<const Group>(groups), request));
    }
    // The class line counts the whole class even when attentionOnly shortens the list of students,
    // hence 3001 in both rounds.
    ASSERT_EQ(reports[0].line.students, 3001U);
    if (byAttention) {
      // The list must be neither empty nor complete, or the comparison below would say nothing
      // about the selection. 11 of every 37 students are low here.
      EXPECT_GT(reports[0].students.size(), 0U);
      EXPECT_LT(reports[0].students.size(), 3001U);
    } else {
      EXPECT_EQ(reports[0].students.size(), 3001U);
    }
    for (std::size_t t = 1; t < reports.size(); ++t) {
      // This has to stop the test on a mismatch, because the loop below uses one index for both
      // lists.
      ASSERT_EQ(reports[t].students.size(), reports[0].students.size());
      EXPECT_EQ(reports[t].threads, threadCounts[t]);
      EXPECT_EQ(reports[t].line.meanRecentTenths, reports[0].line.meanRecentTenths);
      for (std::size_t i = 0; i < reports[0].students.size(); ++i) {
        const Student& a = reports[0].students[i];
        const Student& b = reports[t].students[i];
        // The group range is compared as well as the figures, so a part that counted its groups
        // from its own start instead of the whole list's would be noticed. Stopping at the first
        // difference avoids thousands of messages once the lists are out of step.
        ASSERT_EQ(std::tie(b.name, b.groups.first, b.groups.last, b.tests, b.flags),
                  std::tie(a.name, a.groups.first, a.groups.last, a.tests, a.flags))
            << "student " << i << " on " << reports[t].threads << " threads";
        EXPECT_EQ(b.recentTenths, a.recentTenths);
        EXPECT_EQ(b.trendTenths, a.trendTenths);
        EXPECT_EQ(b.idleDays, a.idleDays);
      }
    }
  }
}

TEST(Students, TheWeeksPracticeAndTheGoal) {
  struct Case {
    std::vector<history::WeekTally> weeks;  // per bound
    std::int64_t days;
    std::int64_t minutes;
    bool met;  // of 3 days and 30 minutes
  };
  // A tally is a set of days, one bit each, and a time in milliseconds. Days are united over the
  // bounds, not added: 011 and 110 make 111, three days rather than four. The goal needs both
  // parts and is judged on the rounded minutes, so 29.5 minutes pass as 30, while 29 minutes and
  // 29.999 seconds stay 29.
  const std::vector<Case> cases{
      {{{0b0000111, 30 * 60'000}}, 3, 30, true},
      {{{0b0000011, 20 * 60'000}, {0b0000110, 9 * 60'000 + 30'000}},
       3,
       30,
       true},  // 29.5 rounds up
      {{{0b1000001, 29 * 60'000 + 29'999}}, 2, 29, false},
      {{}, 0, 0, false},
  };
  history::AttentionRules rules;
  rules.goal = history::WeekGoal{3, 30};
  for (const Case& c : cases) {
    std::vector<Group> groups;
    for (const history::WeekTally& week : c.weeks) {
      groups.push_back(
          group(10 + static_cast<std::int32_t>(groups.size()), {90}, endingOn(12, 14)));
      groups.back().week = week;
    }
    // A student needs at least one group, so the case without tallies gets one whose week is left
    // at its default.
    if (groups.empty()) {
      groups.push_back(group(10, {90}, endingOn(12, 1)));
    }
    const Student student = history::summarize(groups, AsOf, rules);
    EXPECT_EQ(student.weekDays, c.days);
    EXPECT_EQ(student.weekMinutes, c.minutes);
    EXPECT_EQ(student.metGoal, c.met);
  }
}

TEST(Students, IdleDaysCountToTheAsOfDayAndNeverGoBelowZero) {
  struct Case {
    Timestamp last;
    std::int64_t idle;
  };
  // Whole calendar days are counted, not hours: a test at 23:00 on the day itself is 0 days ago
  // although AsOf was taken from noon. Later days are held at 0.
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
  // The words follow a fixed order, not the order in which the flags were combined.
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
  // The absent student is counted among the six but has no recent percent, so the mean is still
  // divided by five and the grade bands add up to five.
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
  // The list is moved in, so students must not be used after this call; the report holds the
  // result in two lists.
  const history::ClassReport report = history::arrangeClass(std::move(students), request);
  std::vector<std::string> rows;
  // Roster rows come first, then those off it, and each list ends with a bar even when it is
  // empty. Two bars in a row at the end therefore mean that nobody was off the roster.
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
  // Rows come out sorted by name, not in roster order: Ben before Ada still gives Ada, Ben.
  // Without folding, "ada" is a different person from "Ada" and gets a row without tests. With
  // folding, the blank and the tab around " ADA" do not make it a new name either.
  const std::vector<Case> cases{
      {{"Ada", "Ada"}, false, {"Ada", "|", "Ben", "|"}},
      {{"Ada", "ada"}, false, {"Ada", "ada-", "|", "Ben", "|"}},
      // A student found is shown as the roster spells the name.
      {{"ada", "Ada", " ADA\t"}, true, {"ada", "|", "Ben", "|"}},
      {{"Ben", "Ada", "Ben", "Ada"}, false, {"Ada", "Ben", "|", "|"}},
      // Of a name nobody played under, the first spelling given.
      {{"Eve", "Eve", "Ada"}, false, {"Ada", "Eve-", "|", "Ben", "|"}},
      {{"eve", "Eve", "EVE"}, true, {"eve-", "|", "Ada", "Ben", "|"}},
      {{"Eve", "eve"}, false, {"Eve-", "eve-", "|", "Ada", "Ben", "|"}},
  };
  for (const Case& c : cases) {
    std::string given;
    for (const std::string& name : c.roster) {
      // Used only in the failure message, where "(-i)" marks the cases that fold names.
      given += name + (c.fold ? " (-i) " : " ");
    }
    EXPECT_EQ(rosterRows(c.roster, c.fold), c.rows) << given;
  }
}

}  // namespace
