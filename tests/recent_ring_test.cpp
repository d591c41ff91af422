#include "history/model/recent_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "history/model/first_tests.h"

namespace {

using history::RecentRing;
using history::RecentTests;

struct Added {
  std::int32_t percent;
  std::int64_t start;
};

// What the ring should hold: the latest RecentTests by start, a later-added
// test later among equal starts; and the score of the latest.
std::vector<std::int32_t> reference(const std::vector<Added>& added) {
  std::vector<std::pair<std::pair<std::int64_t, std::size_t>, std::int32_t>> ordered;
  for (std::size_t i = 0; i < added.size(); ++i) {
    ordered.push_back({{added[i].start, i}, std::clamp(added[i].percent, 0, 100)});
  }
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::int32_t> latest;
  for (std::size_t i = ordered.size() > RecentTests ? ordered.size() - RecentTests : 0;
       i < ordered.size(); ++i) {
    latest.push_back(ordered[i].second);
  }
  return latest;
}

TEST(RecentRing, KeepsTheLatestTestsInTheirOrder) {
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t century = std::int64_t{100} * 365 * 86400;
  const std::vector<std::vector<Added>> cases{
      {},
      {{50, 10}},
      {{-5, 10}, {140, 20}},                      // clamped
      {{1, 10}, {2, 5}, {3, 7}, {4, 7}, {5, 1}},  // out of order, equal starts
      {{10, least}, {20, 0}, {30, 3 * century}, {40, century}, {50, least}, {60, 2 * century}},
      {{10, 0}, {20, std::numeric_limits<std::int64_t>::max()}, {30, 5}},
  };
  std::vector<std::vector<Added>> all = cases;
  // Rings that fill and wrap, with tests read late among them, far apart or not.
  for (const std::int64_t spread : {std::int64_t{10}, century}) {
    std::vector<Added> many;
    for (int i = 0; i < 45; ++i) {
      many.push_back({i, spread * (i % 7 == 3 ? i - 30 : i)});
    }
    many.push_back({99, spread * 2});  // older than all of the latest
    many.push_back({77, spread * 40});
    all.push_back(many);
  }
  for (std::size_t c = 0; c < all.size(); ++c) {
    RecentRing ring;
    history::WideStarts wide;
    std::int32_t lastScore = 0;
    std::int64_t latest = least;
    for (std::size_t i = 0; i < all[c].size(); ++i) {
      const auto score = static_cast<std::int32_t>(1000 + i);
      ring.add(all[c][i].percent, score, all[c][i].start, wide);
      if (i == 0 || all[c][i].start >= latest) {
        latest = all[c][i].start;
        lastScore = score;
      }
    }
    std::vector<std::int32_t> percents{-1};
    ring.percents(percents);
    EXPECT_EQ(percents, reference(all[c])) << "case " << c;
    EXPECT_EQ(ring.lastScore(), lastScore) << "case " << c;
  }
}

}  // namespace

namespace {

using history::FirstTests;
using history::GrowthTests;

// The first GrowthTests by start, a later-added test later among equal
// starts; starts more than 68 years from the first added count as the
// farthest that fits, in the order added.
TEST(FirstTests, KeepsTheEarliestByStartInAnyOrderAdded) {
  constexpr std::int64_t Far = std::int64_t{1} << 40;
  struct Case {
    const char* what;
    std::vector<std::pair<std::int32_t, std::int64_t>> added;  // percent, start
    std::vector<std::int32_t> first;
  };
  const std::vector<Case> cases{
      {"in order", {{10, 1}, {20, 2}, {30, 3}}, {10, 20, 30}},
      {"late ones take their place",
       {{50, 50},
        {60, 60},
        {70, 70},
        {80, 80},
        {90, 90},
        {95, 95},
        {99, 99},
        {100, 100},
        {5, 5},
        {55, 55},
        {1, 200}},
       {5, 50, 55, 60, 70, 80, 90, 95}},
      {"equal starts keep the order added", {{1, 7}, {2, 7}, {3, 7}}, {1, 2, 3}},
      {"clamped to a byte", {{-5, 1}, {150, 2}}, {0, 100}},
      {"far from the first",
       {{40, 0},
        {41, Far},
        {42, -Far},
        {43, -Far + 1},
        {44, std::numeric_limits<std::int64_t>::min()}},
       {42, 43, 44, 40, 41}},
  };
  for (const Case& c : cases) {
    FirstTests first;
    for (const auto& [percent, start] : c.added) {
      first.add(percent, start);
    }
    std::vector<std::int32_t> kept;
    first.percents(kept);
    EXPECT_EQ(kept, c.first) << c.what;
  }
}

}  // namespace
