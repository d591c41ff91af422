#include "history/base/text.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <span>
#include <utility>
#include <vector>

namespace history {
namespace {

using Ranges = std::span<const std::pair<char32_t, char32_t>>;

// The Unicode property Default_Ignorable_Code_Point, whole: code points that
// show as nothing where they are not supported (format and variation
// characters, fillers, tags, and those kept for more of them).
constexpr std::array<std::pair<char32_t, char32_t>, 17> DefaultIgnorable{{
    {0x00AD, 0x00AD},
    {0x034F, 0x034F},
    {0x061C, 0x061C},
    {0x115F, 0x1160},
    {0x17B4, 0x17B5},
    {0x180B, 0x180F},
    {0x200B, 0x200F},
    {0x202A, 0x202E},
    {0x2060, 0x206F},
    {0x3164, 0x3164},
    {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFF8},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
}};

// The other code points that change how the text around them is shown: the
// format characters (category Cf) outside that property, and the line and
// paragraph separators.
constexpr std::array<std::pair<char32_t, char32_t>, 9> OtherFormatting{{
    {0x0600, 0x0605},
    {0x06DD, 0x06DD},
    {0x070F, 0x070F},
    {0x08E2, 0x08E2},
    {0x2028, 0x2029},
    {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD},
    {0x13430, 0x1343F},
}};

// Ranges in order, none overlapping the next, as the search below needs.
constexpr bool inOrderApart(Ranges ranges) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].first > ranges[i].second || (i > 0 && ranges[i - 1].second >= ranges[i].first)) {
      return false;
    }
  }
  return true;
}
static_assert(inOrderApart(DefaultIgnorable) && inOrderApart(OtherFormatting));

bool inRanges(char32_t code, Ranges ranges) {
  // The first range that does not end before `code`.
  const auto range = std::partition_point(ranges.begin(), ranges.end(),
                                          [code](const auto& r) { return r.second < code; });
  return range != ranges.end() && range->first <= code;
}

bool isInvisible(char32_t code) {
  return inRanges(code, DefaultIgnorable) || inRanges(code, OtherFormatting);
}

// Decodes the UTF-8 sequence at the start of `text`; its length, or 0 when it
// is not valid UTF-8 (overlong forms and surrogates included).
std::size_t decodeUtf8(std::string_view text, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) {
      return 0;
    }
    code = (code << 6U) | (byte(i) & 0x3FU);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool invalid = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
  return overlong || invalid ? 0 : length;
}

// Length of the UTF-8 sequence at the start of `text` when it encodes a
// character that shows as itself, or 0.
std::size_t printableUtf8Length(std::string_view text) {
  char32_t code = 0;
  const std::size_t length = decodeUtf8(text, code);
  const bool control = code >= 0x80 && code <= 0x9F;
  return length > 0 && !control && !isInvisible(code) ? length : 0;
}

void appendEscaped(std::string& out, unsigned char byte) {
  constexpr std::string_view hex = "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4U];
  out += hex[byte & 0xFU];
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Characters that show as a blank or as nothing, beyond ASCII: the Unicode
// space separators (category Zs) and the Hangul fillers.
bool looksBlank(char32_t code) {
  return code == 0x00A0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x202F ||
         code == 0x205F || code == 0x3000 || code == 0x115F || code == 0x1160 || code == 0x3164 ||
         code == 0xFFA0;
}

// The length of the look-alike blank that `text` begins with, or 0.
std::size_t lookAlikeBlankAtStart(std::string_view text) {
  char32_t code = 0;
  const std::size_t length = text.empty() ? 0 : decodeUtf8(text, code);
  return length > 0 && looksBlank(code) ? length : 0;
}

// The length of the look-alike blank that `text` ends with, or 0.
std::size_t lookAlikeBlankAtEnd(std::string_view text) {
  constexpr std::size_t longest = 3;  // every one of them takes 2 or 3 bytes
  for (std::size_t length = 2; length <= std::min(longest, text.size()); ++length) {
    if (lookAlikeBlankAtStart(text.substr(text.size() - length)) == length) {
      return length;
    }
  }
  return 0;
}

// Bytes at the start of `name` that are blanks, ASCII or look-alike, and at
// its end (when not all of it).
std::size_t blanksAtStart(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t length = isBlank(name[at]) ? 1 : lookAlikeBlankAtStart(name.substr(at));
    if (length == 0) {
      break;
    }
    at += length;
  }
  return at;
}

std::size_t blanksAtEnd(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0) {
    const std::size_t length =
        isBlank(name[end - 1]) ? 1 : lookAlikeBlankAtEnd(name.substr(0, end));
    if (length == 0) {
      break;
    }
    end -= length;
  }
  return name.size() - end;
}

// Blanks at an end of a quoted name: ASCII ones as safeText shows them, the
// look-alikes as the bytes of their UTF-8 form, so that none passes for
// another.
void appendEndBlanks(std::string& out, std::string_view blanks, Display display) {
  for (const char c : blanks) {
    if (static_cast<unsigned char>(c) < 0x80) {
      appendSafeText(out, std::string_view(&c, 1), display);
    } else {
      appendEscaped(out, static_cast<unsigned char>(c));
    }
  }
}

// A character as the terminal shows it: its bytes, and the columns it takes.
struct Shown {
  std::size_t bytes;
  std::size_t columns;
};

// The first character of `text` (not empty). Its columns are wcwidth's in
// the current locale: two for a wide character, none for a combining mark.
// Where the locale does not know it (the C locale knows ASCII alone), it
// takes one; a byte that starts no character takes one column, or none when
// it continues one.
Shown nextShown(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte < 0x80) {
    return {1, 1};
  }
  char32_t code = 0;
  const std::size_t length = decodeUtf8(text, code);
  if (length == 0) {
    return {1, (byte & 0xC0U) == 0x80U ? 0U : 1U};
  }
  const int width = wcwidth(static_cast<wchar_t>(code));
  return {length, width < 0 ? 1 : static_cast<std::size_t>(width)};
}

}  // namespace

