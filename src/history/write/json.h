// JSON text (RFC 8259) for the --json report and the live view's JSON lines:
// strings from any bytes, and numbers as the other reports show them.
// Stage: write; includes base, read, model, class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "history/base/timestamp.h"

namespace history {

/// `bytes` as a JSON string, quotes included. Valid UTF-8 passes as it is,
/// but for the escapes JSON needs (quote, backslash, control characters) and
/// U+2028 and U+2029, which some JavaScript readers take for line ends. Each
/// byte that is not part of valid UTF-8 becomes U+FFFD, so the document stays
/// valid; returns false when that happened.
bool appendJsonString(std::string& out, std::string_view bytes);

/// `bytes` as lowercase hexadecimal digits, two a byte: the exact name where
/// appendJsonString had to replace some of it.
void appendHex(std::string& out, std::string_view bytes);

/// A name as the members "name" and, when it is not valid UTF-8, "name_bytes":
/// `"name":"Bj\ufffdrn","name_bytes":"426af6726e"`.
void appendJsonName(std::string& out, std::string_view name);

/// Tenths as a number with one decimal, 763 as 76.3; null when there are none.
void appendJsonTenths(std::string& out, std::optional<std::int64_t> tenths);

/// A time as "2004-03-02T14:06:20", or null when it is unknown.
void appendJsonTime(std::string& out, const Timestamp& time);

}  // namespace history
