// What plinkor-history knows after reading: tests grouped by player and bound.
// Stage: model; includes base, read.
//
// Memory: every group keeps constant-size figures (counts, bests, the last
// RecentTests percents), so the table of a file of any length needs memory in
// proportion to its groups, not its tests. The per-test list of each group
// (for the --player list and the charts of the HTML page) is kept only when
// the Model is built with KeepTests::yes: those reports print every test
// anyway, so their memory grows with what they show, as their output does.
//
// Order: update() sees a group's tests in the order they were read, not the
// order they were taken: files are read one after another, and a file may
// hold tests out of order. Only what the RecentRing keeps (the latest
// RecentTests by their start) and the kept tests (sorted by groups()) are in
// the order taken.
//
// To add a figure to a group:
// - Order-free (a count, a sum, a least or a most: the same in any order):
//   a field in Group (what the writers see), one in Tally (what a group has
//   come to while reading), a line in Model::update() and one in
//   Model::fill(), and the field in the test
//   Model.OrderFreeFiguresDoNotDependOnWhichFileIsReadFirst. Tally fills its
//   four cache lines to the byte (see below): a new field makes it five, so change the
//   static_assert and write bench/history's figures before and after in the commit.
// - Order-dependent (the latest, a run, a change over time): not in
//   update(). Work it out in fill() from the ring (RecentRing: add what it
//   keeps of each test there) or the first tests (FirstTests), or, where
//   every test is needed, from
//   Group::all after groups() has sorted it (only with KeepTests::yes).
//   A student's figures across bounds are worked out in students.cpp
//   (addGroup), from the groups.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/base/byte_record.h"
#include "history/base/figures.h"
#include "history/base/group_index.h"
#include "history/base/names.h"
#include "history/base/stable_blocks.h"
#include "history/model/first_tests.h"
#include "history/model/name_arena.h"
#include "history/model/recent_ring.h"
#include "history/read/test_record.h"

namespace history {

/// A test and its place in the order.
struct OrderedTest {
  TestRecord test;
  TestOrder order;
};

/// Tests of the 7 days that end on a day: the week's practice.
struct WeekTally {
  std::uint8_t days = 0;           // bit i: a test started on the week's day i (0 the first)
  std::uint64_t milliseconds = 0;  // each test's time, capped at WeekTestCap
};

/// The most of a test's time the week's practice counts, in seconds: a test
/// left open over lunch counts a quarter of an hour, not the whole lunch.
constexpr std::int64_t WeekTestCap = 15 * 60;

/// One player's tests at one bound.
struct Group {
  std::string player;  // as first read (with folded names: the first spelling)
  std::string key;     // what groups go by: the name, or its folded key (from groups())
  std::int32_t bound = 0;
  std::uint64_t tests = 0;
  Timestamp first;  // the earliest known start
  Timestamp last;   // the latest known end
  std::int32_t bestPercent = 0;
  double percentTotal = 0;
  std::int32_t bestScore = 0;
  std::int32_t lastScore = 0;  // the score of the latest test
  /// The latest RecentTests tests' percents (0 to 100), oldest first.
  std::vector<std::int32_t> recentPercents;
  /// The first GrowthTests tests' percents (0 to 100), oldest first.
  std::vector<std::int32_t> firstPercents;
  /// The start of the latest test (as TestOrder::when).
  std::int64_t latestWhen = 0;
  /// With folded names, when the tests spell the player more than one way:
  /// each spelling's use (the first spelling first); else empty, and every
  /// test spells it `player`.
  std::vector<SpellingUse> spellings;
  /// The week's practice, when the model counts it (Model::countWeekTo).
  WeekTally week;
  /// Every test, oldest first; only with KeepTests::yes.
  std::vector<OrderedTest> all;