void appendSafeText(std::string& out, std::string_view raw, Display display) {
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && byte != '\\';
  };
  for (std::size_t i = 0; i < raw.size();) {
    // A run of bytes that show as themselves goes in at once.
    const std::size_t run =
        static_cast<std::size_t>(
            std::find_if_not(raw.begin() + static_cast<std::ptrdiff_t>(i), raw.end(), plain) -
            raw.begin()) -
        i;
    out.append(raw.substr(i, run));
    i += run;
    if (i == raw.size()) {
      break;
    }
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == '\\') {
      out += "\\\\";
      ++i;
    } else if (const std::size_t length = display.unicode ? printableUtf8Length(raw.substr(i)) : 0;
               length > 0) {
      out += raw.substr(i, length);
      i += length;
    } else {
      appendEscaped(out, byte);
      ++i;
    }
  }
}

std::string safeText(std::string_view raw, Display display) {
  std::string out;
  appendSafeText(out, raw, display);
  return out;
}

void appendShownName(std::string& out, std::string_view raw, Display display) {
  const std::size_t leading = blanksAtStart(raw);
  const std::size_t trailing = leading == raw.size() ? 0 : blanksAtEnd(raw);
  const bool quoted = raw.empty() || leading > 0 || trailing > 0 || raw.front() == '"';
  if (!quoted) {
    appendSafeText(out, raw, display);
    return;
  }
  const std::size_t start = out.size();
  out += '"';
  appendEndBlanks(out, raw.substr(0, leading), display);
  appendSafeText(out, raw.substr(leading, raw.size() - leading - trailing), display);
  appendEndBlanks(out, raw.substr(raw.size() - trailing), display);
  for (std::size_t at = start + 1; (at = out.find('"', at)) != std::string::npos;) {
    out.replace(at, 1, "\\x22");
  }
  out += '"';
}

std::string shownName(std::string_view raw, Display display) {
  std::string out;
  appendShownName(out, raw, display);
  return out;
}

std::size_t shownWidth(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Shown next = nextShown(text.substr(at));
    columns += next.columns;
    at += next.bytes;
  }
  return columns;
}

void appendFitted(std::string& out, std::string_view text, std::size_t columns) {
  if (shownWidth(text) <= columns) {
    out.append(text);
    return;
  }
  constexpr std::size_t ellipsis = 3;
  std::size_t end = 0;
  for (std::size_t shown = 0; end < text.size();) {
    const Shown next = nextShown(text.substr(end));
    if (shown + next.columns + ellipsis > columns) {
      break;
    }
    shown += next.columns;
    end += next.bytes;
  }
  out.append(text.substr(0, end));
  out += "...";
}

void appendFittedMiddle(std::string& out, std::string_view text, std::size_t columns) {
  if (shownWidth(text) <= columns) {
    out.append(text);
    return;
  }
  constexpr std::size_t ellipsis = 3;
  // The text in clusters: a character with the combining marks after it.
  std::vector<Shown> clusters;
  for (std::size_t at = 0; at < text.size();) {
    const Shown next = nextShown(text.substr(at));
    if (next.columns == 0 && !clusters.empty()) {
      clusters.back().bytes += next.bytes;
    } else {
      clusters.push_back(next);
    }
    at += next.bytes;
  }
  const std::size_t room = columns > ellipsis ? columns - ellipsis : 0;
  std::size_t head = 0;
  Shown kept{0, 0};  // the head's
  while (head < clusters.size() && kept.columns + clusters[head].columns <= (room + 1) / 2) {
    kept.columns += clusters[head].columns;
    kept.bytes += clusters[head++].bytes;
  }
  out.append(text.substr(0, kept.bytes));
  out += "...";
  std::size_t tail = clusters.size();
  Shown ending{0, 0};  // the tail's
  while (tail > head && kept.columns + ending.columns + clusters[tail - 1].columns <= room) {
    ending.columns += clusters[tail - 1].columns;
    ending.bytes += clusters[--tail].bytes;
  }
  out.append(text.substr(text.size() - ending.bytes));
}

std::string fitToWidth(const std::string& text, std::size_t columns) {
  std::string out;
  appendFitted(out, text, columns);
  return out;
}

namespace {

// Appends `field` as a CSV field: quoted when it holds a comma, a quote, CR
// or LF, with quotes doubled.
void appendCsvField(std::string& out, std::string_view prefix, std::string_view field) {
  const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos;
  if (quoted) {
    out += '"';
  }
  out += prefix;
  if (!quoted) {
    out += field;
  } else {
    for (const char c : field) {
      out += c;
      if (c == '"') {
        out += '"';
      }
    }
  }
  if (quoted) {
    out += '"';
  }
}

}  // namespace

std::string csvField(std::string_view field) {
  std::string out;
  appendCsvField(out, "", field);
  return out;
}

void appendCsvName(std::string& out, std::string_view name) {
  constexpr std::string_view formulaStarts = "=+-@\t\r";
  const bool formula = !name.empty() && formulaStarts.find(name.front()) != std::string_view::npos;
  appendCsvField(out, formula ? "'" : "", name);
}

std::string csvNameField(std::string_view name) {
  std::string out;
  appendCsvName(out, name);
  return out;
}

std::size_t utf8Length(std::string_view text, char32_t& code) {
  return text.empty() ? 0 : decodeUtf8(text, code);
}

}  // namespace history
