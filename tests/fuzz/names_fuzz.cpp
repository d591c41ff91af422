// Arbitrary bytes as a player's name, in every form a report gives it: the
// shown name with and without Unicode, cut to a terminal's columns, the file
// name of its card and its JSON string. Each must keep its documented
// shape, and the shown name and the JSON string must give the name back.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/base/text.h"
#include "history/write/html/html_cards.h"
#include "history/write/json.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  check(c >= 'a' && c <= 'f');
  return c - 'a' + 10;
}

// The name that shownName showed as `shown`: quotes at its ends taken off,
// \\ and \xNN read back as bytes.
std::string unshown(std::string_view shown) {
  if (shown.starts_with('"')) {
    check(shown.size() >= 2 && shown.ends_with('"'));
    shown = shown.substr(1, shown.size() - 2);
    check(shown.find('"') == std::string_view::npos);
  }
  std::string name;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (shown[at] != '\\') {
      name += shown[at];
    } else if (shown.substr(at + 1, 1) == "\\") {
      name += '\\';
      ++at;
    } else {
      check(shown.substr(at + 1, 1) == "x" && at + 3 < shown.size());
      name += static_cast<char>(hexValue(shown[at + 2]) * 16 + hexValue(shown[at + 3]));
      at += 3;
    }
  }
  return name;
}

// Whether `text` is all valid UTF-8.
bool validUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = static_cast<unsigned char>(text[at]) < 0x80
                                   ? 1
                                   : history::utf8Length(text.substr(at), code);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t code) {
  const auto byte = [&](char32_t bits) { out += static_cast<char>(bits); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | code >> 6U);
    byte(0x80 | (code & 0x3FU));
  } else {
    check(code < 0xD800 || code > 0xDFFF);  // JSON's escapes of a name need no surrogates
    byte(0xE0 | code >> 12U);
    byte(0x80 | (code >> 6U & 0x3FU));
    byte(0x80 | (code & 0x3FU));
  }
}

// The text of the JSON string `json` (RFC 8259), quotes included.
std::string jsonText(std::string_view json) {
  check(json.size() >= 2 && json.front() == '"' && json.back() == '"');
  json = json.substr(1, json.size() - 2);
  std::string text;
  for (std::size_t at = 0; at < json.size(); ++at) {
    const char c = json[at];
    check(c != '"' && static_cast<unsigned char>(c) >= 0x20);
    if (c != '\\') {
      text += c;
      continue;
    }
    check(at + 1 < json.size());
    const std::string_view shortOnes = "\"\\/bfnrt";
    const std::string_view meant = "\"\\/\b\f\n\r\t";
    if (const std::size_t which = shortOnes.find(json[++at]); which != std::string_view::npos) {
      text += meant[which];
      continue;
    }
    check(json[at] == 'u' && at + 4 < json.size());
    char32_t code = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
      code = code * 16 + static_cast<char32_t>(hexValue(json[at + i]));
    }
    appendUtf8(text, code);
    at += 4;
  }
  return text;
}

void checkShown(std::string_view name, std::size_t columns) {
  const std::string ascii = history::shownName(name, history::Display{false});
  check(unshown(ascii) == name);
  for (const char c : ascii) {
    check(c >= 0x20 && c < 0x7F);
  }
  const std::string unicode = history::shownName(name, history::Display{true});
  check(unshown(unicode) == name && validUtf8(unicode));
  for (std::size_t at = 0; at < unicode.size(); ++at) {
    const auto byte = static_cast<unsigned char>(unicode[at]);
    check(byte >= 0x20 && byte != 0x7F);
    if (byte >= 0x80) {  // a character that safeText shows as itself
      char32_t code = 0;
      const std::string_view character = std::string_view(unicode).substr(
          at, history::utf8Length(std::string_view(unicode).substr(at), code));
      check(history::safeText(character, history::Display{true}) == character);
      at += character.size() - 1;
    }
  }
  // On a terminal: cut to its columns, never wider.
  std::string fitted;
  history::appendFittedMiddle(fitted, unicode, columns);
  check(history::shownWidth(fitted) <= columns);
  check(history::shownWidth(unicode) > columns || fitted == unicode);
}

void checkCard(std::string_view name) {
  const std::string file = history::cardFileName(name);
  check(history::isCardFileName(file) && file == history::cardFileName(name));
  check(file.size() <= 32 + 1 + 12 + 5 && file.find('/') == std::string::npos);
  check(history::isCardFileName(history::cardFileName(name, 1)));
}

void checkJson(std::string_view name) {
  std::string json;
  const bool valid = history::appendJsonString(json, name);
  check(valid == validUtf8(name) && validUtf8(json));
  check(json.find("\xe2\x80\xa8") == std::string::npos &&
        json.find("\xe2\x80\xa9") == std::string::npos);
  const std::string text = jsonText(json);
  check(!valid || text == name);
  std::string member;
  history::appendJsonName(member, name);
  const std::string bytes = "\"name_bytes\":\"";
  const std::size_t at = member.find(bytes);
  check((at == std::string::npos) == valid);
  if (!valid) {
    const std::string_view hex = std::string_view(member).substr(at + bytes.size());
    check(hex.size() == 2 * name.size() + 1 && hex.back() == '"');
    std::string read;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      read += static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1]));
    }
    check(read == name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Terminal columns as a UTF-8 terminal counts them: wide and combining characters.
  check(std::setlocale(LC_ALL, "C.UTF-8") != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  checkShown(name, 3 + size % 40);
  checkCard(name);
  checkJson(name);
  return 0;
}
