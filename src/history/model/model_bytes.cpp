// A model's groups as bytes and back, and a model split in parts.
#include <algorithm>
#include <cstring>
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

// The groups' ranges as a table read them: none, failing `in`, where they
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

}  // namespace

std::vector<Model> Model::split(std::size_t parts,
                                const std::function<std::size_t(std::string_view)>& partOf) && {
  return splitOff(parts, [&](std::string_view key) { return std::optional(partOf(key)); });
}

std::vector<Model> Model::splitOff(
    std::size_t parts, const std::function<std::optional<std::size_t>(std::string_view)>& partOf) {
  settleAll();
  std::vector<Model> models;
  models.reserve(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    models.push_back(emptyLike());
  }
  for (std::uint32_t place = 0; place < tallies_.size(); ++place) {
    const Tally& tally = tallies_[place];
    if (const std::optional<std::size_t> part = partOf(keyOf(tally)); part) {
      Model& to = models[*part % parts];
      to.takeGroup(*this, place, to.index_.tagOf(keyOf(tally), tally.bound));
    }
  }
  return models;
}

void Model::save(ByteWriter& out, unsigned threads, std::size_t groupsPerRange) {
  sortGroups();  // saved in order, so that a run that adds no group needs no sort
  out.put(foldNames_);
  out.put(static_cast<std::uint64_t>(wideStarts_.size()));
  for (const auto& starts : wideStarts_) {
    out.put(starts);
  }
  const std::size_t each = std::max<std::size_t>(groupsPerRange, 1);
  std::vector<std::string> pieces((sorted_.size() + each - 1) / each);
  forEachPart(pieces.size(), threads, [&](std::size_t range) {
    const std::size_t from = range * each;
    const std::size_t until = std::min(sorted_.size(), from + each);
    constexpr std::size_t BytesOfAGroup = 320;  // about, on a district: the piece seldom grows
    pieces[range].reserve((until - from) * BytesOfAGroup);
    ByteWriter piece(pieces[range]);
    for (std::size_t group = from; group < until; ++group) {
      saveTally(piece, sorted_[group]);
    }
  });
  std::vector<std::uint64_t> offsets(pieces.size() + 1);
  for (std::size_t range = 0; range < pieces.size(); ++range) {
    offsets[range + 1] = offsets[range] + pieces[range].size();
  }
  out.put(static_cast<std::uint64_t>(sorted_.size()));
  out.put(offsets.back());
  out.put(static_cast<std::uint64_t>(pieces.size()));
  for (std::size_t range = 0; range < pieces.size(); ++range) {
    out.put(offsets[range]);
    out.put(static_cast<std::uint64_t>(std::min(each, sorted_.size() - range * each)));
  }
  char* body = out.grow(offsets.back());
  forEachPart(pieces.size(), threads, [&](std::size_t range) {
    std::memcpy(body + offsets[range], pieces[range].data(), pieces[range].size());
  });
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
  const std::uint64_t length = in.get<std::uint64_t>();
  const std::vector<GroupRange> ranges = loadRanges(in, saved, length);
  const std::string_view body = in.raw(length);
  if (!in.ok()) {
    return;
  }
  const auto bytesOf = [&](std::size_t range) {
    const std::uint64_t end = range + 1 < ranges.size() ? ranges[range + 1].offset : length;
    return body.substr(ranges[range].offset, end - ranges[range].offset);
  };
  if (threads <= 1 || ranges.size() <= 1) {
    for (std::size_t range = 0; range < ranges.size() && in.ok(); ++range) {
      loadRange(bytesOf(range), ranges[range].groups, in);
    }
  } else {
    // Each range decoded into a part of its own on the threads, then taken
    // in order: a district's 278,000 groups in XX ms, where they took YY.
    std::vector<Model> parts;
    parts.reserve(ranges.size());
    std::vector<ByteReader> checks(ranges.size(), ByteReader(std::string_view()));
    for (std::size_t range = 0; range < ranges.size(); ++range) {
      parts.push_back(emptyLike());
      parts.back().wideStarts_ = wideStarts_;
    }
    forEachPart(ranges.size(), threads, [&](std::size_t range) {
      parts[range].loadRange(bytesOf(range), ranges[range].groups, checks[range]);
    });
    for (std::size_t range = 0; range < ranges.size() && in.ok(); ++range) {
      if (!checks[range].ok()) {
        in.fail();
      }
      takeRange(parts[range], in);
    }
  }
  takeSavedOrder(in);
}

// Decodes the `groups` groups of `bytes`, which hold them and nothing more;
// `in` fails where they cannot be.
void Model::loadRange(std::string_view bytes, std::uint64_t groups, ByteReader& in) {
  ByteReader range(bytes);
  for (std::uint64_t group = 0; group < groups && range.ok(); ++group) {
    loadTally(range);
  }
  if (!range.ok() || !range.atEnd()) {
    in.fail();
  }
}

// The groups `range` decoded, taken in their order, their whole starts at
// the places they have (the range read the same ones); a group this model
// holds already fails `in`.
void Model::takeRange(Model& range, ByteReader& in) {
  std::vector<std::uint32_t> tags(range.tallies_.size());
  range.index_.forEach([&](std::uint32_t tag, std::uint32_t place) { tags[place] = tag; });
  for (std::uint32_t place = 0; place < range.tallies_.size() && in.ok(); ++place) {
    const Tally& tally = range.tallies_[place];
    const auto same = [&](std::uint32_t mine) { return holdsGroupOf(tallies_[mine], tally); };
    if (index_.find(tags[place], same) != GroupIndex::None) {
      in.fail();  // a group twice
      return;
    }
    takeGroup(range, place, tags[place], false);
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

void Model::loadTally(ByteReader& in) {
  const std::string_view key = in.text();
  const std::string_view capitals = in.text();
  const bool inline_ = key.size() <= InlineKey;
  const std::size_t past = foldNames_ && !inline_ ? capitalBytes(key.size()) - InlineCapitals : 0;
  if (!in.ok() || capitals.size() != past) {
    in.fail();
    return;
  }
  const auto place = static_cast<std::uint32_t>(tallies_.size());
  Tally& tally = tallies_.add();
  std::memcpy(tally.keyStart.data(), key.data(), std::min(key.size(), InlineKey));
  tally.name = inline_ ? nullptr : names_.keep(key, capitals);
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
    spellings_[place] = loadSpellings(in, MostSpellings);
  }
  const std::uint32_t tag = index_.tagOf(keyOf(tally), tally.bound);
  const auto same = [&](std::uint32_t mine) { return holdsGroupOf(tallies_[mine], tally); };
  if (!in.ok() || tally.tests == 0 || index_.find(tag, same) != GroupIndex::None) {
    in.fail();  // a group twice, or one without tests: no model saved so
    return;
  }
  if (!std::binary_search(bounds_.begin(), bounds_.end(), tally.bound)) {
    bounds_.insert(std::upper_bound(bounds_.begin(), bounds_.end(), tally.bound), tally.bound);
  }
  index_.add(tag, place);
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
