// A model's groups as bytes and back, and a model split in parts.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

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

void Model::save(ByteWriter& out) {
  sortGroups();  // saved in order, so that a run that adds no group needs no sort
  out.put(foldNames_);
  out.put(static_cast<std::uint64_t>(wideStarts_.size()));
  for (const auto& starts : wideStarts_) {
    out.put(starts);
  }
  out.put(static_cast<std::uint64_t>(sorted_.size()));
  for (const std::uint32_t place : sorted_) {
    saveTally(out, place);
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

void Model::load(ByteReader& in) {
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
  for (std::uint64_t group = 0; group < saved && in.ok(); ++group) {
    loadTally(in);
  }
  takeSavedOrder(in);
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
