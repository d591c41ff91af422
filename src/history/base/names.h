// Which names are one player's: the rule every form and the live view share.
// Stage: base; includes nothing of the report's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace history {

/// A name without surrounding ASCII blanks (spaces and tabs).
std::string_view trimmedName(std::string_view name);

/// What names are grouped by: the name's bytes, or with `fold`, the name
/// trimmed and in ASCII lower case.
std::string nameKey(std::string_view name, bool fold);

/// True when two names are one player's: the same bytes, or with `fold`, the
/// same but for ASCII case and surrounding blanks.
bool sameName(std::string_view a, std::string_view b, bool fold);

/// Bytes of capital bits a spelling of `length` bytes takes: bit i % 8 of
/// byte i / 8 says whether byte i is an ASCII capital. Folding is ASCII
/// only, so a key and its capitals always give the spelling back.
constexpr std::size_t capitalBytes(std::size_t length) { return (length + 7) / 8; }

/// The folded key of `name` (nameKey(name, true)) into `key`, and its
/// spelling's capitals (capitalBytes(key.size()) bytes) into `capitals`, in
/// one pass over the name: the class benchmark's report took 8 ms more of
/// its 200 with the name trimmed and folded a byte at a time, and the
/// capitals apart.
void foldName(std::string_view name, std::string& key, std::string& capitals);

/// A spelling's bytes from `from` on marked in `capitals` (bit 0 of its
/// first byte for byte `from`, a multiple of 8) back in upper case.
void raiseCapitals(std::string& spelling, std::size_t from, std::string_view capitals);

/// How often tests spell a player one way, and the start of the latest of
/// them (as TestOrder::when).
struct SpellingUse {
  std::string name;
  std::uint64_t tests = 0;
  std::int64_t latest = 0;
  friend bool operator==(const SpellingUse&, const SpellingUse&) = default;
};

/// Adds `tests` tests that spell the player `name`, the latest at `latest`,
/// to `uses`; a spelling not yet counted is left out once `uses` holds
/// `most` (a file may hold a name in every mix of cases).
void countSpelling(std::vector<SpellingUse>& uses, std::string_view name, std::uint64_t tests,
                   std::int64_t latest, std::size_t most = SIZE_MAX);

/// The spelling a player is shown by, of those their tests use (at least
/// one): the one most tests use; of two used alike, the one of the later
/// test, then the first in byte order, whatever the order files were read in.
const SpellingUse& shownSpelling(std::span<const SpellingUse> uses);

}  // namespace history