  [[nodiscard]] double averagePercent() const {
    return tests == 0 ? 0 : percentTotal / static_cast<double>(tests);
  }
};

/// A group's average percent in tenths, as every report shows it; 0 for a
/// group without tests.
inline std::int64_t averagePercentTenths(const Group& group) {
  // Percents are 0 to 100, so their total is a whole number far below 2^53.
  return group.tests == 0 ? 0
                          : meanTenths(static_cast<std::int64_t>(group.percentTotal),
                                       static_cast<std::int64_t>(group.tests));
}

/// Whether groups keep their every test (see the top of this file).
enum class KeepTests : bool { no, yes };

/// Tests gathered into groups by player and bound.
class Model {
 public:
  /// `foldNames`: names that differ only in ASCII case and surrounding blanks
  /// form one group. `hash` places the groups in the index: tests may give
  /// every key one tag with it.
  Model(KeepTests keep, bool foldNames, GroupIndex::Hash hash = GroupIndex::keyedHash)
      : keep_(keep), foldNames_(foldNames), index_(hash) {}

  /// Counts the week's practice (WeekTally) of the 7 days that end on
  /// `lastDay` (days from 1970-01-01); before any test is added.
  void countWeekTo(std::int64_t lastDay);

  /// Adds a test at its place in the order. Tests come in the order read:
  /// each one's sequence is larger than any before it.
  void add(const TestRecord& test, TestOrder order);

  /// The key that groups a player's tests, as add() works it out from the
  /// name: the name itself, or with folded names its folded key; into `key`.
  static void groupKey(std::string_view name, bool foldNames, std::string& key);

  [[nodiscard]] bool foldsNames() const { return foldNames_; }

  /// A model without tests, of this one's settings: what it keeps, whether
  /// names fold, the week it counts and its hash.
  [[nodiscard]] Model emptyLike() const;

  /// How absorb() takes a group that both models hold.
  enum class Absorbing { apart, replacing };
  /// Takes over every group of `other`, a model of the same settings: this
  /// model is then as if their tests had been added to it, in the order
  /// they were added to `other`. Apart: `other` holds none of this one's
  /// groups (its tests are of other players), else std::invalid_argument is
  /// thrown, having taken nothing. Replacing: a group of both is `other`'s,
  /// as splitOff() handed it over and tests were added to it since.
  void absorb(Model&& other, Absorbing how = Absorbing::apart);

  /// Hands every group to one of `parts` models like this one (emptyLike()),
  /// the one `partOf(key)` names: each is then as if its groups' tests had
  /// been added to it.
  [[nodiscard]] std::vector<Model> split(
      std::size_t parts, const std::function<std::size_t(std::string_view key)>& partOf) &&;
  /// Hands a copy of each group that `partOf` names a part for to that part
  /// (its spellings moved): absorb() with Absorbing::replacing takes them
  /// back. The other groups stay as they are. `partOf` is asked on
  /// `threads` threads at once.
  [[nodiscard]] std::vector<Model> splitOff(
      std::size_t parts,
      const std::function<std::optional<std::size_t>(std::string_view key)>& partOf,
      unsigned threads = 1);

  /// The groups as bytes, for a later run to go on from (model_bytes.cpp);
  /// only of a model that keeps no tests. They go in ranges of
  /// `groupsPerRange` groups, followed by a table of where each range
  /// starts, so that load() can decode the ranges apart.
  void save(ByteWriter& out, std::size_t groupsPerRange = GroupsPerRange);
  static constexpr std::size_t GroupsPerRange = 4096;
  /// Takes the groups that save() wrote into this model, which holds none
  /// and has the settings of the one saved (else the reader fails), the
  /// week counted aside: the groups keep the week tallies they were saved
  /// with. Bytes that cannot be a model's fail the reader: the model is then
  /// unusable. The ranges are decoded on up to `threads` threads.
  void load(ByteReader& in, unsigned threads = 1);

  /// Counts the week anew: every group's week tally is emptied, for the
  /// tests of the week that countWeekTo() set to be counted again with
  /// addToWeek().
  void clearWeek();
  /// Adds a test, of a group the model holds, to its group's week tally
  /// alone (a test of no group is passed over).
  void addToWeek(const TestRecord& test);

