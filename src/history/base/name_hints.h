// "Did you mean": for a roster name with no tests, the names in the records
// that are likely the same pupil spelt another way ("Jonas Berg" on the
// roster, "Jonas Burg" or "Jonsa Berg" in the records).
// Stage: base; includes no other stage.
//
// Two names are close when one to two edits turn one into the other: insert,
// delete or substitute a letter, or swap two neighbouring letters (the
// optimal string alignment distance, where no letter is edited twice). Names
// compare as nameKey(name, true) gives them: trimmed of surrounding blanks,
// in ASCII lower case. A letter is a byte, or a whole valid UTF-8 character
// ("Björn" is one edit from "Bjorn"); there is no Unicode normalisation, so a
// letter written as a base and a combining mark counts as two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace history {

/// The edits that make two names close: at most this many.
constexpr int CloseEdits = 2;

/// Names longer than this many letters get no hints and are nobody's hint:
/// they are rare, and the index holds about n^2/2 variants of a name of n.
constexpr std::size_t LongestHintedName = 64;

/// The edits between two names as closeNames counts them, after folding:
/// 0 to CloseEdits, or CloseEdits + 1 for any more.
int nameEdits(std::string_view a, std::string_view b);

/// For each name of `absent` (roster names without tests), the indices into
/// `unmatched` (names in the records but not on the roster) of the names
/// close to it: nearest first, ties in the order of `unmatched`, the first
/// `most` of them. A report asks for the few it shows: memory then grows
/// with the names, not with the pairs of close ones.
std::vector<std::vector<std::size_t>> closeNames(std::span<const std::string> absent,
                                                 std::span<const std::string> unmatched,
                                                 std::size_t most = SIZE_MAX);

}  // namespace history
