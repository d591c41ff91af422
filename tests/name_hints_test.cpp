#include "history/base/name_hints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using history::closeNames;
using history::nameEdits;
using Hints = std::vector<std::vector<std::size_t>>;

struct EditCase {
  const char* a;
  const char* b;
  int edits;  // 3: more than two
};

TEST(NameEdits, CountsEachKindOfEditUpToTwo) {
  const std::vector<EditCase> cases{
      {"Jonas Berg", "Jonas Berg", 0},
      {"Jonas Berg", "Jonas Bergs", 1},  // insert
      {"Jonas Berg", "Jonas Bergen", 2},
      {"Jonas Berg", "Jonas Bergens", 3},
      {"Jonas Berg", "Jonas Ber", 1},  // delete
      {"Jonas Berg", "Jonas Be", 2},
      {"Jonas Berg", "Jonas B", 3},
      {"Jonas Berg", "Jonas Burg", 1},  // substitute
      {"Jonas Berg", "Jonas Burk", 2},
      {"Jonas Berg", "Jonas Murk", 3},
      {"Jonas Berg", "Jonsa Berg", 1},  // swap neighbours
      {"Jonas Berg", "Jonsa Breg", 2},
      {"Jonas Berg", "oJnsa Breg", 3},
      {"Jonas Berg", "Jonsa Burg", 2},  // mixed
      {"Jonas Berg", "Jonnas Brg", 2},
      {"Jonas Berg", "Jonsa Bregt", 3},
      {"abcdefghij", "jihgfedcba", 3},
      // No letter is edited twice: "ca" to "abc" is a swap then an insert
      // between the swapped letters, which counts as three.
      {"ca", "abc", 3},
      {"", "", 0},
      {"", "ab", 2},
      {"", "abc", 3},
  };
  for (const auto& [a, b, edits] : cases) {
    EXPECT_EQ(nameEdits(a, b), edits) << a << " / " << b;
    // The count must not depend on which name comes first: an insertion in one direction is a
    // deletion in the other.
    EXPECT_EQ(nameEdits(b, a), edits) << b << " / " << a;
  }
}

TEST(NameEdits, FoldsAsciiCaseAndSurroundingBlanksOnly) {
  const std::vector<EditCase> cases{
      {"  JONAS berg\t", "Jonas Berg", 0},
      {"   ", "a", 1},
      {"Jonas  Berg", "Jonas Berg", 1},  // blanks inside count
      {"ÅSA", "Åsa", 0},
      {"Åsa", "åsa", 1},  // no case folding past ASCII
  };
  for (const auto& [a, b, edits] : cases) {
    EXPECT_EQ(nameEdits(a, b), edits) << a << " / " << b;
  }
}

TEST(NameEdits, CountsAUtf8CharacterAsOneLetter) {
  // Counted by bytes, "ö" for "o" would cost two edits, one byte replaced and one dropped. In the
  // last case each lone lead byte is a letter, which leaves one deletion.
  const std::vector<EditCase> cases{
      {"Björn", "Bjorn", 1},  // two bytes for one
      {"Björn", "Bjrön", 1},
      {"Jürgen Müller", "Jurgen Muller", 2},
      {"Jürgen Müller", "Jurgen Mueller", 3},
      {"Bj\xF6rn", "Bjorn", 1},  // a byte outside UTF-8 is a letter of its own
      {"Bj\xF6rn", "Björn", 1},
      {"\xC3\xC3", "\xC3", 1},
  };
  for (const auto& [a, b, edits] : cases) {
    EXPECT_EQ(nameEdits(a, b), edits) << a << " / " << b;
  }
}

TEST(CloseNames, GivesTheNearestFirstThenTheRecordsOrder) {
  const std::vector<std::string> absent{"Jonas Berg", "Mia Holm", "Zoe"};
  const std::vector<std::string> unmatched{
      "Jonas Burk",  // 2
      "jonas berg",  // 0
      "Jonsa Berg",  // 1
      "Jonas Murk",  // 3: no hint
      "Jonas Burg",  // 1
      "Mia Hlom",    // Mia Holm's
      "Joa",         // 2 from Zoe
      "Zoë",         // 1 from Zoe
  };
  // Jonas Berg's hints are 0, 1, 1 and 2 edits away; the two at one edit keep their order in the
  // list, 2 before 4. Zoë at one edit comes before Joa at two although it stands later.
  EXPECT_EQ(closeNames(absent, unmatched), (Hints{{1, 2, 4, 0}, {5}, {7, 6}}));
}

