// Arbitrary bytes as names, one a line: the first half roster names without
// tests, the rest names found in the records. Each roster name's hints must
// be just the names that nameEdits puts within CloseEdits, nearest first,
// then in their order, leaving out names over LongestHintedName letters:
// the first `most` of them, `most` drawn from the input's length (0 to 3,
// or all of them).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/base/name_hints.h"
#include "history/base/text.h"
#include "history/model/model.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> found;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    found.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return found;
}

// Letters of the folded name: valid UTF-8 characters, and other bytes one each.
std::size_t letterCount(std::string_view name) {
  const std::string key = history::nameKey(name, true);
  std::size_t count = 0;
  for (std::size_t at = 0; at < key.size(); ++count) {
    char32_t code = 0;
    const bool ascii = static_cast<unsigned char>(key[at]) < 0x80;
    at += ascii ? 1 : std::max<std::size_t>(history::utf8Length(key.substr(at), code), 1);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> names =
      lines(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto half = static_cast<std::ptrdiff_t>(names.size() / 2);
  const std::vector<std::string> absent(names.begin(), names.begin() + half);
  const std::vector<std::string> unmatched(names.begin() + half, names.end());
  constexpr std::size_t MostAsked = 4;  // 4: all of them
  const std::size_t most = size % (MostAsked + 1) == MostAsked ? SIZE_MAX : size % (MostAsked + 1);
  const auto hints = history::closeNames(absent, unmatched, most);
  check(hints.size() == absent.size());
  for (std::size_t a = 0; a < absent.size(); ++a) {
    std::vector<std::pair<int, std::size_t>> expected;
    for (std::size_t u = 0; u < unmatched.size(); ++u) {
      const int edits = history::nameEdits(absent[a], unmatched[u]);
      check(edits == history::nameEdits(unmatched[u], absent[a]));
      check(edits >= 0 && edits <= history::CloseEdits + 1);
      const bool hinted = letterCount(absent[a]) <= history::LongestHintedName &&
                          letterCount(unmatched[u]) <= history::LongestHintedName;
      if (hinted && edits <= history::CloseEdits) {
        expected.emplace_back(edits, u);
      }
    }
    std::ranges::sort(expected);
    expected.resize(std::min(expected.size(), most));
    check(std::ranges::equal(hints[a], expected, {}, {}, &std::pair<int, std::size_t>::second));
  }
  return 0;
}
