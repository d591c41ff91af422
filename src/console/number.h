// Conversion of typed text to integers, and ASCII upper-casing.
#pragma once

#include <cstdint>

namespace console {

/// Converts the decimal integer at the start of `text`: blanks (tab to CR and
/// space) are skipped, then at most one sign, then at least one digit; text
/// behind the digits is ignored. The value wraps modulo 2^32 into the int32
/// range. Returns false, leaving `value` untouched, when no digit follows.
bool parseInt(const char* text, std::int32_t& value);

/// Like parseInt, but exact: returns false as well when the number does not
/// fit in 64 bits, instead of wrapping.
bool parseExactInt(const char* text, std::int64_t& value);

/// a to z become A to Z; every other code comes back unchanged.
int upperAscii(int c);

}  // namespace console