TEST(CloseNames, GivesTheNearestFewWhenAskedForFew) {
  const std::vector<std::string> absent{"Jonas Berg", "Mia Holm", "Zoe"};
  // The nearest met last: kept over the farther ones met before it.
  const std::vector<std::string> unmatched{"Jonas Burk", "Jonas Bork", "Jonas Murk", "Jonsa Berg",
                                           "Mia Hlom",   "Joa",        "Zoë",        "jonas berg"};
  const std::vector<std::pair<std::size_t, Hints>> cases{
      {0, {{}, {}, {}}},
      {1, {{7}, {4}, {6}}},
      {2, {{7, 3}, {4}, {6, 5}}},
      {3, {{7, 3, 0}, {4}, {6, 5}}},
      {4, {{7, 3, 0, 1}, {4}, {6, 5}}},
  };
  for (const auto& [most, hints] : cases) {
    EXPECT_EQ(closeNames(absent, unmatched, most), hints) << most;
  }
}

TEST(CloseNames, EmptyListsGiveNoHints) {
  const std::vector<std::string> none;
  const std::vector<std::string> some{"Ada", "Ida"};
  EXPECT_EQ(closeNames(none, some), Hints{});
  EXPECT_EQ(closeNames(some, none), (Hints{{}, {}}));
  EXPECT_EQ(closeNames(none, none), Hints{});
  // The empty name is two edits from any name of two letters.
  EXPECT_EQ(closeNames(std::vector<std::string>{""}, std::vector<std::string>{"Al", "Ada", " "}),
            (Hints{{2, 0}}));
}

TEST(CloseNames, SkipsNamesOverTheLongestHinted) {
  const std::string longest(history::LongestHintedName, 'a');
  std::string accented;  // as long in letters, twice in bytes
  for (std::size_t i = 0; i < history::LongestHintedName; ++i) {
    accented += "ö";
  }
  // Only its length keeps the second name from a hint: one substitution turns it into unmatched
  // name 1, but both are a letter over the limit. The third is at the limit in letters though over
  // it in bytes.
  const std::vector<std::string> absent{longest, longest + "a", accented};
  const std::vector<std::string> unmatched{longest.substr(1) + "b", longest + "b",
                                           accented.substr(2) + "o"};
  EXPECT_EQ(closeNames(absent, unmatched), (Hints{{0}, {}, {2}}));
  // Not one name short enough to file.
  EXPECT_EQ(closeNames(absent, std::span(unmatched).subspan(1, 1)), (Hints{{}, {}, {}}));
}

