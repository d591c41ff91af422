/*
 * Turns names into keys for comparison and chooses which spelling to show. foldName does the
 * folding; nameKey, and through it sameName, discards the capitals it records, while raiseCapitals
 * applies such bits to folded text to bring the spelling back. Separately, countSpelling builds
 * tallies in the caller's vector, from which shownSpelling picks.
 */
#include "history/base/names.h"

#include <algorithm>
#include <tuple>

namespace history {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view trimmedName(std::string_view name) {
  while (!name.empty() && isBlank(name.front())) {
    name.remove_prefix(1);
  }
  while (!name.empty() && isBlank(name.back())) {
    name.remove_suffix(1);
  }
  return name;
}

void foldName(std::string_view name, std::string& key, std::string& capitals) {
  key.assign(trimmedName(name));
  // Zeroed first, since the loop only sets bits. Positions count from the first byte after
  // trimming: " Jo B" gives the key "jo b" and bits 0 and 3, a single byte of 9.
  capitals.assign(capitalBytes(key.size()), '\0');
  for (std::size_t i = 0; i < key.size(); ++i) {
    char& c = key[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      capitals[i / 8] = static_cast<char>(capitals[i / 8] | 1U << (i % 8));
    }
  }
}

void raiseCapitals(std::string& spelling, std::size_t from, std::string_view capitals) {
  // The last byte of capitals may cover positions past the spelling's end, so the shorter of the
  // two bounds the loop.
  const std::size_t end = std::min(spelling.size(), from + 8 * capitals.size());
  for (std::size_t i = from; i < end; ++i) {
    const auto bits = static_cast<unsigned char>(capitals[(i - from) / 8]);
    if ((bits >> ((i - from) % 8) & 1U) != 0) {
      spelling[i] = static_cast<char>(spelling[i] - 'a' + 'A');
    }
  }
}

std::string nameKey(std::string_view name, bool fold) {
  if (!fold) {
    return std::string(name);
  }
  std::string key;
  std::string capitals;
  foldName(name, key, capitals);
  return key;
}

bool sameName(std::string_view a, std::string_view b, bool fold) {
  return fold ? nameKey(a, true) == nameKey(b, true) : a == b;
}

void countSpelling(std::vector<SpellingUse>& uses, std::string_view name, std::uint64_t tests,
                   std::int64_t latest, std::size_t most) {
  auto use = std::find_if(uses.begin(), uses.end(),
                          [name](const SpellingUse& u) { return u.name == name; });
  if (use == uses.end()) {
    if (uses.size() >= most) {
      return;
    }
    // Starts at zero tests because the shared lines below add this call's count for new and known
    // spellings alike.
    use = uses.insert(uses.end(), {std::string(name), 0, latest});
  }
  use->tests += tests;
  use->latest = std::max(use->latest, latest);
}

const SpellingUse& shownSpelling(std::span<const SpellingUse> uses) {
  return *std::min_element(
      uses.begin(), uses.end(), [](const SpellingUse& a, const SpellingUse& b) {
        // Tests and latest are compared with a and b exchanged so that the minimum has the largest
        // values; names keep their order. With 3 tests each, latest 12 beats latest 10.
        return std::tie(b.tests, b.latest, a.name) < std::tie(a.tests, a.latest, b.name);
      });
}

}  // namespace history
