// Which names are one player's: the rule every form and the live view share.
// Stage: base; includes nothing of the report's own.
#pragma once

#include <string>
#include <string_view>

namespace history {

/// A name without surrounding ASCII blanks (spaces and tabs).
std::string_view trimmedName(std::string_view name);

/// What names are grouped by: the name's bytes, or with `fold`, the name
/// trimmed and in ASCII lower case.
std::string nameKey(std::string_view name, bool fold);

/// True when two names are one player's: the same bytes, or with `fold`, the
/// same but for ASCII case and surrounding blanks.
bool sameName(std::string_view a, std::string_view b, bool fold);

}  // namespace history