// The reference: optimal string alignment over whole letters, every cell.
int plainEdits(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // d[i][j] is the fewest edits that turn the first i letters of a into the first j of b, so the
  // answer stands in the last cell.
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    for (std::size_t j = 0; j <= b.size(); ++j) {
      // With one side empty the other is wholly inserted or deleted, and i + j is just its length.
      if (i == 0 || j == 0) {
        d[i][j] = static_cast<int>(i + j);
        continue;
      }
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap goes back two rows and two columns, past both letters, so neither can be edited
      // again. That is why "ca" to "abc" costs three here too.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Random names over few letters, so that many are near one another, each
// held as its letters, folded, beside the spelling handed to closeNames.
class NearNames {
 public:
  // The reference compares letters and closeNames gets spelling; both must fold to the same name,
  // or comparing the results means nothing.
  struct Name {
    std::vector<std::string> letters;  // folded
    std::string spelling;
  };

  Name random() {
    std::vector<std::string> letters(3 + draw(8));
    for (auto& letter : letters) {
      letter = Alphabet[draw(Alphabet.size())];
    }
    return spelt(std::move(letters));
  }

  // `name` after up to four random edits.
  Name near(const Name& name) {
    std::vector<std::string> letters = name.letters;
    // Zero to four edits reach both sides of the limit of two. The number drawn is no measure of
    // the distance, since edits can undo one another and a swap at the last letter does nothing.
    for (std::size_t edits = draw(5); edits > 0; --edits) {
      // Deletions can have emptied the name, and draw(0) would divide by zero. An insertion at
      // this position goes before the letter there.
      const std::size_t at = letters.empty() ? 0 : draw(letters.size());
      const std::string letter = Alphabet[draw(Alphabet.size())];
      switch (draw(4)) {
        case 0:
          letters.insert(letters.begin() + static_cast<std::ptrdiff_t>(at), letter);
          break;
        case 1:
          if (!letters.empty()) {
            letters.erase(letters.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
        case 2:
          if (!letters.empty()) {
            letters[at] = letter;
          }
          break;
        default:
          if (at + 1 < letters.size()) {
            std::swap(letters[at], letters[at + 1]);
          }
      }
    }
    return spelt(std::move(letters));
  }

 private:
  static constexpr std::array<const char*, 7> Alphabet{"a", "b", "c", "o", " ", "ö", "é"};

  std::size_t draw(std::size_t below) { return random_() % below; }

  // The letters, with some in upper case and blanks around them.
  Name spelt(std::vector<std::string> letters) {
    // closeNames ignores blanks at the ends of a spelling; left in the letters, they would count
    // as edits in plainEdits. The list may end up empty.
    while (!letters.empty() && letters.front() == " ") {
      letters.erase(letters.begin());
    }
    while (!letters.empty() && letters.back() == " ") {
      letters.pop_back();
    }
    std::string spelling(draw(2), ' ');
    for (const std::string& letter : letters) {
      // Only ASCII letters change case, because an upper case Ö would not fold back to ö. For 'b'
      // the sum below is 98 - 97 + 65 = 66, 'B'.
      const bool upper = letter.size() == 1 && letter[0] != ' ' && draw(3) == 0;
      spelling += upper ? std::string(1, static_cast<char>(letter[0] - 'a' + 'A')) : letter;
    }
    spelling += draw(3) == 0 ? "\t" : "";
    return {std::move(letters), std::move(spelling)};
  }

  std::mt19937 random_{20261215};
};

TEST(CloseNames, AgreesWithEveryPairCompared) {
  NearNames names;
  std::vector<NearNames::Name> absent;
  std::vector<NearNames::Name> unmatched;
  for (int i = 0; i < 200; ++i) {
    absent.push_back(names.random());
    unmatched.push_back(names.near(absent.back()));
    unmatched.push_back(names.near(absent.back()));
    unmatched.push_back(names.random());
  }
  std::vector<std::string> absentSpelt;
  std::vector<std::string> unmatchedSpelt;
  std::ranges::transform(absent, std::back_inserter(absentSpelt), &NearNames::Name::spelling);
  std::ranges::transform(unmatched, std::back_inserter(unmatchedSpelt), &NearNames::Name::spelling);
  const Hints hints = closeNames(absentSpelt, unmatchedSpelt);
  // Stops the test on a mismatch, because the loop below indexes hints by absent name.
  ASSERT_EQ(hints.size(), absent.size());
  std::size_t closePairs = 0;
  for (std::size_t a = 0; a < absent.size(); ++a) {
    std::vector<std::pair<int, std::size_t>> expected;
    for (std::size_t u = 0; u < unmatched.size(); ++u) {
      if (const int edits = plainEdits(absent[a].letters, unmatched[u].letters); edits <= 2) {
        expected.emplace_back(edits, u);
      }
    }
    // Pairs sort by edits and then by index, the same order that closeNames must give.
    std::ranges::sort(expected);
    std::vector<std::size_t> indices;
    for (const auto& [edits, u] : expected) {
      indices.push_back(u);
    }
    EXPECT_EQ(hints[a], indices) << absentSpelt[a];
    closePairs += indices.size();
  }
  EXPECT_GT(closePairs, absent.size());  // the names are near enough to test something
}

// A few asked for: the first of all the hints, whichever are met first.
TEST(CloseNames, FewAskedForAreTheFirstOfAll) {
  NearNames names;
  std::vector<std::string> absent;
  std::vector<std::string> unmatched;
  for (int i = 0; i < 200; ++i) {
    const NearNames::Name name = names.random();
    absent.push_back(name.spelling);
    for (int near = 0; near < 4; ++near) {
      unmatched.push_back(names.near(name).spelling);
    }
  }
  const Hints all = closeNames(absent, unmatched);
  std::size_t cut = 0;  // lists longer than the most asked for
  for (const std::size_t most : {1, 2, 3}) {
    const Hints few = closeNames(absent, unmatched, most);
    ASSERT_EQ(few.size(), all.size());
    for (std::size_t a = 0; a < all.size(); ++a) {
      const std::vector<std::size_t> first(
          all[a].begin(),
          all[a].begin() + static_cast<std::ptrdiff_t>(std::min(most, all[a].size())));
      EXPECT_EQ(few[a], first) << absent[a] << " " << most;
      cut += all[a].size() > most ? 1 : 0;
    }
  }
  EXPECT_GT(cut, absent.size());  // enough names have more hints than asked for
}

}  // namespace
