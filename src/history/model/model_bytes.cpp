// A model's groups as bytes and back, and a model split in parts.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>

#include "history/base/threads.h"
#include "history/model/model.h"

namespace history {
namespace {

void saveSpellings(ByteWriter& out, const std::vector<SpellingUse>& uses) {
  out.put(static_cast<std::uint64_t>(uses.size()));
  for (const SpellingUse& use : uses) {
    out.put(use.name);
    out.put(use.tests);
    out.put(use.latest);
  }
}

std::vector<SpellingUse> loadSpellings(ByteReader& in, std::size_t most) {
  std::vector<SpellingUse> uses(in.count(24));
  if (uses.size() > most) {
    in.fail();
    return {};
  }
  for (SpellingUse& use : uses) {
    use.name = in.text();
    use.tests = in.get<std::uint64_t>();
    use.latest = in.get<std::int64_t>();
  }
  return uses;
}

// Where a range of groups starts among the groups' bytes, and how many it holds.
struct GroupRange {
  std::uint64_t offset = 0;
  std::uint64_t groups = 0;
};

// The groups' ranges as their table reads them: none, failing `in`, where they
// are not one after another from the start, within `length` bytes, of
// `groups` groups in all, none empty.
std::vector<GroupRange> loadRanges(ByteReader& in, std::uint64_t groups, std::uint64_t length) {
  std::vector<GroupRange> ranges(in.count(2 * sizeof(std::uint64_t)));
  std::uint64_t counted = 0;
  for (std::size_t at = 0; at < ranges.size() && in.ok(); ++at) {
    GroupRange& range = ranges[at];
    range.offset = in.get<std::uint64_t>();
    range.groups = in.get<std::uint64_t>();
    const std::uint64_t least = at == 0 ? 0 : ranges[at - 1].offset + 1;
    const bool gapFirst = at == 0 && range.offset != 0;
    if (gapFirst || range.offset < least || range.offset >= length || range.groups == 0 ||
        range.groups > groups - counted) {
      in.fail();
    }
    counted += range.groups;
  }
  if (!in.ok() || counted != groups) {
    in.fail();
    return {};
  }
  return ranges;
}

std::vector<std::int32_t> unionOf(const std::vector<std::int32_t>& a,
                                  const std::vector<std::int32_t>& b) {
  std::vector<std::int32_t> both;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both;
}

}  // namespace

std::vector<Model> Model::split(std::size_t parts,
                                const std::function<std::size_t(std::string_view)>& partOf) && {
  return splitOff(parts, [&](std::string_view key) { return std::optional(partOf(key)); });
}

// Each group's part is asked for on the threads, then the groups are taken
// in order on this one: going on from a district's state (278,000 groups,
// those of 5 grown files handed over), 7 to 9 ms on 15 threads (once 20),
// where asking on one thread took 21 to 27.
std::vector<Model> Model::splitOff(
    std::size_t parts, const std::function<std::optional<std::size_t>(std::string_view)>& partOf,
    unsigned threads) {
  constexpr std::size_t LeastGroupsAsked = 4096;
  settleAll();
  std::vector<Model> models;
  models.reserve(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    models.push_back(emptyLike());
  }
  const std::size_t held = tallies_.size();
  std::vector<std::optional<std::size_t>> partOfPlace(held);
  const std::size_t asked = partsFor(held, threads, LeastGroupsAsked);
  forEachPart(asked, threads, [&](std::size_t range) {
    for (std::size_t place = held * range / asked; place < held * (range + 1) / asked; ++place) {
      partOfPlace[place] = partOf(keyOf(tallies_[place]));
    }
  });
  for (std::uint32_t place = 0; place < held; ++place) {
    if (const std::optional<std::size_t> part = partOfPlace[place]; part) {
      const Tally& tally = tallies_[place];
      Model& to = models[*part % parts];
      to.takeGroup(*this, place, to.index_.tagOf(keyOf(tally), tally.bound));
    }
  }
  return models;
}

// The groups are encoded straight on, on this thread: each range encoded
// apart on the threads and then put together took a district's 76 MB 50 to
// 56 ms on 15 threads (the joined bytes filled on one), 100 on one thread,
// where straight on takes 48 to 51.
void Model::save(ByteWriter& out, std::size_t groupsPerRange) {
  sortGroups();  // saved in order, so that a run that adds no group needs no sort
  out.put(foldNames_);
  out.put(static_cast<std::uint64_t>(wideStarts_.size()));
  for (const auto& starts : wideStarts_) {
    out.put(starts);
  }
  out.put(static_cast<std::uint64_t>(sorted_.size()));
  const std::size_t lengthAt = out.size();
  out.put(std::uint64_t{0});  // the groups' length, once known
  const std::size_t from = out.size();
  const std::size_t each = std::max<std::size_t>(groupsPerRange, 1);
  std::vector<GroupRange> ranges;
  for (std::size_t group = 0; group < sorted_.size(); ++group) {
    if (group % each == 0) {
      ranges.push_back({out.size() - from, 0});
    }
    saveTally(out, sorted_[group]);
    ++ranges.back().groups;
  }
  out.putAt(lengthAt, out.size() - from);
  out.put(static_cast<std::uint64_t>(ranges.size()));
  for (const GroupRange& range : ranges) {
    out.put(range.offset);
    out.put(range.groups);
  }
}

void Model::saveTally(ByteWriter& out, std::uint32_t place) const {
  const Tally& tally = tallies_[place];
  out.put(keyOf(tally));
  out.put(moreCapitals(tally));
  out.put(tally.capitals);
  out.put(tally.bound);
  out.put(tally.tests);
  out.put(tally.percentTotal);
  out.put(tally.first);
  out.put(tally.last);
  out.put(tally.bestPercent);
  out.put(tally.bestScore);
  tally.recent.save(out);
  tally.firstTests.save(out);
  out.put(tally.weekMilliseconds);
  out.put(tally.weekDays);
  out.put(tally.mixedSpellings);
  if (tally.mixedSpellings) {
    saveSpellings(out, spellings_.at(place));
  }
}

// What a range's decoding gave besides its groups' tallies.
struct Model::LoadedRange {
  std::uint64_t groups = 0;
  NameArena names;  // of its groups of long names
  std::vector<std::pair<std::uint32_t, std::vector<SpellingUse>>> spellings;
  std::vector<std::int32_t> bounds;  // ascending
  std::vector<std::uint32_t> tags;   // of its groups, in order
  bool ok = false;
};

void Model::load(ByteReader& in, unsigned threads) {
  bool folds = false;
  in.get(folds);
  if (keep_ != KeepTests::no || tallies_.size() != 0 || pendingCount_ != 0 || folds != foldNames_) {
    in.fail();
    return;
  }
  wideStarts_.resize(in.count(RecentTests * sizeof(std::int64_t)));
  for (auto& starts : wideStarts_) {
    in.get(starts);
  }
  const std::uint64_t saved = in.count(sizeof(Tally) / 4);
  const std::string_view body = in.raw(in.get<std::uint64_t>());
  const std::uint64_t length = body.size();
  const std::vector<GroupRange> ranges = loadRanges(in, saved, length);
  if (!in.ok()) {
    return;
  }
  std::vector<LoadedRange> loaded(ranges.size());
  std::vector<std::uint32_t> starts(ranges.size());
  for (std::size_t range = 1; range < ranges.size(); ++range) {
    starts[range] = starts[range - 1] + static_cast<std::uint32_t>(ranges[range - 1].groups);
  }
  // Each range decoded on the threads straight to its groups' places: a
  // district's 278,000 groups in 29 to 38 ms on 15 threads, where one
  // thread took 84 to 157 (each range decoded into a model of its own, then
  // taken over, 63 to 150: the parts' huge pages and the taking).
  tallies_.addUnmade(saved);
  forEachPart(ranges.size(), threads, [&](std::size_t range) {
    const std::uint64_t end = range + 1 < ranges.size() ? ranges[range + 1].offset : length;
    loaded[range].groups = ranges[range].groups;
    loadRange(body.substr(ranges[range].offset, end - ranges[range].offset), starts[range],
              loaded[range]);
  });
  takeRanges(loaded, in);
  takeSavedOrder(in);
}

// Decodes the groups of a range, which its `bytes` hold and nothing more,
// to the places from `from` on.
void Model::loadRange(std::string_view bytes, std::uint32_t from, LoadedRange& range) {
  ByteReader in(bytes);
  for (std::uint64_t group = 0; group < range.groups && in.ok(); ++group) {
    loadTally(in, from + static_cast<std::uint32_t>(group), range);
  }
  range.ok = in.ok() && in.atEnd();
}

// What the ranges' decoding gave, taken in their order: their names' bytes
// where they are, their spellings and bounds, and each group filed in the
// index; a range that failed, or a group twice, fails `in`.
void Model::takeRanges(std::vector<LoadedRange>& ranges, ByteReader& in) {
  if (!std::all_of(ranges.begin(), ranges.end(), [](const LoadedRange& r) { return r.ok; })) {
    in.fail();
    return;
  }
  std::uint32_t place = 0;
  for (LoadedRange& range : ranges) {
    names_.adopt(std::move(range.names));
    for (auto& [at, uses] : range.spellings) {
      spellings_[at] = std::move(uses);
    }
    bounds_ = unionOf(bounds_, range.bounds);
    for (const std::uint32_t tag : range.tags) {
      const Tally& tally = tallies_[place];
      const auto same = [&](std::uint32_t mine) { return holdsGroupOf(tallies_[mine], tally); };
      if (index_.find(tag, same) != GroupIndex::None) {
        in.fail();  // a group twice: no model saved so
        return;
      }
      index_.add(tag, place++);
    }
  }
}

// The groups were saved sorted, as sortGroups() sorts them: they are taken
// so (a district's 278,000 groups then need no sort of 46 ms), once seen to be.
void Model::takeSavedOrder(ByteReader& in) {
  players_ = 0;
  for (std::uint32_t place = 0; place < tallies_.size() && in.ok(); ++place) {
    const Tally& tally = tallies_[place];
    const int order = place == 0 ? 1 : keyOf(tally).compare(keyOf(tallies_[place - 1]));
    if (order < 0 || (order == 0 && tally.bound <= tallies_[place - 1].bound)) {
      in.fail();
    }
    players_ += order == 0 ? 0 : 1;
  }
  sorted_.resize(in.ok() ? tallies_.size() : 0);
  std::iota(sorted_.begin(), sorted_.end(), 0U);
}

// The group at `place`, which addUnmade() left for it, as the bytes tell.
void Model::loadTally(ByteReader& in, std::uint32_t place, LoadedRange& range) {
  const std::string_view key = in.text();
  const std::string_view capitals = in.text();
  const bool inline_ = key.size() <= InlineKey;
  const std::size_t past = foldNames_ && !inline_ ? capitalBytes(key.size()) - InlineCapitals : 0;
  if (!in.ok() || capitals.size() != past) {
    in.fail();
    return;
  }
  Tally& tally = tallies_.make(place);
  std::memcpy(tally.keyStart.data(), key.data(), std::min(key.size(), InlineKey));
  tally.name = inline_ ? nullptr : range.names.keep(key, capitals);
  tally.nameLength = static_cast<std::uint32_t>(key.size());
  tally.capitals = in.get<Capitals>();
  tally.bound = in.get<std::int32_t>();
  tally.tests = in.get<std::uint64_t>();
  tally.percentTotal = in.get<std::int64_t>();
  tally.first = in.get<std::uint64_t>();
  tally.last = in.get<std::uint64_t>();
  tally.bestPercent = in.get<std::int32_t>();
  tally.bestScore = in.get<std::int32_t>();
  tally.recent.load(in, wideStarts_.size());
  tally.firstTests.load(in);
  tally.weekMilliseconds = in.get<std::uint32_t>();
  tally.weekDays = in.get<std::uint8_t>();
  in.get(tally.mixedSpellings);
  if (tally.mixedSpellings) {
    range.spellings.emplace_back(place, loadSpellings(in, MostSpellings));
  }
  if (!in.ok() || tally.tests == 0) {
    in.fail();  // a group without tests: no model saved so
    return;
  }
  std::vector<std::int32_t>& rangeBounds = range.bounds;
  if (!std::binary_search(rangeBounds.begin(), rangeBounds.end(), tally.bound)) {
    rangeBounds.insert(std::upper_bound(rangeBounds.begin(), rangeBounds.end(), tally.bound),
                       tally.bound);
  }
  range.tags.push_back(index_.tagOf(keyOf(tally), tally.bound));
}

void Model::clearWeek() {
  settleAll();
  for (std::uint32_t place = 0; place < tallies_.size(); ++place) {
    tallies_[place].weekDays = 0;
    tallies_[place].weekMilliseconds = 0;
  }
}

void Model::addToWeek(const TestRecord& test) {
  settleAll();
  Pending& pending = pending_[0];
  prepare(pending, test, {});
  const std::uint32_t place =
      index_.find(pending.tag, [&](std::uint32_t mine) { return holds(tallies_[mine], pending); });
  if (place != GroupIndex::None) {
    countInWeek(tallies_[place], pending);
  }
}

}  // namespace history
