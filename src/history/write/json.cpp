/*
 * Builds JSON by appending to a string the caller owns, so the braces and commas around a value
 * are the caller's to write. Strings are walked one character at a time, each copied, escaped or
 * replaced. The string writer's result decides whether a name also gets its exact bytes in
 * hexadecimal.
 */
#include "history/write/json.h"

#include <array>

#include "history/base/figures.h"
#include "history/base/text.h"

namespace history {
namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";

// Writes exactly four digits, highest first, so `code` must be at most 0xFFFF: 0x2028 gives 2, 0,
// 2, 8.
void appendUnicodeEscape(std::string& out, char32_t code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += HexDigits[(code >> static_cast<unsigned>(shift)) & 0xFU];
  }
}

// The escape JSON asks for of an ASCII character, or nothing.
std::string_view shortEscape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view bytes) {
  constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
  bool valid = true;
  out += '"';
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    char32_t code = 0;
    // For ASCII the length is 1 and `code` stays 0, so the tests below for length 0 and for U+2028
    // concern other bytes only.
    const std::size_t length = byte < 0x80 ? 1 : utf8Length(bytes.substr(at), code);
    if (const std::string_view escape = shortEscape(bytes[at]); !escape.empty()) {
      out += escape;
    } else if (byte < 0x20 || byte == 0x7F) {
      appendUnicodeEscape(out, byte);
    } else if (length == 0) {
      out += Replacement;
      valid = false;
      // Steps a single byte, so that a valid character right after a bad byte is still found.
      at += 1;
      continue;
    } else if (code == 0x2028 || code == 0x2029) {
      appendUnicodeEscape(out, code);
    } else {
      out.append(bytes.substr(at, length));
    }
    at += length;
  }
  out += '"';
  return valid;
}

void appendHex(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += HexDigits[byte >> 4U];
    out += HexDigits[byte & 0xFU];
  }
}

void appendJsonName(std::string& out, std::string_view name) {
  out += "\"name\":";
  if (!appendJsonString(out, name)) {
    out += ",\"name_bytes\":\"";
    appendHex(out, name);
    out += '"';
  }
}

void appendJsonTenths(std::string& out, std::optional<std::int64_t> tenths) {
  out += tenths ? tenthsText(*tenths) : "null";
}

void appendJsonTime(std::string& out, const Timestamp& time) {
  if (!time.known) {
    out += "null";
    return;
  }
  out += '"';
  appendIsoText(out, time, 'T');
  out += '"';
}

}  // namespace history