  /// The groups sorted by key (the name, or folded), then bound; each group's list of
  /// tests sorted oldest first.
  [[nodiscard]] std::vector<Group> groups() &&;

  /// Sorts the groups as groups() does, to be read one at a time with
  /// groupCount(), keyAt() and fillGroup(): a class's table then needs
  /// no copy of them all. Groups filled so do not hold their tests. On
  /// `threads` threads, the order is the same.
  void sortGroups(unsigned threads = 1);
  [[nodiscard]] std::size_t groupCount() const { return sorted_.size(); }
  /// The players of the sorted groups: how many keys they have.
  [[nodiscard]] std::size_t playerCount() const { return players_; }
  /// The key of the group at `index` in the sorted order: what tells one
  /// player's groups from another's.
  [[nodiscard]] std::string_view keyAt(std::size_t index) const;
  /// The bounds of every group, ascending, each once.
  [[nodiscard]] const std::vector<std::int32_t>& bounds() const { return bounds_; }
  void fillGroup(std::size_t index, Group& group) const;

 private:
  // What a group's tests come to so far. A class's records hold tens of
  // thousands of groups, and every test looks one up and updates it, so a
  // tally takes four whole cache lines, the first holding all that tells
  // the group:
  //
  //   line 1  keyStart 16 | name 8 | nameLength 4 | bound 4 |
  //           tests 8 | percentTotal 8 | first 8 | last 8
  //   line 2  bestPercent 4 | bestScore 4 | recent (RecentRing, 120 bytes) ...
  //   line 3  ... recent
  //   line 4  firstTests (FirstTests, 56 bytes) | weekMilliseconds 4 |
  //           weekDays 1 | mixedSpellings 1 | capitals 2
  //
  // first and last are packed times (see packed() in model.cpp):
  //
  //   bits 63-32 year + 2^31 | 26: 1, a time | 25-22 month | 21-17 day |
  //   16-12 hour | 11-6 minute | 5-0 second       (0: no time)
  //
  // so that one comparison of two numbers orders two times.
  static constexpr std::size_t InlineKey = 16;
  /// Bit i: byte i of a spelling (one of the first InlineKey) is an ASCII
  /// capital: the first InlineCapitals bytes of its capitals (capitalBytes())
  /// as one number, the first byte lowest.
  using Capitals = std::uint16_t;
  static constexpr std::size_t InlineCapitals = sizeof(Capitals);
  static_assert(8 * InlineCapitals == InlineKey);
  static constexpr std::size_t CacheLine = 64;
  struct alignas(CacheLine) Tally {
    // The key's first InlineKey bytes, padded with zeros: the whole key for
    // most names, so that a test finds its group without a look elsewhere.
    // A longer key is in `name`. With folded names the first spelling is
    // the key with its capitals (capitalBytes()) in upper case: those of
    // the first InlineKey bytes in `capitals`, the rest in `name` right
    // after a longer key's bytes.
    std::array<char, InlineKey> keyStart{};
    const char* name = nullptr;
    std::uint32_t nameLength = 0;
    std::int32_t bound = 0;
    std::uint64_t tests = 0;
    std::int64_t percentTotal = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::int32_t bestPercent = 0;
    std::int32_t bestScore = 0;
    RecentRing recent;
    FirstTests firstTests;
    std::uint32_t weekMilliseconds = 0;  // saturates: 4,772 tests of a quarter hour
    std::uint8_t weekDays = 0;
    // Some test spelt the name otherwise than the first (folded names only):
    // the spellings are counted in spellings_ from then on.
    bool mixedSpellings = false;
    Capitals capitals = 0;  // of the first spelling's first InlineKey bytes
  };
  static_assert(sizeof(Tally) == 4 * CacheLine);

  static constexpr std::uint32_t NoGuess = GroupIndex::None;

