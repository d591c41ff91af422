#include "history/model.h"

#include <algorithm>
#include <functional>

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

bool isLater(const Timestamp& a, const Timestamp& b) { return secondsOf(a) > secondsOf(b); }

// Keeps the RecentTests latest percents in order, oldest first.
void addRecent(Group& group, std::int32_t percent, TestOrder order) {
  auto& orders = group.recentOrders;
  if (orders.size() == RecentTests && order < orders.front()) {
    return;
  }
  const auto at = std::upper_bound(orders.begin(), orders.end(), order);
  const auto index = at - orders.begin();
  orders.insert(at, order);
  group.recentPercents.insert(group.recentPercents.begin() + index, percent);
  if (orders.size() > RecentTests) {
    orders.erase(orders.begin());
    group.recentPercents.erase(group.recentPercents.begin());
  }
}

}  // namespace

bool sameName(std::string_view a, std::string_view b, bool fold) {
  return fold ? nameKey(a, true) == nameKey(b, true) : a == b;
}

std::uint64_t Model::hashOf(std::int32_t bound, std::string_view key) {
  constexpr std::uint64_t golden = 0x9E3779B97F4A7C15U;
  return std::hash<std::string_view>{}(key) ^ (static_cast<std::uint32_t>(bound) * golden);
}

void Model::growTable() {
  slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t place = 0; place < groups_.size(); ++place) {
    const std::uint64_t hash = hashOf(keys_[place].bound, keys_[place].name);
    std::size_t at = hash & mask;
    while (slots_[at].place != 0) {
      at = (at + 1) & mask;
    }
    slots_[at] = {static_cast<std::uint32_t>(hash >> 32U), static_cast<std::uint32_t>(place + 1)};
  }
}

std::size_t Model::findOrAdd(std::int32_t bound, std::string_view player) {
  // The key is made in a buffer kept from test to test: no allocation for a
  // group already known.
  key_.clear();
  appendNameKey(key_, player, foldNames_);
  const std::uint64_t hash = hashOf(bound, key_);
  const auto tag = static_cast<std::uint32_t>(hash >> 32U);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = slots_.empty() ? 0 : hash & mask;
  for (; !slots_.empty() && slots_[at].place != 0; at = (at + 1) & mask) {
    const std::size_t place = slots_[at].place - 1;
    if (slots_[at].tag == tag && keys_[place].bound == bound && keys_[place].name == key_) {
      return place;
    }
  }
  const std::size_t place = groups_.size();
  Group& group = groups_.emplace_back();
  group.player = foldNames_ ? std::string(trimmed(player)) : std::string(player);
  group.bound = bound;
  keys_.push_back({bound, key_});
  if (2 * groups_.size() > slots_.size()) {
    growTable();  // places every group, the new one included
  } else {
    slots_[at] = {tag, static_cast<std::uint32_t>(place + 1)};
  }
  return place;
}

void Model::add(const TestRecord& test, TestOrder order) {
  const std::size_t place = findOrAdd(test.bound, test.player);
  Group& group = groups_[place];
  if (group.tests == 0) {
    group.bestPercent = test.percent;
    group.bestScore = test.score;
    group.latest = order;
    group.lastScore = test.score;
  }
  ++group.tests;
  if (test.start.known && (!group.first.known || isLater(group.first, test.start))) {
    group.first = test.start;
  }
  if (test.end.known && (!group.last.known || isLater(test.end, group.last))) {
    group.last = test.end;
  }
  group.bestPercent = std::max(group.bestPercent, test.percent);
  group.percentTotal += test.percent;
  group.bestScore = std::max(group.bestScore, test.score);
  if (!(order < group.latest)) {
    group.latest = order;
    group.lastScore = test.score;
  }
  addRecent(group, test.percent, order);
  if (keep_ == KeepTests::yes) {
    group.all.push_back({test, order});
  }
}

std::vector<Group> Model::groups() && {
  // Sorted through their places, so that each group moves once.
  std::vector<std::size_t> order(groups_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    const Group& x = groups_[a];
    const Group& y = groups_[b];
    const int names = x.player.compare(y.player);
    return names != 0 ? names < 0 : x.bound < y.bound;
  });
  std::vector<Group> sorted;
  sorted.reserve(groups_.size());
  for (const std::size_t at : order) {
    Group& group = sorted.emplace_back(std::move(groups_[at]));
    std::stable_sort(group.all.begin(), group.all.end(),
                     [](const OrderedTest& a, const OrderedTest& b) { return a.order < b.order; });
  }
  groups_.clear();
  keys_.clear();
  slots_.clear();
  return sorted;
}

}  // namespace history
