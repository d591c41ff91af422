#include "history/model/model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "history/base/threads.h"

namespace history {
namespace {

// A known time as one number that orders times as the calendar does (the
// bits are drawn in model.h). Unpacked for the report.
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

}  // namespace

std::string_view Model::keyOf(const Tally& tally) {
  return {tally.nameLength <= InlineKey ? tally.keyStart.data() : tally.name, tally.nameLength};
}

// The capitals of the first spelling past InlineKey bytes, kept right after
// a longer key: none for a shorter key, or without folded names.
std::string_view Model::moreCapitals(const Tally& tally) const {
  if (!foldNames_ || tally.nameLength <= InlineKey) {
    return {};
  }
  return {tally.name + tally.nameLength, capitalBytes(tally.nameLength) - InlineCapitals};
}

void Model::spellingOf(const Tally& tally, std::string& out) const {
  out.assign(keyOf(tally));
  const std::array<char, InlineCapitals> first{static_cast<char>(tally.capitals & 0xFFU),
                                               static_cast<char>(tally.capitals >> 8U)};
  raiseCapitals(out, 0, {first.data(), first.size()});
  raiseCapitals(out, InlineKey, moreCapitals(tally));
}

bool Model::holds(const Tally& tally, const Pending& pending) {
  return tally.bound == pending.bound && keyOf(tally) == pending.key;
}

void Model::prepare(Pending& pending, const TestRecord& test, TestOrder order) const {
  if (foldNames_) {
    foldName(test.player, pending.key, pending.capitals);
  } else {
    pending.key.assign(test.player);
  }
  pending.tag = index_.tagOf(pending.key, test.bound);
  pending.bound = test.bound;
  pending.percent = test.percent;
  pending.score = test.score;
  pending.start = packed(test.start);
  pending.end = packed(test.end);
  pending.when = order.when;
  weekOf(pending, test);
}

void Model::groupKey(std::string_view name, bool foldNames, std::string& key) {
  if (!foldNames) {
    key.assign(name);
    return;
  }
  std::string capitals;
  foldName(name, key, capitals);
}

Model Model::emptyLike() const {
  Model model(keep_, foldNames_, index_.hash());
  model.weekFirstDay_ = weekFirstDay_;
  model.weekFrom_ = weekFrom_;
  model.weekUntil_ = weekUntil_;
  return model;
}

void Model::absorb(Model&& other, Absorbing how) {
  other.settleAll();
  settleAll();
  // The tags as the other's index has them, where it hashes as this one
  // does: hashing each group again took the class file's absorbing 2 ms more.
  std::vector<std::uint32_t> tags(other.tallies_.size());
  if (other.index_.hash() == index_.hash()) {
    other.index_.forEach([&](std::uint32_t tag, std::uint32_t place) { tags[place] = tag; });
  } else {
    for (std::uint32_t place = 0; place < other.tallies_.size(); ++place) {
      tags[place] = index_.tagOf(keyOf(other.tallies_[place]), other.tallies_[place].bound);
    }
  }
  for (std::uint32_t place = 0; place < other.tallies_.size(); ++place) {
    const Tally& tally = other.tallies_[place];
    const auto same = [&](std::uint32_t mine) { return holdsGroupOf(tallies_[mine], tally); };
    if (how == Absorbing::apart && index_.find(tags[place], same) != GroupIndex::None) {
      throw std::invalid_argument("a group of the model absorbed is in this one");
    }
  }
  for (std::uint32_t place = 0; place < other.tallies_.size(); ++place) {
    const Tally& tally = other.tallies_[place];
    const auto same = [&](std::uint32_t mine) { return holdsGroupOf(tallies_[mine], tally); };
    const std::uint32_t held =
        how == Absorbing::replacing ? index_.find(tags[place], same) : GroupIndex::None;
    if (held != GroupIndex::None) {
      replaceGroup(held, other, place);
    } else {
      takeGroup(other, place, tags[place]);
    }
  }
  // sortGroups() sorts the new groups in; groups replaced keep their places.
}

bool Model::holdsGroupOf(const Tally& mine, const Tally& other) {
  return mine.bound == other.bound && keyOf(mine) == keyOf(other);
}

// A copy of the group at `from` in `other`, with its name, whole starts,
// spellings and tests, as a group of this model filed under `tag`.
void Model::takeGroup(Model& other, std::uint32_t from, std::uint32_t tag) {
  const Tally& source = other.tallies_[from];
  const auto place = static_cast<std::uint32_t>(tallies_.size());
  Tally& added = tallies_.add();
  added = source;
  if (source.nameLength > InlineKey) {
    added.name = names_.keep(keyOf(source), other.moreCapitals(source));
  }
  added.recent.rehome(other.wideStarts_, wideStarts_);
  if (source.mixedSpellings) {
    spellings_[place] = std::move(other.spellings_.at(from));
  }
  if (keep_ == KeepTests::yes) {
    all_.push_back(std::move(other.all_[from]));
  }
  if (!std::binary_search(bounds_.begin(), bounds_.end(), added.bound)) {
    bounds_.insert(std::upper_bound(bounds_.begin(), bounds_.end(), added.bound), added.bound);
  }
  index_.add(tag, place);
}

// The group at `held` as `other`'s at `from`, of the same key and bound:
// its name stays where it is.
void Model::replaceGroup(std::uint32_t held, Model& other, std::uint32_t from) {
  Tally& tally = tallies_[held];
  const char* name = tally.name;
  tally = other.tallies_[from];
  tally.name = name;
  tally.recent.rehome(other.wideStarts_, wideStarts_);
  spellings_.erase(held);
  if (tally.mixedSpellings) {
    spellings_[held] = std::move(other.spellings_.at(from));
  }
  if (keep_ == KeepTests::yes) {
    all_[held] = std::move(other.all_[from]);
  }
}

void Model::countWeekTo(std::int64_t lastDay) {
  weekFirstDay_ = lastDay - 6;
  const auto midnight = [](std::int64_t day) {
    const CivilTime civil = civilOf(day * 86400);
    return packed({true, static_cast<int>(civil.year), civil.month, civil.day, 0, 0, 0});
  };
  weekFrom_ = midnight(*weekFirstDay_);
  weekUntil_ = midnight(lastDay + 1);
}

// Where the test stands in the week counted, and the time it counts there.
void Model::weekOf(Pending& pending, const TestRecord& test) const {
  pending.weekDay = 0;
  pending.weekMilliseconds = 0;
  // Most tests are of other weeks: a comparison of packed times tells.
  if (!weekFirstDay_ || pending.start < weekFrom_ || pending.start >= weekUntil_) {
    return;
  }
  const std::int64_t day = dayOf(test.start) - *weekFirstDay_;
  pending.weekDay = static_cast<std::uint8_t>(1U << static_cast<unsigned>(day));
  // Elapsed times are finite (reading passes over any other); a negative
  // one, from a clock set back, counts nothing.
  const double seconds = std::clamp(test.elapsedSeconds, 0.0, double{WeekTestCap});
  pending.weekMilliseconds = static_cast<std::uint32_t>(std::llround(seconds * 1000));
}

void Model::add(const TestRecord& test, TestOrder order) {
  if (keep_ == KeepTests::yes) {
    // These reports keep every test anyway: no waiting.
    Pending& now = pending_[0];
    prepare(now, test, order);
    const std::uint32_t place = findOrAdd(now);
    update(place, now);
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
// each in turn. Measured on the class file (400,000 tests, 68,442 groups),
// least of 36 runs taken in turns: 150 ms in batches of 64, 178 ms with a
// batch of one (each test added as it comes).
void Model::settleAll() {
  const std::span<Pending> waiting(pending_.data(), pendingCount_);
  for (const Pending& pending : waiting) {
    index_.prefetch(pending.tag);
  }
  for (Pending& pending : waiting) {
    pending.guess = index_.guess(pending.tag);
    if (pending.guess != NoGuess) {
      fetch(tallies_[pending.guess]);
    }
  }
  for (const Pending& pending : waiting) {
    if (pending.guess != NoGuess && tallies_[pending.guess].nameLength > InlineKey) {
      __builtin_prefetch(tallies_[pending.guess].name);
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
  for (std::size_t line = 0; line < sizeof(Tally); line += CacheLine) {
    __builtin_prefetch(bytes + line);
  }
}

void Model::settle(const Pending& pending) {
  // The place guessed while fetching, when it holds the test's group.
  std::uint32_t place = pending.guess;
  if (place == NoGuess || !holds(tallies_[place], pending)) {
    place = findOrAdd(pending);
  }
  update(place, pending);
}

std::uint32_t Model::findOrAdd(const Pending& pending) {
  const std::uint32_t found = index_.find(
      pending.tag, [&](std::uint32_t place) { return holds(tallies_[place], pending); });
  if (found != GroupIndex::None) {
    return found;
  }
  const auto place = static_cast<std::uint32_t>(tallies_.size());
  Tally& added = tallies_.add();
  const std::size_t inlined = std::min(pending.key.size(), InlineKey);
  std::memcpy(added.keyStart.data(), pending.key.data(), inlined);
  // A key within keyStart and its capitals are the whole spelling, with no
  // look at the arena. With every folded key's capitals in the arena
  // instead, the class benchmark's report peaked 2 MB higher (33.6 MB
  // against 31.6), in the same time (252.5 ms against 252.9, least of 60
  // runs each, taken in turns).
  if (pending.key.size() > InlineKey) {
    added.name = names_.keep(pending.key, capitalsPast(pending.capitals));
  }
  added.nameLength = static_cast<std::uint32_t>(pending.key.size());
  added.bound = pending.bound;
  added.capitals = inlineCapitals(pending.capitals);
  if (!std::binary_search(bounds_.begin(), bounds_.end(), pending.bound)) {
    bounds_.insert(std::upper_bound(bounds_.begin(), bounds_.end(), pending.bound), pending.bound);
  }
  if (keep_ == KeepTests::yes) {
    all_.emplace_back();
  }
  index_.add(pending.tag, place);
  return place;
}

void Model::update(std::uint32_t place, const Pending& pending) {
  Tally& tally = tallies_[place];
  if (foldNames_) {
    countSpelling(place, pending);
  }
  if (tally.tests == 0) {
    tally.bestPercent = pending.percent;
    tally.bestScore = pending.score;
  }
  ++tally.tests;
  if (pending.start != 0 && (tally.first == 0 || pending.start < tally.first)) {
    tally.first = pending.start;
  }
  tally.last = std::max(tally.last, pending.end);
  tally.bestPercent = std::max(tally.bestPercent, pending.percent);
  tally.percentTotal += pending.percent;
  tally.bestScore = std::max(tally.bestScore, pending.score);
  // A test after all of a group's GrowthTests or more is none of its first:
  // most tests, in a file read in order, so their tally's fourth line is
  // left alone.
  const bool afterAll =
      tally.tests > GrowthTests && pending.when >= tally.recent.latestStart(wideStarts_);
  tally.recent.add(pending.percent, pending.score, pending.when, wideStarts_);
  if (!afterAll) {
    tally.firstTests.add(pending.percent, pending.when);
  }
  countInWeek(tally, pending);
}

void Model::countInWeek(Tally& tally, const Pending& pending) {
  tally.weekDays |= pending.weekDay;
  tally.weekMilliseconds = tally.weekMilliseconds > UINT32_MAX - pending.weekMilliseconds
                               ? UINT32_MAX
                               : tally.weekMilliseconds + pending.weekMilliseconds;
}

Model::Capitals Model::inlineCapitals(std::string_view capitals) {
  Capitals bits = 0;
  for (std::size_t i = 0; i < std::min(capitals.size(), InlineCapitals); ++i) {
    bits = static_cast<Capitals>(bits | static_cast<unsigned char>(capitals[i]) << (8 * i));
  }
  return bits;
}

std::string_view Model::capitalsPast(std::string_view capitals) {
  return capitals.substr(std::min(capitals.size(), InlineCapitals));
}

// Whether the test spells the name as the group's first test did. Their keys
// are the same, so their capitals tell: those of a short key are all in the
// tally, without a look at memory elsewhere (the class benchmark's report:
// 211 ms comparing the names, ...).
bool Model::spelledAsFirst(const Tally& tally, const Pending& pending) const {
  return tally.capitals == inlineCapitals(pending.capitals) &&
         moreCapitals(tally) == capitalsPast(pending.capitals);
}

// Counts the test's spelling of the name, before the test is in its tally.
// Most players spell their name one way: their tests only compare it with
// the first spelling.
void Model::countSpelling(std::uint32_t place, const Pending& pending) {
  Tally& tally = tallies_[place];
  if (!tally.mixedSpellings) {
    if (tally.tests == 0 || spelledAsFirst(tally, pending)) {
      return;
    }
    tally.mixedSpellings = true;
    SpellingUse& first = spellings_[place].emplace_back();
    spellingOf(tally, first.name);
    first.tests = tally.tests;
    first.latest = tally.recent.latestStart(wideStarts_);
  }
  std::string spelling = pending.key;
  raiseCapitals(spelling, 0, pending.capitals);
  history::countSpelling(spellings_[place], spelling, 1, pending.when, MostSpellings);
}

void Model::fill(std::uint32_t place, Group& group) const {
  const Tally& tally = tallies_[place];
  spellingOf(tally, group.player);
  group.bound = tally.bound;
  group.tests = tally.tests;
  group.first = unpacked(tally.first);
  group.last = unpacked(tally.last);
  group.bestPercent = tally.bestPercent;
  group.percentTotal = static_cast<double>(tally.percentTotal);
  group.bestScore = tally.bestScore;
  group.lastScore = tally.recent.lastScore();
  tally.recent.percents(group.recentPercents);
  tally.firstTests.percents(group.firstPercents);
  group.latestWhen = tally.recent.latestStart(wideStarts_);
  group.spellings.clear();
  if (tally.mixedSpellings) {
    group.spellings = spellings_.at(place);
  }
  group.week = {tally.weekDays, tally.weekMilliseconds};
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

// Sorts [first, last) by `less`, a strict order: in parts on `threads`
// threads, merged in pairs, each round's merges on the threads. The class
// benchmark's 68,442 groups in 2.0 ms on 15 threads, 7.4 on one (least of 12).
template <typename Less>
void sortOnThreads(SortKey* first, const SortKey* last, unsigned threads, const Less& less) {
  constexpr std::size_t LeastPart = 4096;
  const auto size = static_cast<std::size_t>(last - first);
  const std::size_t parts = std::clamp<std::size_t>(size / LeastPart, 1, std::max(threads, 1U));
  std::vector<SortKey*> cuts(parts + 1);
  for (std::size_t part = 0; part <= parts; ++part) {
    cuts[part] = first + size * part / parts;
  }
  forEachPart(parts, threads,
              [&](std::size_t part) { std::sort(cuts[part], cuts[part + 1], less); });
  for (std::size_t width = 1; width < parts; width *= 2) {
    forEachPart((parts + 2 * width - 1) / (2 * width), threads, [&](std::size_t pair) {
      const std::size_t from = 2 * width * pair;
      std::inplace_merge(cuts[from], cuts[std::min(from + width, parts)],
                         cuts[std::min(from + 2 * width, parts)], less);
    });
  }
}

}  // namespace

void Model::sortGroups(unsigned threads) {
  settleAll();
  if (sorted_.size() == tallies_.size()) {
    return;  // the order rests on names and bounds alone: no new group, no change
  }
  // A class's keys take megabytes: on huge pages, they cost a few page
  // faults, not hundreds.
  const std::size_t count = tallies_.size();
  const auto keys = blockOf<SortKey>(count, HugePage / 2);
  // The groups sorted before (their keys never change) keep their order;
  // the groups added since, at the places after them, are sorted and merged
  // in: a district's 278,000 groups and 93 new ones in 10 to 16 ms, where
  // sorting them all took 46.
  const std::size_t known = sorted_.size();
  // Made in parts on the threads: the class benchmark's keys in 1.1 ms on
  // 15 threads, 2.3 on one (least of 12).
  constexpr std::size_t LeastKeys = 4096;
  const std::size_t keyParts = partsFor(count, threads, LeastKeys);
  forEachPart(keyParts, threads, [&](std::size_t part) {
    for (std::size_t i = count * part / keyParts; i < count * (part + 1) / keyParts; ++i) {
      const std::size_t place = i < known ? sorted_[i] : i;
      const Tally& placed = tallies_[place];
      new (&keys[i]) SortKey(sortKeyOf(keyOf(placed), placed.bound, place));
    }
  });
  const auto less = [this](const SortKey& a, const SortKey& b) {
    if (a.high != b.high || a.low != b.low) {
      return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    // Names of one prefix, both at most its length, differ only in their
    // length: the prefix is padded with zeros, so "A" and "A\0" have one
    // key, and the shorter sorts first, as it does by bytes.
    if (a.length <= PrefixBytes && b.length <= PrefixBytes) {
      if (a.length != b.length) {
        return a.length < b.length;
      }
    } else if (const int names = keyOf(tallies_[a.place]).compare(keyOf(tallies_[b.place]));
               names != 0) {
      return names < 0;
    }
    return a.bound < b.bound;
  };
  sortOnThreads(keys.get() + known, keys.get() + count, threads, less);
  std::inplace_merge(keys.get(), keys.get() + known, keys.get() + count, less);
  sorted_.resize(count);
  players_ = 0;
  for (std::size_t i = 0; i < count; ++i) {
    sorted_[i] = keys[i].place;
    // The prefix and length tell keys of at most PrefixBytes apart; only
    // longer ones are looked up. Counted here, where the keys are in order,
    // the class benchmark's report is spared 68,442 looks at its groups.
    const bool samePrefix = i > 0 && keys[i].high == keys[i - 1].high &&
                            keys[i].low == keys[i - 1].low && keys[i].length == keys[i - 1].length;
    const bool same =
        samePrefix && (keys[i].length <= PrefixBytes ||
                       keyOf(tallies_[keys[i].place]) == keyOf(tallies_[keys[i - 1].place]));
    players_ += same ? 0 : 1;
  }
}

std::string_view Model::keyAt(std::size_t index) const { return keyOf(tallies_[sorted_[index]]); }

void Model::fillGroup(std::size_t index, Group& group) const {
  // Rows visit the tallies in name order, not in their order in memory:
  // those of Batch rows are fetched together, then their names.
  if (index % Batch == 0) {
    const std::size_t end = std::min(index + Batch, sorted_.size());
    for (std::size_t row = index; row < end; ++row) {
      fetch(tallies_[sorted_[row]]);
    }
    for (std::size_t row = index; row < end; ++row) {
      const Tally& tally = tallies_[sorted_[row]];
      if (tally.nameLength > InlineKey) {
        __builtin_prefetch(tally.name);
      }
    }
  }
  fill(sorted_[index], group);
}

std::vector<Group> Model::groups() && {
  sortGroups();
  std::vector<Group> groups(sorted_.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    fillGroup(i, groups[i]);
    groups[i].key = keyAt(i);  // the rows of a sorted model go by keyAt() instead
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
