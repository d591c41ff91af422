#include "history/model.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <span>
#include <utility>

namespace history {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A name without surrounding blanks.
std::string_view trimmed(std::string_view name) {
  while (!name.empty() && isBlank(name.front())) {
    name.remove_prefix(1);
  }
  while (!name.empty() && isBlank(name.back())) {
    name.remove_suffix(1);
  }
  return name;
}

// Appends the name as a group key: with folding, trimmed and in ASCII lower
// case.
void appendNameKey(std::string& key, std::string_view name, bool fold) {
  if (!fold) {
    key.append(name);
    return;
  }
  for (const char c : trimmed(name)) {
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

std::string nameKey(std::string_view name, bool fold) {
  std::string key;
  appendNameKey(key, name, fold);
  return key;
}

// A known time as one number that orders times as the calendar does: the
// year in the high half, then month, day, hour, minute and second, under a
// bit that tells it from 0, "no time". Unpacked for the report.
std::uint64_t packed(const Timestamp& time) {
  if (!time.known) {
    return 0;
  }
  constexpr std::int64_t yearOffset = std::int64_t{1} << 31U;  // years before 0 too
  const auto year = static_cast<std::uint64_t>(std::int64_t{time.year} + yearOffset);
  const auto field = [](int value) { return static_cast<std::uint64_t>(value); };
  return year << 32U | std::uint64_t{1} << 26U | field(time.month) << 22U | field(time.day) << 17U |
         field(time.hour) << 12U | field(time.minute) << 6U | field(time.second);
}

Timestamp unpacked(std::uint64_t time) {
  if (time == 0) {
    return {};
  }
  constexpr std::int64_t yearOffset = std::int64_t{1} << 31U;
  const auto field = [time](unsigned shift, std::uint64_t mask) {
    return static_cast<int>(time >> shift & mask);
  };
  return {true,
          static_cast<int>(static_cast<std::int64_t>(time >> 32U) - yearOffset),
          field(22, 0xF),
          field(17, 0x1F),
          field(12, 0x1F),
          field(6, 0x3F),
          field(0, 0x3F)};
}

std::uint64_t hashOf(std::int32_t bound, std::string_view key) {
  constexpr std::uint64_t golden = 0x9E3779B97F4A7C15U;
  return std::hash<std::string_view>{}(key) ^ (static_cast<std::uint32_t>(bound) * golden);
}

constexpr std::size_t HugePage = std::size_t{2} << 20U;

// Room for `count` values of T, freed with std::free; each is made where it
// is first needed, so memory is touched as it fills. Blocks of megabytes
// are asked for in whole huge pages where the system has them: a page fault
// then maps 2 MiB, not 4 KiB.
template <typename T>
T* allocateBlock(std::size_t count, std::size_t hugeFrom = HugePage) {
  const std::size_t bytes = count * sizeof(T);
  const bool huge = bytes >= hugeFrom;
  const std::size_t alignment = huge ? HugePage : std::max(alignof(T), alignof(std::max_align_t));
  const std::size_t whole = (bytes + alignment - 1) / alignment * alignment;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): aligned blocks, freed by Model's deleter
  auto* block = static_cast<T*>(std::aligned_alloc(alignment, whole));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  if (huge) {
    madvise(block, whole, MADV_HUGEPAGE);  // a hint: without it, plain pages
  }
#endif
  return block;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b, bool fold) {
  return fold ? nameKey(a, true) == nameKey(b, true) : a == b;
}

std::string_view Model::keyOf(const Tally& tally) {
  return {tally.nameLength <= InlineKey ? tally.keyStart.data() : tally.name, tally.nameLength};
}

std::string_view Model::spellingOf(const Tally& tally) const {
  return foldNames_ ? std::string_view(tally.name + tally.nameLength, tally.nameLength)
                    : keyOf(tally);
}

// Small block k holds FirstBlock << k tallies, so place p is in block
// log2(p / FirstBlock + 1); huge blocks follow.
Model::Tally& Model::tally(std::size_t place) {
  return const_cast<Tally&>(std::as_const(*this).tally(place));  // NOLINT: the same lookup
}

const Model::Tally& Model::tally(std::size_t place) const {
  if (place < SmallTallies) {
    const std::size_t block = std::bit_width(place / FirstBlock + 1) - 1;
    return blocks_[block][place - FirstBlock * ((std::size_t{1} << block) - 1)];
  }
  const std::size_t inHuge = place - SmallTallies;
  return blocks_[SmallBlocks + inHuge / HugeBlock][inHuge % HugeBlock];
}

Model::Tally& Model::addTally() {
  const bool small = blocks_.size() < SmallBlocks;
  const std::size_t capacity = small ? FirstBlock * ((std::size_t{1} << blocks_.size()) - 1)
                                     : SmallTallies + (blocks_.size() - SmallBlocks) * HugeBlock;
  if (tallyCount_ == capacity) {
    blocks_.emplace_back(small ? allocateBlock<Tally>(FirstBlock << blocks_.size())
                               : allocateBlock<Tally>(HugeBlock, HugePage / 2));
  }
  return *new (&tally(tallyCount_++)) Tally{};
}

const char* Model::keepName(std::string_view key, std::string_view spelling) {
  const std::size_t bytes = key.size() + spelling.size();
  if (nameFree_ == nullptr || bytes > nameRoom_) {
    const std::size_t count = nameBlocks_.size();
    const std::size_t size =
        std::max(count < SmallNameBlocks ? FirstNameBlock << (2 * count) : HugePage, bytes);
    nameBlocks_.emplace_back(allocateBlock<char>(size, HugePage / 2));
    nameFree_ = nameBlocks_.back().get();
    nameRoom_ = size;
  }
  char* name = nameFree_;
  std::memcpy(name, key.data(), key.size());
  std::memcpy(name + key.size(), spelling.data(), spelling.size());
  nameFree_ += bytes;
  nameRoom_ -= bytes;
  return name;
}

// Grows the table, to twice its size or more. A slot's tag is the hash that
// places it, so the groups are placed anew without looking at them.
void Model::growTable() {
  const std::unique_ptr<Slot[], FreeBlock> old = std::move(slots_);  // NOLINT(*-avoid-c-arrays)
  const std::size_t oldCount = slotCount_;
  slotCount_ = std::max<std::size_t>(64, slotCount_ * 2);
  // A table of a quarter megabyte or more goes on huge pages (one page
  // fault, not one per 512 slots, and fewer page walks for the tests), and
  // then fills them: the room is there anyway, and the table grows less.
  constexpr std::size_t hugeFrom = std::size_t{1} << 18U;
  if (slotCount_ * sizeof(Slot) >= hugeFrom) {
    slotCount_ = std::max(slotCount_, HugePage / sizeof(Slot));
  }
  slots_.reset(allocateBlock<Slot>(slotCount_, hugeFrom));
  std::uninitialized_value_construct_n(slots_.get(), slotCount_);
  for (std::size_t at = 0; at < oldCount; ++at) {
    if (old[at].place != 0) {
      slots_[freeSlot(old[at].tag)] = old[at];
    }
  }
}

// The first empty slot from where `hash` places a group.
std::size_t Model::freeSlot(std::uint32_t hash) const {
  const std::size_t mask = slotCount_ - 1;
  std::size_t at = hash & mask;
  while (slots_[at].place != 0) {
    at = (at + 1) & mask;
  }
  return at;
}

void Model::FreeBlock::operator()(void* block) const {
  // From allocateBlock; a Tally needs no destructor.
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc)
}

void Model::prepare(Pending& pending, const TestRecord& test, TestOrder order) const {
  pending.key.clear();
  appendNameKey(pending.key, test.player, foldNames_);
  pending.spelling.assign(foldNames_ ? trimmed(test.player) : std::string_view{});
  pending.hash = static_cast<std::uint32_t>(hashOf(test.bound, pending.key));
  pending.bound = test.bound;
  pending.percent = test.percent;
  pending.score = test.score;
  pending.start = packed(test.start);
  pending.end = packed(test.end);
  pending.when = order.when;
}

void Model::add(const TestRecord& test, TestOrder order) {
  if (keep_ == KeepTests::yes) {
    // These reports keep every test anyway: no waiting.
    Pending& now = pending_[0];
    prepare(now, test, order);
    const std::size_t place = findOrAdd(now);
    update(tally(place), now);
    all_[place].push_back({test, order});
    return;
  }
  prepare(pending_[pendingCount_++], test, order);
  if (pendingCount_ == Batch) {
    settleAll();
  }
}

// Adds the tests waiting to their groups. The memory their groups need is
// fetched first, in sweeps over them all: in a short loop the fetches of
// many tests are under way at once, where one test at a time would wait for
// each in turn.
void Model::settleAll() {
  const std::span<Pending> waiting(pending_.data(), pendingCount_);
  if (slotCount_ != 0) {
    for (const Pending& pending : waiting) {
      __builtin_prefetch(&slots_[pending.hash & (slotCount_ - 1)]);
    }
  }
  for (Pending& pending : waiting) {
    pending.guess = probe(pending);
    if (pending.guess != NoGuess) {
      fetch(tally(pending.guess));
    }
  }
  for (const Pending& pending : waiting) {
    if (pending.guess != NoGuess && tally(pending.guess).nameLength > InlineKey) {
      __builtin_prefetch(tally(pending.guess).name);
    }
  }
  for (const Pending& pending : waiting) {
    settle(pending);
  }
  pendingCount_ = 0;
}

// Starts fetching every cache line of a tally.
void Model::fetch(const Tally& tally) {
  const auto* bytes = reinterpret_cast<const char*>(&tally);  // NOLINT: its bytes, to fetch
  static_assert(alignof(Tally) == CacheLine && sizeof(Tally) % CacheLine == 0);
  for (std::size_t line = 0; line < sizeof(Tally); line += CacheLine) {
    __builtin_prefetch(bytes + line);
  }
}

void Model::settle(const Pending& pending) {
  // The place guessed while fetching, when it holds the test's group.
  std::size_t place = pending.guess;
  if (place == NoGuess || !holds(tally(place), pending)) {
    place = findOrAdd(pending);
  }
  update(tally(place), pending);
}

// The tally that the slots name for the pending test's hash, if any; only
// a guess for prefetching, since its name is not compared.
std::size_t Model::probe(const Pending& pending) const {
  if (slotCount_ == 0) {
    return NoGuess;
  }
  const std::uint32_t tag = pending.hash;
  const std::size_t mask = slotCount_ - 1;
  for (std::size_t at = pending.hash & mask; slots_[at].place != 0; at = (at + 1) & mask) {
    if (slots_[at].tag == tag) {
      return slots_[at].place - 1;
    }
  }
  return NoGuess;
}

bool Model::holds(const Tally& tally, const Pending& pending) {
  return tally.bound == pending.bound && keyOf(tally) == pending.key;
}

// The group of a bound and a name, found through an open-addressing table.
std::size_t Model::findOrAdd(const Pending& pending) {
  const std::uint32_t tag = pending.hash;
  const std::size_t mask = slotCount_ - 1;
  for (std::size_t at = pending.hash & mask; slotCount_ != 0 && slots_[at].place != 0;
       at = (at + 1) & mask) {
    const std::size_t place = slots_[at].place - 1;
    if (slots_[at].tag == tag && holds(tally(place), pending)) {
      return place;
    }
  }
  const std::size_t place = tallyCount_;
  Tally& added = addTally();
  const std::size_t inlined = std::min(pending.key.size(), InlineKey);
  std::memcpy(added.keyStart.data(), pending.key.data(), inlined);
  if (pending.key.size() > InlineKey || foldNames_) {
    added.name = keepName(pending.key, pending.spelling);  // the spelling with folded names
  }
  added.nameLength = static_cast<std::uint32_t>(pending.key.size());
  added.bound = pending.bound;
  if (keep_ == KeepTests::yes) {
    all_.emplace_back();
  }
  if (2 * tallyCount_ > slotCount_) {
    growTable();
  }
  slots_[freeSlot(pending.hash)] = {tag, static_cast<std::uint32_t>(place + 1)};
  return place;
}

void Model::update(Tally& tally, const Pending& pending) {
  if (tally.tests == 0) {
    tally.bestPercent = pending.percent;
    tally.bestScore = pending.score;
    tally.whenBase = pending.when;
  }
  ++tally.tests;
  if (pending.start != 0 && (tally.first == 0 || pending.start < tally.first)) {
    tally.first = pending.start;
  }
  tally.last = std::max(tally.last, pending.end);
  tally.bestPercent = std::max(tally.bestPercent, pending.percent);
  tally.percentTotal += pending.percent;
  tally.bestScore = std::max(tally.bestScore, pending.score);
  if (addRecent(tally, pending.percent, pending.when)) {
    tally.lastScore = pending.score;
  }
}

std::int64_t Model::recentWhen(const Tally& tally, std::size_t slot) const {
  return tally.wide != 0 ? wideWhens_[tally.wide - 1][slot]
                         : tally.whenBase + tally.recentOffsets[slot];
}

void Model::setRecent(Tally& tally, std::size_t slot, std::int32_t percent, std::int64_t when) {
  tally.recentPercents[slot] = static_cast<std::uint8_t>(percent);
  if (tally.wide == 0) {
    std::int64_t offset = 0;
    if (!__builtin_sub_overflow(when, tally.whenBase, &offset) &&
        offset >= std::numeric_limits<std::int32_t>::min() &&
        offset <= std::numeric_limits<std::int32_t>::max()) {
      tally.recentOffsets[slot] = static_cast<std::int32_t>(offset);
      return;
    }
    // Tests 68 years apart: this group's starts are kept whole from now on.
    auto& whens = wideWhens_.emplace_back();
    for (std::size_t i = 0; i < RecentTests; ++i) {
      whens[i] = tally.whenBase + tally.recentOffsets[i];
    }
    tally.wide = static_cast<std::uint32_t>(wideWhens_.size());
  }
  wideWhens_[tally.wide - 1][slot] = when;
}

// Keeps the latest RecentTests tests in the ring, oldest first. Of two tests
// with the same start, the one read later counts as the later one. True when
// the test is the group's latest.
bool Model::addRecent(Tally& tally, std::int32_t percent, std::int64_t when) {
  // A percent from 0 to 100, as every whole entry holds, fits a byte.
  percent = std::clamp(percent, 0, 100);
  const auto slot = [&tally](std::size_t index) {
    return (tally.recentHead + index) % RecentTests;
  };
  const std::size_t count = tally.recentCount;
  if (count == 0 || when >= recentWhen(tally, slot(count - 1))) {  // in order: the usual case
    setRecent(tally, slot(count), percent, when);
    if (count < RecentTests) {
      ++tally.recentCount;
    } else {
      tally.recentHead = static_cast<std::uint8_t>(slot(1));
    }
    return true;
  }
  // Read out of order: the ring is laid out oldest first, and the test put
  // in its place.
  std::array<std::int64_t, RecentTests> whens{};
  std::array<std::int32_t, RecentTests> percents{};
  for (std::size_t i = 0; i < count; ++i) {
    whens[i] = recentWhen(tally, slot(i));
    percents[i] = tally.recentPercents[slot(i)];
  }
  auto at = static_cast<std::size_t>(
      std::upper_bound(whens.begin(), whens.begin() + static_cast<std::ptrdiff_t>(count), when) -
      whens.begin());
  std::size_t kept = count;
  if (count == RecentTests) {
    if (at == 0) {
      return false;  // older than all of the latest
    }
    --at;  // the oldest goes; the tests before the new one move down
    std::move(whens.begin() + 1, whens.begin() + static_cast<std::ptrdiff_t>(at) + 1,
              whens.begin());
    std::move(percents.begin() + 1, percents.begin() + static_cast<std::ptrdiff_t>(at) + 1,
              percents.begin());
  } else {
    const auto end = static_cast<std::ptrdiff_t>(count);
    const auto from = static_cast<std::ptrdiff_t>(at);
    std::move_backward(whens.begin() + from, whens.begin() + end, whens.begin() + end + 1);
    std::move_backward(percents.begin() + from, percents.begin() + end, percents.begin() + end + 1);
    ++kept;
  }
  whens[at] = when;
  percents[at] = percent;
  tally.recentHead = 0;
  tally.recentCount = static_cast<std::uint8_t>(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    setRecent(tally, i, percents[i], whens[i]);
  }
  return false;  // read out of order: an older one
}

void Model::fill(const Tally& tally, Group& group) const {
  group.player = spellingOf(tally);
  group.bound = tally.bound;
  group.tests = tally.tests;
  group.first = unpacked(tally.first);
  group.last = unpacked(tally.last);
  group.bestPercent = tally.bestPercent;
  group.percentTotal = static_cast<double>(tally.percentTotal);
  group.bestScore = tally.bestScore;
  group.lastScore = tally.lastScore;
  group.recentPercents.resize(tally.recentCount);
  for (std::size_t i = 0; i < tally.recentCount; ++i) {
    group.recentPercents[i] = tally.recentPercents[(tally.recentHead + i) % RecentTests];
  }
}

namespace {

// A group as sorted: its name's first sixteen bytes as two numbers that
// order as the bytes do, so that most comparisons need nothing more.
struct SortKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint32_t length = 0;
  std::int32_t bound = 0;
  std::uint32_t place = 0;
};

constexpr std::size_t PrefixBytes = 2 * sizeof(std::uint64_t);

// The byte a name sorts by first; an empty name sorts with those of a zero.
std::size_t firstByte(std::string_view name) {
  return name.empty() ? 0 : static_cast<unsigned char>(name.front());
}

SortKey sortKeyOf(std::string_view name, std::int32_t bound, std::size_t place) {
  std::array<unsigned char, PrefixBytes> prefix{};
  std::memcpy(prefix.data(), name.data(), std::min(name.size(), PrefixBytes));
  const auto word = [&prefix](std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + sizeof(std::uint64_t); ++i) {
      value = value << 8U | prefix[i];  // the first byte highest
    }
    return value;
  };
  return {word(0), word(sizeof(std::uint64_t)), static_cast<std::uint32_t>(name.size()), bound,
          static_cast<std::uint32_t>(place)};
}

}  // namespace

