// What plinkor-history knows after reading: tests grouped by player and bound.
//
// Memory: every group keeps constant-size figures (counts, bests, the last
// RecentTests percents), so the table of a file of any length needs memory in
// proportion to its groups, not its tests. The per-test list of each group
// (for the --player list and the charts of the HTML page) is kept only when
// the Model is built with KeepTests::yes: those reports print every test
// anyway, so their memory grows with what they show, as their output does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
  /// The latest RecentTests tests' percents (0 to 100), oldest first.
  std::vector<std::int32_t> recentPercents;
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

  /// Adds a test at its place in the order. Tests come in the order read:
  /// each one's sequence is larger than any before it.
  void add(const TestRecord& test, TestOrder order);

  /// The groups sorted by player (bytes), then bound; each group's list of
  /// tests sorted oldest first.
  [[nodiscard]] std::vector<Group> groups() &&;

  /// Sorts the groups as groups() does, to be read one at a time with
  /// groupCount(), playerOf() and fillGroup(): a class's table then needs
  /// no copy of them all. Groups filled so do not hold their tests.
  void sortGroups();
  [[nodiscard]] std::size_t groupCount() const { return sorted_.size(); }
  /// The player of the group at `index` in the sorted order.
  [[nodiscard]] std::string_view playerOf(std::size_t index) const;
  void fillGroup(std::size_t index, Group& group) const;

 private:
  // What a group's tests come to so far, in three cache lines: a class's
  // records hold tens of thousands of groups, and every test looks one up
  // and updates it. The first line holds all that tells the group.
  static constexpr std::size_t InlineKey = 16;
  static constexpr std::size_t CacheLine = 64;
  struct alignas(CacheLine) Tally {
    // The key's first InlineKey bytes, padded with zeros: the whole key for
    // most names, so that a test finds its group without a look elsewhere.
    // A longer key is in `name`; with folded names, `name` holds the key
    // and then the first spelling, of the same length, whatever it is.
    std::array<char, InlineKey> keyStart{};
    const char* name = nullptr;
    std::uint32_t nameLength = 0;
    std::int32_t bound = 0;
    std::uint64_t tests = 0;
    std::int64_t percentTotal = 0;
    std::uint64_t first = 0;  // packed times (see model.cpp); 0 for none
    std::uint64_t last = 0;
    std::int64_t whenBase = 0;  // the start of the first test read
    std::int32_t bestPercent = 0;
    std::int32_t bestScore = 0;
    std::int32_t lastScore = 0;
    std::uint32_t wide = 0;        // 1 + its index in wideWhens_, once it has one
    std::uint8_t recentCount = 0;  // tests in the ring below
    std::uint8_t recentHead = 0;   // where its oldest test stands
    // The latest RecentTests tests as a ring, oldest at recentHead: their
    // percents, and their starts (to place a test read out of order) as
    // seconds from whenBase; in wideWhens_ instead once one does not fit.
    std::array<std::uint8_t, RecentTests> recentPercents{};
    std::array<std::int32_t, RecentTests> recentOffsets{};
  };

  static constexpr std::size_t NoGuess = SIZE_MAX;

  // What a test adds to its group, with the group's key and its hash.
  struct Pending {
    std::string key;
    std::string spelling;    // the name as a new group keeps it
    std::uint32_t hash = 0;  // the low half of the key's hash: it places the slot, and tags it
    std::int32_t bound = 0;
    std::int32_t percent = 0;
    std::int32_t score = 0;
    std::uint64_t start = 0;  // packed times
    std::uint64_t end = 0;
    std::int64_t when = 0;
    std::size_t guess = NoGuess;  // the place its slot named when fetched, if any
  };

  struct Slot {
    std::uint32_t tag = 0;    // the group's Pending::hash
    std::uint32_t place = 0;  // the tally's place plus one; 0 for an empty slot
  };

  void prepare(Pending& pending, const TestRecord& test, TestOrder order) const;
  void settleAll();
  void settle(const Pending& pending);
  static void fetch(const Tally& tally);
  [[nodiscard]] std::size_t probe(const Pending& pending) const;
  std::size_t findOrAdd(const Pending& pending);
  void update(Tally& tally, const Pending& pending);
  bool addRecent(Tally& tally, std::int32_t percent, std::int64_t when);
  [[nodiscard]] std::int64_t recentWhen(const Tally& tally, std::size_t slot) const;
  void setRecent(Tally& tally, std::size_t slot, std::int32_t percent, std::int64_t when);
  [[nodiscard]] static std::string_view keyOf(const Tally& tally);
  [[nodiscard]] std::string_view spellingOf(const Tally& tally) const;
  void growTable();
  [[nodiscard]] std::size_t freeSlot(std::uint32_t hash) const;
  [[nodiscard]] static bool holds(const Tally& tally, const Pending& pending);
  Tally& tally(std::size_t place);
  [[nodiscard]] const Tally& tally(std::size_t place) const;
  Tally& addTally();
  const char* keepName(std::string_view key, std::string_view spelling);
  void fill(const Tally& tally, Group& group) const;

  KeepTests keep_;
  bool foldNames_;
  // The tallies, in blocks that never move (growing copies nothing): first
  // SmallBlocks of FirstBlock << k tallies, then blocks of a huge page each.
  static constexpr std::size_t FirstBlock = 64;
  static constexpr std::size_t SmallBlocks = 2;
  static constexpr std::size_t SmallTallies = FirstBlock * ((std::size_t{1} << SmallBlocks) - 1);
  static constexpr std::size_t HugeBlock = (std::size_t{2} << 20U) / sizeof(Tally);
  struct FreeBlock {
    void operator()(void* block) const;
  };
  std::unique_ptr<Slot[], FreeBlock> slots_;  // slotCount_ of them
  std::size_t slotCount_ = 0;                 // a power of two, at most half full
  std::vector<std::unique_ptr<Tally[], FreeBlock>> blocks_;
  std::vector<std::array<std::int64_t, RecentTests>> wideWhens_;  // rings of far-apart tests
  std::size_t tallyCount_ = 0;
  // The keys longer than InlineKey and, with folded names, every key and
  // spelling, end to end in blocks that never move: first
  // SmallNameBlocks growing four times over, then a huge page each.
  static constexpr std::size_t FirstNameBlock = 4096;
  static constexpr std::size_t SmallNameBlocks = 3;
  std::vector<std::unique_ptr<char[], FreeBlock>> nameBlocks_;
  char* nameFree_ = nullptr;                   // where the next name goes
  std::size_t nameRoom_ = 0;                   // bytes free there
  std::vector<std::uint32_t> sorted_;          // places, in the order of sortGroups()
  std::vector<std::vector<OrderedTest>> all_;  // each group's tests, with KeepTests::yes
  // Tests read but not yet added to their groups: they are added Batch at a
  // time, so that the memory of their groups can be fetched together (a
  // class's groups are spread over tens of megabytes).
  static constexpr std::size_t Batch = 64;
  std::array<Pending, Batch> pending_;
  std::size_t pendingCount_ = 0;
};

}  // namespace history
