// Whether two readings came to the same groups, figure by figure, and the
// same counts of each file, for the tests of the model and of what reads
// into it.
#pragma once

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "history/base/timestamp.h"
#include "history/model/model.h"
#include "history/read/reading.h"

namespace same_groups {

inline auto timeFields(const history::Timestamp& t) {
  return std::tuple(t.known, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

inline auto testFields(const history::OrderedTest& t) {
  return std::tuple(t.test.player, timeFields(t.test.start), timeFields(t.test.end),
                    t.test.elapsedSeconds, t.test.bound, t.test.right, t.test.percent, t.test.grade,
                    t.test.score, t.order.when, t.order.sequence);
}

/// Expects `actual` to be `expected`, group by group, in every figure and
/// every test kept.
inline void expectSameGroups(const std::vector<history::Group>& actual,
                             const std::vector<history::Group>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const history::Group& a = actual[i];
    const history::Group& e = expected[i];
    SCOPED_TRACE(testing::Message() << "'" << e.player << "' " << e.bound);
    ASSERT_EQ(std::tie(a.key, a.player, a.bound), std::tie(e.key, e.player, e.bound));
    EXPECT_EQ(a.tests, e.tests);
    EXPECT_EQ(timeFields(a.first), timeFields(e.first));
    EXPECT_EQ(timeFields(a.last), timeFields(e.last));
    EXPECT_EQ(std::tie(a.bestPercent, a.percentTotal, a.bestScore, a.lastScore),
              std::tie(e.bestPercent, e.percentTotal, e.bestScore, e.lastScore));
    EXPECT_EQ(a.recentPercents, e.recentPercents);
    EXPECT_EQ(a.firstPercents, e.firstPercents);
    EXPECT_EQ(a.latestWhen, e.latestWhen);
    EXPECT_EQ(a.spellings, e.spellings);
    EXPECT_EQ(std::tie(a.week.days, a.week.milliseconds),
              std::tie(e.week.days, e.week.milliseconds));
    ASSERT_EQ(a.all.size(), e.all.size());
    for (std::size_t t = 0; t < a.all.size(); ++t) {
      EXPECT_EQ(testFields(a.all[t]), testFields(e.all[t])) << "test " << t;
    }
  }
}

/// Expects each file's outcome of `actual` to be `expected`'s.
inline void expectSameOutcomes(const std::vector<history::FileOutcome>& actual,
                               const std::vector<history::FileOutcome>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const history::FileOutcome& a = actual[i];
    const history::FileOutcome& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(std::tie(a.name, a.read, a.skippedLines, a.outsideWindow, a.copies, a.later),
              std::tie(e.name, e.read, e.skippedLines, e.outsideWindow, e.copies, e.later));
    EXPECT_EQ(a.copiesAlsoIn, e.copiesAlsoIn);
  }
}

}  // namespace same_groups
