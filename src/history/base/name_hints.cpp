// How close names are found without comparing every pair: two names within
// two edits become one name once at most two letters are deleted from each
// (a swap deletes one letter on each side, a substitution too, an insert or
// delete one on one side). So every unmatched name files each of its
// variants with up to two letters deleted in an index, each roster name
// looks its own variants up there, and each name found is checked with the
// distance itself, which stops once it passes two edits.
//
// Variants are filed by a polynomial hash modulo the prime 2^61 - 1, whose
// base comes from the process's SipHash key (group_index.h): two different
// strings of up to 64 letters share a hash under at most 64 of the 2^61 - 1
// bases, so without the key no file can aim its variants at one bucket. One
// name's variant hashes follow from its prefix and suffix hashes with two
// multiplications each. A hash collision only brings a name to be checked.
//
// A report shows a few hints a name, and keeps no more: memory grows with
// the names, not with the pairs of close ones. The search goes from the
// variants of no deletion to those of two, and stops once it has as many
// names as asked for nearer than any it could still meet (see hintsFor), so
// that where names crowd together few are checked. 20,000 numbered names,
// "Pupil 00001" to "Pupil 20000", against "Pupil 20001" to "Pupil 40000"
// (1.9 million close pairs) took 1.3 s and 10,000 names each within two
// edits of 10,000 others 7.1 s and 795 MB with every hint kept; with three
// kept, 0.14 s and 0.07 s in 42 MB, where 20,000 random names against 20,000
// take 0.13 s (bench/name_hints, Release build).
#include "history/base/name_hints.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <utility>

#include "history/base/group_index.h"
#include "history/base/names.h"
#include "history/base/text.h"

namespace history {
namespace {

using Letters = std::u32string;
using LettersView = std::u32string_view;

constexpr int Over = CloseEdits + 1;  // any distance past CloseEdits
constexpr char32_t PastUnicode = 0x110000;

// A name as nameKey folds it, as letters: UTF-8 characters as their code
// points, and each byte outside valid UTF-8 as a value past Unicode's.
Letters lettersOf(std::string_view name) {
  const std::string key = nameKey(name, true);
  const std::string_view rest(key);
  Letters letters;
  for (std::size_t at = 0; at < rest.size();) {
    const auto byte = static_cast<unsigned char>(rest[at]);
    char32_t code = byte;
    const std::size_t length = byte < 0x80 ? 1 : utf8Length(rest.substr(at), code);
    letters += length == 0 ? PastUnicode + byte : code;
    at += std::max<std::size_t>(length, 1);
  }
  return letters;
}

// One row of the distance table, only the cells within CloseEdits of the
// diagonal (no path through a cell further out stays within CloseEdits).
// Cell k of row i is the distance of a's first i letters to b's first
// i - CloseEdits + k letters, capped at Over.
using Band = std::array<int, 2 * CloseEdits + 1>;

// Row 0: j letters of b are j inserts.
Band firstRow(LettersView b) {
  Band row;
  row.fill(Over);
  for (std::size_t j = 0; j <= std::min<std::size_t>(b.size(), CloseEdits); ++j) {
    row[j + CloseEdits] = static_cast<int>(j);
  }
  return row;
}

// Row i >= 1, from the two rows above it.
Band nextRow(LettersView a, LettersView b, std::size_t i, const Band& above, const Band& twoAbove) {
  Band row;
  row.fill(Over);
  for (std::size_t k = 0; k < row.size(); ++k) {
    const auto j = static_cast<std::ptrdiff_t>(i + k) - CloseEdits;
    if (j < 0 || j > static_cast<std::ptrdiff_t>(b.size())) {
      continue;
    }
    const auto bj = static_cast<std::size_t>(j);
    if (bj == 0) {
      row[k] = std::min<int>(static_cast<int>(i), Over);
      continue;
    }
    int best = above[k] + (a[i - 1] == b[bj - 1] ? 0 : 1);  // substitute or keep
    if (k + 1 < row.size()) {
      best = std::min(best, above[k + 1] + 1);  // delete a[i - 1]
    }
    if (k > 0) {
      best = std::min(best, row[k - 1] + 1);  // insert b[j - 1]
    }
    if (i > 1 && bj > 1 && a[i - 1] == b[bj - 2] && a[i - 2] == b[bj - 1]) {
      best = std::min(best, twoAbove[k] + 1);  // swap
    }
    row[k] = std::min(best, Over);
  }
  return row;
}

// Letters that both names start with, or end with, take no edit: drops them.
// The check then spends nothing on a shared family name or numbering: the
// crowded names described at the top took 3.8 s without this, 1.4 s with
// it, and bench/name_hints's near ones 0.26 s of processor time, then 0.17.
void dropCommonEnds(LettersView& a, LettersView& b) {
  const std::size_t start = std::ranges::mismatch(a, b).in1 - a.begin();
  a.remove_prefix(start);
  b.remove_prefix(start);
  const std::size_t end =
      std::ranges::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend()).in1 - a.rbegin();
  a.remove_suffix(end);
  b.remove_suffix(end);
}

int editsBetween(LettersView a, LettersView b) {
  dropCommonEnds(a, b);
  const std::size_t longer = std::max(a.size(), b.size());
  if (longer - std::min(a.size(), b.size()) > CloseEdits) {
    return Over;
  }
  Band twoAbove;
  twoAbove.fill(Over);
  Band above = firstRow(b);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    Band row = nextRow(a, b, i, above, twoAbove);
    // A row past CloseEdits: so is every later cell, as a swap from the row
    // above costs no less than the step down its diagonal into this row.
    if (std::ranges::min(row) == Over) {
      return Over;
    }
    twoAbove = above;
    above = row;
  }
  return above[b.size() + CloseEdits - a.size()];
}