void Model::sortGroups() {
  settleAll();
  if (sorted_.size() == tallyCount_) {
    return;  // the order rests on names and bounds alone: no new group, no change
  }
  // The keys go straight into runs by their name's first byte, and each run
  // is sorted on its own: fewer comparisons than sorting them all at once.
  std::array<std::size_t, 257> runs{};  // where each first byte's run starts
  for (std::size_t place = 0; place < tallyCount_; ++place) {
    ++runs[firstByte(spellingOf(tally(place))) + 1];
  }
  std::partial_sum(runs.begin(), runs.end(), runs.begin());
  // A class's keys take megabytes: on huge pages, they cost a few page
  // faults, not hundreds.
  const std::unique_ptr<SortKey[], FreeBlock> keys(  // NOLINT(*-avoid-c-arrays): a block
      allocateBlock<SortKey>(tallyCount_, HugePage / 2));
  std::array<std::size_t, 256> next{};
  std::copy_n(runs.begin(), next.size(), next.begin());
  for (std::size_t place = 0; place < tallyCount_; ++place) {
    const Tally& placed = tally(place);
    const std::string_view name = spellingOf(placed);
    new (&keys[next[firstByte(name)]++]) SortKey(sortKeyOf(name, placed.bound, place));
  }
  const auto less = [this](const SortKey& a, const SortKey& b) {
    if (a.high != b.high || a.low != b.low) {
      return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    // Names of one prefix and at most its length differ only in length.
    if (a.length <= PrefixBytes && b.length <= PrefixBytes) {
      if (a.length != b.length) {
        return a.length < b.length;
      }
    } else if (const int names = spellingOf(tally(a.place)).compare(spellingOf(tally(b.place)));
               names != 0) {
      return names < 0;
    }
    return a.bound < b.bound;
  };
  for (std::size_t run = 0; run + 1 < runs.size(); ++run) {
    std::sort(keys.get() + runs[run], keys.get() + runs[run + 1], less);
  }
  sorted_.resize(tallyCount_);
  for (std::size_t i = 0; i < tallyCount_; ++i) {
    sorted_[i] = keys[i].place;
  }
}

std::string_view Model::playerOf(std::size_t index) const {
  return spellingOf(tally(sorted_[index]));
}

void Model::fillGroup(std::size_t index, Group& group) const {
  // Rows visit the tallies in name order, not in their order in memory:
  // those of Batch rows are fetched together, then their names.
  if (index % Batch == 0) {
    const std::size_t end = std::min(index + Batch, sorted_.size());
    for (std::size_t row = index; row < end; ++row) {
      fetch(tally(sorted_[row]));
    }
    for (std::size_t row = index; row < end; ++row) {
      __builtin_prefetch(spellingOf(tally(sorted_[row])).data());
    }
  }
  fill(tally(sorted_[index]), group);
}

std::vector<Group> Model::groups() && {
  sortGroups();
  std::vector<Group> groups(sorted_.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    fillGroup(i, groups[i]);
    if (keep_ == KeepTests::yes) {
      std::vector<OrderedTest>& all = groups[i].all;
      all = std::move(all_[sorted_[i]]);
      std::stable_sort(all.begin(), all.end(), [](const OrderedTest& a, const OrderedTest& b) {
        return a.order < b.order;
      });
    }
  }
  return groups;
}

}  // namespace history
