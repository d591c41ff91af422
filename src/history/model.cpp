#include "history/model.h"

#include <algorithm>
#include <array>
#include <charconv>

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

void Model::add(const TestRecord& test, TestOrder order) {
  // The key is made in a buffer kept from test to test: no allocation for a
  // group already known.
  key_.clear();
  std::array<char, 12> bound{};
  key_.append(bound.data(), std::to_chars(bound.begin(), bound.end(), test.bound).ptr);
  key_ += ':';
  appendNameKey(key_, test.player, foldNames_);
  auto found = index_.find(key_);
  const bool added = found == index_.end();
  if (added) {
    found = index_.emplace(key_, groups_.size()).first;
  }
  if (added) {
    Group& group = groups_.emplace_back();
    group.player = foldNames_ ? std::string(trimmed(test.player)) : test.player;
    group.bound = test.bound;
    group.bestPercent = test.percent;
    group.bestScore = test.score;
    group.latest = order;
    group.lastScore = test.score;
  }
  Group& group = groups_[found->second];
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
  index_.clear();
  return sorted;
}

}  // namespace history