// Tells the first time a value is seen since the last next(): an
// open-addressing table of the values, emptied by moving on to a new mark.
// The values are hashes under the secret base, so their low bits spread.
// Sorting each name's variants to drop the repeated ones instead took
// 0.38 s of processor time for bench/name_hints's random names, against 0.33.
class FirstSeen {
 public:
  void next() { ++mark_; }

  bool first(std::uint64_t value) {
    for (std::size_t at = value & (Slots - 1);; at = (at + 1) & (Slots - 1)) {
      if (marks_[at] != mark_) {
        marks_[at] = mark_;
        values_[at] = value;
        return true;
      }
      if (values_[at] == value) {
        return false;
      }
    }
  }

 private:
  // Over twice the variants of the longest name hinted (2,081 for 64 letters).
  static constexpr std::size_t Slots = 4096;
  std::vector<std::uint64_t> values_ = std::vector<std::uint64_t>(Slots);
  std::vector<std::uint64_t> marks_ = std::vector<std::uint64_t>(Slots);
  std::uint64_t mark_ = 1;
};

// Polynomial hashes of letter strings modulo 2^61 - 1 under one secret base.
class VariantHasher {
 public:
  static constexpr std::uint64_t Prime = (std::uint64_t{1} << 61U) - 1;

  VariantHasher() {
    powers_[0] = 1;
    for (std::size_t n = 1; n < powers_.size(); ++n) {
      powers_[n] = times(powers_[n - 1], base_);
    }
  }

  // Appends to `out` the hashes of `name` with `deletions` letters (0 to
  // CloseEdits) deleted, each once.
  void appendVariants(LettersView name, int deletions, std::vector<std::uint64_t>& out);

 private:
  static std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum >= Prime ? sum - Prime : sum;
  }

  // a * b modulo Prime, for a and b below it; never Prime itself, since
  // Prime divides no product of two smaller numbers.
  static std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return plus(static_cast<std::uint64_t>(product) & Prime,
                static_cast<std::uint64_t>(product >> 61U));
  }

  // A letter's term: one more than its value, so that no letter counts as none.
  static std::uint64_t term(char32_t letter) { return std::uint64_t{letter} + 1; }

  // Drawn from the process key: never below 2^16.
  std::uint64_t base_ = KeyedNameHash{}("name hints") % (Prime - (std::uint64_t{1} << 16U)) +
                        (std::uint64_t{1} << 16U);
  std::array<std::uint64_t, LongestHintedName + 1> powers_{};
  FirstSeen seen_;
};

void VariantHasher::appendVariants(LettersView name, int deletions,
                                   std::vector<std::uint64_t>& out) {
  const std::size_t n = name.size();
  // prefix[i]: hash of the first i letters; suffix[i]: of the letters from i.
  std::array<std::uint64_t, LongestHintedName + 1> prefix{};
  std::array<std::uint64_t, LongestHintedName + 2> suffix{};
  for (std::size_t i = 0; i < n; ++i) {
    prefix[i + 1] = plus(times(prefix[i], base_), term(name[i]));
    suffix[n - 1 - i] = plus(times(term(name[n - 1 - i]), powers_[i]), suffix[n - i]);
  }
  seen_.next();
  const auto keep = [&](std::uint64_t variant) {
    if (seen_.first(variant)) {
      out.push_back(variant);
    }
  };
  if (deletions == 0) {
    keep(prefix[n]);
    return;
  }
  for (std::size_t first = 0; first < n; ++first) {
    if (deletions == 1) {
      keep(plus(times(prefix[first], powers_[n - first - 1]), suffix[first + 1]));
      continue;
    }
    // kept: the hash of the letters before `second`, but for `first`
    std::uint64_t kept = prefix[first];
    for (std::size_t second = first + 1; second < n; ++second) {
      keep(plus(times(kept, powers_[n - second - 1]), suffix[second + 1]));
      kept = plus(times(kept, base_), term(name[second]));
    }
  }
}