  // What a test adds to its group, with the group's key and its tag.
  struct Pending {
    std::string key;
    std::string capitals;   // with folded names, of the spelling (see capitalBytes())
    std::uint32_t tag = 0;  // see GroupIndex
    std::int32_t bound = 0;
    std::int32_t percent = 0;
    std::int32_t score = 0;
    std::uint64_t start = 0;  // packed times
    std::uint64_t end = 0;
    std::int64_t when = 0;
    std::uint32_t weekMilliseconds = 0;
    std::uint8_t weekDay = 0;       // its bit in WeekTally::days, or 0
    std::uint32_t guess = NoGuess;  // the place its tag named when fetched, if any
  };

  void prepare(Pending& pending, const TestRecord& test, TestOrder order) const;
  void saveTally(ByteWriter& out, std::uint32_t place) const;
  struct LoadedRange;
  void loadTally(ByteReader& in, std::uint32_t place, LoadedRange& range);
  void loadRange(std::string_view bytes, std::uint32_t from, LoadedRange& range);
  void takeRanges(std::vector<LoadedRange>& ranges, ByteReader& in);
  void takeSavedOrder(ByteReader& in);
  void takeGroup(Model& other, std::uint32_t from, std::uint32_t tag);
  void replaceGroup(std::uint32_t held, Model& other, std::uint32_t from);
  [[nodiscard]] static bool holdsGroupOf(const Tally& mine, const Tally& other);
  void settleAll();
  void settle(const Pending& pending);
  std::uint32_t findOrAdd(const Pending& pending);
  void update(std::uint32_t place, const Pending& pending);
  static void countInWeek(Tally& tally, const Pending& pending);
  [[nodiscard]] static Capitals inlineCapitals(std::string_view capitals);
  [[nodiscard]] static std::string_view capitalsPast(std::string_view capitals);
  [[nodiscard]] bool spelledAsFirst(const Tally& tally, const Pending& pending) const;
  void countSpelling(std::uint32_t place, const Pending& pending);
  void weekOf(Pending& pending, const TestRecord& test) const;
  void fill(std::uint32_t place, Group& group) const;
  [[nodiscard]] static std::string_view keyOf(const Tally& tally);
  [[nodiscard]] std::string_view moreCapitals(const Tally& tally) const;
  void spellingOf(const Tally& tally, std::string& out) const;
  [[nodiscard]] static bool holds(const Tally& tally, const Pending& pending);
  static void fetch(const Tally& tally);

  KeepTests keep_;
  bool foldNames_;
  GroupIndex index_;             // places in tallies_ by key and bound
  StableBlocks<Tally> tallies_;  // a group's place is its index here
  // The keys longer than InlineKey, each with folded names followed by the
  // capitals of its first spelling past InlineKey bytes.
  NameArena names_;
  WideStarts wideStarts_;                      // of the rings that need them
  std::vector<std::uint32_t> sorted_;          // places, in the order of sortGroups()
  std::size_t players_ = 0;                    // keys among them
  std::vector<std::vector<OrderedTest>> all_;  // each group's tests, with KeepTests::yes
  // The spellings of the groups whose tests spell their player more than
  // one way, by place; at most MostSpellings each (a file may hold a name
  // in every mix of cases), a spelling past them left uncounted.
  static constexpr std::size_t MostSpellings = 16;
  std::unordered_map<std::uint32_t, std::vector<SpellingUse>> spellings_;
  std::optional<std::int64_t> weekFirstDay_;
  // The week's bounds as packed times (see packed() in model.cpp): a test
  // outside them needs no day worked out.
  std::uint64_t weekFrom_ = 0;
  std::uint64_t weekUntil_ = 0;
  std::vector<std::int32_t> bounds_;  // of every group, ascending
  // Tests read but not yet added to their groups: they are added Batch at a
  // time, so that the memory of their groups can be fetched together (a
  // class's groups are spread over tens of megabytes; see model.cpp).
  static constexpr std::size_t Batch = 64;
  std::array<Pending, Batch> pending_;
  std::size_t pendingCount_ = 0;
};

}  // namespace history
