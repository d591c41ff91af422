#include "history/model.h"

#include <algorithm>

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

// The name as a group key: with folding, trimmed and in ASCII lower case.
std::string nameKey(std::string_view name, bool fold) {
  if (!fold) {
    return std::string(name);
  }
  std::string key(trimmed(name));
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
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
  std::string key = std::to_string(test.bound) + ':' + nameKey(test.player, foldNames_);
  const auto [found, added] = index_.try_emplace(std::move(key), groups_.size());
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
  for (Group& group : groups_) {
    std::stable_sort(group.all.begin(), group.all.end(),
                     [](const OrderedTest& a, const OrderedTest& b) { return a.order < b.order; });
  }
  std::sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
    return a.player != b.player ? a.player < b.player : a.bound < b.bound;
  });
  index_.clear();
  return std::move(groups_);
}

}  // namespace history
