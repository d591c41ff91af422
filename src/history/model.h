// What plinkor-history knows after reading: tests grouped by player and bound.
//
// Memory: every group keeps constant-size figures (counts, bests, the last
// RecentTests percents), so the table of a file of any length needs memory in
// proportion to its groups, not its tests. The per-test list of each group
// (for the --player list and the charts of the HTML page) is kept only when
// the Model is built with KeepTests::yes: those reports print every test
// anyway, so their memory grows with what they show, as their output does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/records_reader.h"

namespace history {

/// How many of a group's latest tests the sparklines show.
constexpr std::size_t RecentTests = 20;

/// Where a test stands among the others: by its start time, and by the order
/// read where the start is unknown or the same. A test whose start is unknown
/// takes the time of the test read before it in the same file.
struct TestOrder {
  std::int64_t when = 0;       // seconds of the local time the entry shows
  std::uint64_t sequence = 0;  // how many tests were read before it
  friend bool operator<(const TestOrder& a, const TestOrder& b) {
    return a.when != b.when ? a.when < b.when : a.sequence < b.sequence;
  }
};

/// A test and its place in the order.
struct OrderedTest {
  TestRecord test;
  TestOrder order;
};

/// One player's tests at one bound.
struct Group {
  std::string player;  // as first read (with folded names: the first spelling)
  std::int32_t bound = 0;
  std::uint64_t tests = 0;
  Timestamp first;  // the earliest known start
  Timestamp last;   // the latest known end
  std::int32_t bestPercent = 0;
  double percentTotal = 0;
  std::int32_t bestScore = 0;
  std::int32_t lastScore = 0;  // the score of the latest test
  /// The latest RecentTests tests' percents, oldest first.
  std::vector<std::int32_t> recentPercents;
  std::vector<TestOrder> recentOrders;  // their places, beside them
  TestOrder latest;                     // the place of the latest test
  /// Every test, oldest first; only with KeepTests::yes.
  std::vector<OrderedTest> all;

  [[nodiscard]] double averagePercent() const {
    return tests == 0 ? 0 : percentTotal / static_cast<double>(tests);
  }
};

/// True when two names are one player's: the same bytes, or with `fold`, the
/// same but for ASCII case and surrounding blanks.
bool sameName(std::string_view a, std::string_view b, bool fold);

/// Whether groups keep their every test (see the top of this file).
enum class KeepTests : bool { no, yes };

/// Tests gathered into groups by player and bound.
class Model {
 public:
  /// `foldNames`: names that differ only in ASCII case and surrounding blanks
  /// form one group.
  Model(KeepTests keep, bool foldNames) : keep_(keep), foldNames_(foldNames) {}

  /// Adds a test at its place in the order.
  void add(const TestRecord& test, TestOrder order);

  /// The groups sorted by player (bytes), then bound; each group's list of
  /// tests sorted oldest first.
  [[nodiscard]] std::vector<Group> groups() &&;

 private:
  KeepTests keep_;
  bool foldNames_;
  std::unordered_map<std::string, std::size_t> index_;  // group key to place
  std::string key_;                                     // the key of the test being added
  std::vector<Group> groups_;
};

}  // namespace history