// The unmatched names' variants, grouped by the low bits of their hash.
// An entry keeps 30 other bits of the hash, and how many letters the
// variant lacks, beside the name's number: a match of those bits and the
// low bits that is no match of the whole hash only brings a name to be
// checked. Fewer than 2^32 names: that many would not fit in memory with
// their variants anyway.
class VariantIndex {
 public:
  VariantIndex(std::span<const Letters> names, VariantHasher& hasher);

  // Start fetching the memory that forEachName reads for `variant`: first
  // prefetchBucket for a name's every variant, then prefetchEntries. In
  // bench/name_hints, without them: 0.28 s of processor time for the random
  // names, 0.46 s for the near ones; with them: 0.24 s and 0.33 s.
  void prefetchBucket(std::uint64_t variant) const {
    __builtin_prefetch(&starts_[variant & mask_]);
  }
  void prefetchEntries(std::uint64_t variant) const {
    __builtin_prefetch(entries_.data() + starts_[variant & mask_]);  // may be the end
  }

  // Calls `take` with the number of every name filed under `variant` with
  // `fewest` to `most` letters deleted.
  template <typename Take>
  void forEachName(std::uint64_t variant, int fewest, int most, const Take& take) const {
    const std::size_t bucket = variant & mask_;
    for (std::size_t at = starts_[bucket]; at < starts_[bucket + 1]; ++at) {
      const Entry entry = entries_[at];
      const auto deletions = static_cast<int>(entry.tag & DeletionBits);
      if ((entry.tag & ~DeletionBits) == tagOf(variant) && deletions >= fewest &&
          deletions <= most) {
        take(entry.name);
      }
    }
  }

 private:
  struct Entry {
    std::uint32_t tag = 0;  // tagOf(variant), and the letters deleted in its low bits
    std::uint32_t name = 0;
  };
  static constexpr std::uint32_t DeletionBits = 3;
  static_assert(CloseEdits <= DeletionBits);

  static std::uint32_t tagOf(std::uint64_t variant) {
    return static_cast<std::uint32_t>(variant >> 29U) & ~DeletionBits;
  }

  std::vector<std::uint32_t> starts_;  // each bucket's first entry, then the end
  std::vector<Entry> entries_;         // by bucket
  std::uint64_t mask_ = 0;
};

VariantIndex::VariantIndex(std::span<const Letters> names, VariantHasher& hasher) {
  std::vector<std::uint64_t> variants;
  // Room for every variant, before those seen twice are taken out.
  variants.reserve(std::accumulate(
      names.begin(), names.end(), std::size_t{0}, [](std::size_t most, const Letters& name) {
        const std::size_t n = name.size();
        return most + (n <= LongestHintedName ? 1 + n * (n + 1) / 2 : 0);
      }));
  // The first variant of each name's each number of deletions, then the end.
  std::vector<std::uint32_t> firstOf;
  for (const Letters& name : names) {
    for (int deletions = 0; deletions <= CloseEdits; ++deletions) {
      firstOf.push_back(static_cast<std::uint32_t>(variants.size()));
      if (name.size() <= LongestHintedName) {
        hasher.appendVariants(name, deletions, variants);
      }
    }
  }
  firstOf.push_back(static_cast<std::uint32_t>(variants.size()));
  // One or two entries a bucket. Each bucket's end first, counted down to its start.
  mask_ = std::bit_ceil(std::max<std::size_t>(variants.size(), 2)) / 2 - 1;
  starts_.assign(mask_ + 2, 0);
  for (const std::uint64_t variant : variants) {
    ++starts_[variant & mask_];
  }
  for (std::size_t bucket = 1; bucket < starts_.size(); ++bucket) {
    starts_[bucket] += starts_[bucket - 1];
  }
  entries_.resize(variants.size());
  for (std::size_t run = 0; run + 1 < firstOf.size(); ++run) {
    const auto name = static_cast<std::uint32_t>(run / (CloseEdits + 1));
    const auto deletions = static_cast<std::uint32_t>(run % (CloseEdits + 1));
    for (std::size_t at = firstOf[run]; at < firstOf[run + 1]; ++at) {
      entries_[--starts_[variants[at] & mask_]] = {tagOf(variants[at]) | deletions, name};
    }
  }
}

// The nearest names found, at most `most`, nearest first, then by number.
class Nearest {
 public:
  explicit Nearest(std::size_t most) : most_(most) {}

  // Whether a name of `edits` or more, numbered `name`, may be among them.
  [[nodiscard]] bool mayTake(int edits, std::size_t name) const {
    return kept_.size() < most_ || std::pair(edits, name) < kept_.back();
  }
  // Whether no name of `edits` or more may be among them.
  [[nodiscard]] bool closedTo(int edits) const {
    return kept_.size() == most_ && kept_.back().first < edits;
  }
  // Takes a name if it is among the nearest so far. Once full, kept_ stays sorted.
  void take(int edits, std::size_t name) {
    if (kept_.size() < most_) {
      kept_.emplace_back(edits, name);
      if (kept_.size() == most_) {
        std::ranges::sort(kept_);
      }
      return;
    }
    if (!mayTake(edits, name)) {
      return;
    }
    kept_.back() = {edits, name};
    for (std::size_t at = kept_.size() - 1; at > 0 && kept_[at] < kept_[at - 1]; --at) {
      std::swap(kept_[at], kept_[at - 1]);
    }
  }
  [[nodiscard]] std::vector<std::size_t> names() {
    std::ranges::sort(kept_);
    std::vector<std::size_t> names(kept_.size());
    std::ranges::transform(kept_, names.begin(), &std::pair<int, std::size_t>::second);
    return names;
  }

 private:
  std::size_t most_;
  std::vector<std::pair<int, std::size_t>> kept_;  // edits, name
};

// What one roster name's search needs beside the indexes: the names, the
// marks of those checked, and the roster name's variants by letters deleted.
struct Search {
  LettersView name;
  std::span<const Letters> unmatched;
  std::vector<std::size_t>* seen;  // `mark` for the names already met
  std::size_t mark = 0;
  std::array<std::vector<std::uint64_t>, CloseEdits + 1> variants;
};

// Meets the names filed under the variants: each is checked unless it cannot
// be among the nearest, being at least `atLeast` edits away.
void meet(Search& search, std::span<const std::uint64_t> variants, const VariantIndex& index,
          std::pair<int, int> theirDeletions, int atLeast, Nearest& nearest) {
  for (const std::uint64_t variant : variants) {
    index.prefetchBucket(variant);
  }
  for (const std::uint64_t variant : variants) {
    index.prefetchEntries(variant);
  }
  for (const std::uint64_t variant : variants) {
    index.forEachName(
        variant, theirDeletions.first, theirDeletions.second, [&](std::size_t candidate) {
          std::size_t& met = (*search.seen)[candidate];
          if (met == search.mark) {
            return;
          }
          met = search.mark;
          if (!nearest.mayTake(atLeast, candidate)) {
            return;
          }
          if (const int edits = editsBetween(search.name, search.unmatched[candidate]);
              edits <= CloseEdits) {
            nearest.take(edits, candidate);
          }
        });
  }
}

// The close names of one roster name, at most `most`, nearest first, then by
// number. Two names d edits apart share a variant with at most d letters
// deleted from each, so the search goes by d: names first met where d
// letters are deleted from one side and at most d from the other are d or
// more edits away, and once `most` names nearer than that are found, no
// later one can be among them. A roster name with thousands of close names
// is done after the variants of one deletion.
std::vector<std::size_t> hintsFor(Search& search, const VariantIndex& index, VariantHasher& hasher,
                                  std::size_t most) {
  for (int deletions = 0; deletions <= CloseEdits; ++deletions) {
    hasher.appendVariants(search.name, deletions, search.variants.at(deletions));
  }
  Nearest nearest(most);
  for (int stage = 0; stage <= CloseEdits && !nearest.closedTo(stage); ++stage) {
    // The pairs of deletions whose larger is `stage`: this many from the
    // roster name and at most as many from the other, then fewer from the
    // roster name and this many from the other.
    meet(search, search.variants.at(stage), index, {0, stage}, stage, nearest);
    for (int own = 0; own < stage; ++own) {
      meet(search, search.variants.at(own), index, {stage, stage}, stage, nearest);
    }
  }
  return nearest.names();
}

std::vector<Letters> lettersOfAll(std::span<const std::string> names) {
  std::vector<Letters> all(names.size());
  std::ranges::transform(names, all.begin(), lettersOf);
  return all;
}

}  // namespace

int nameEdits(std::string_view a, std::string_view b) {
  return editsBetween(lettersOf(a), lettersOf(b));
}

std::vector<std::vector<std::size_t>> closeNames(std::span<const std::string> absent,
                                                 std::span<const std::string> unmatched,
                                                 std::size_t most) {
  VariantHasher hasher;
  const std::vector<Letters> candidates = lettersOfAll(unmatched);
  const VariantIndex index(candidates, hasher);
  std::vector<std::size_t> seen(unmatched.size(), 0);
  std::vector<std::vector<std::size_t>> hints(absent.size());
  for (std::size_t at = 0; at < absent.size() && most > 0; ++at) {
    const Letters name = lettersOf(absent[at]);
    if (name.size() <= LongestHintedName) {
      Search search{name, candidates, &seen, at + 1, {}};
      hints[at] = hintsFor(search, index, hasher, most);
    }
  }
  return hints;
}

}  // namespace history
