/*
 * Turns raw bytes, such as names, into text for display or into CSV fields. For display,
 * appendSafeText() copies printable ASCII, lets valid UTF-8 through only when the display takes
 * Unicode, and escapes the rest byte by byte; appendShownName() adds quotes where a name's edges
 * would be unclear. Widths count code points, so text is measured and cut after escaping. The CSV
 * functions take the field unescaped and only quote it.
 */
#include "history/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace history {
namespace {

// Code points that are invisible or change how the text around them is shown:
// format characters (bidirectional controls, zero-width characters, tags),
// and the line and paragraph separators.
constexpr std::array<std::pair<char32_t, char32_t>, 20> Invisible{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

bool isInvisible(char32_t code) {
  return std::any_of(Invisible.begin(), Invisible.end(), [code](const auto& range) {
    return code >= range.first && code <= range.second;
  });
}

// Decodes the UTF-8 sequence at the start of `text`; its length, or 0 when it
// is not valid UTF-8 (overlong forms and surrogates included).
std::size_t decodeUtf8(std::string_view text, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // C0 and C1 could only start overlong two-byte forms, and leads past F4 only codes above 10FFFF,
  // so neither has a branch. An ASCII byte gives 0 too.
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
    // Each continuation byte adds its low six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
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

}  // namespace

void appendSafeText(std::string& out, std::string_view raw, Display display) {
  // A backslash is not plain: it is doubled below, so that a name holding the characters \x1b
  // cannot be taken for an escaped byte 1B.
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
      // Only one byte is escaped before decoding starts again, so a broken sequence does not
      // swallow the valid text after it.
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
  const bool quoted =
      raw.empty() || isBlank(raw.front()) || isBlank(raw.back()) || raw.front() == '"';
  if (!quoted) {
    appendSafeText(out, raw, display);
    return;
  }
  const std::size_t start = out.size();
  out += '"';
  appendSafeText(out, raw, display);
  // Runs after the escaping, which would otherwise double the backslash of \x22. The search starts
  // past the opening quote, and the closing one is added last, so only the name's own quotes are
  // replaced.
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

// Counts the bytes that are not UTF-8 continuation bytes, so a character of several bytes takes
// one column.
std::size_t shownWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

void appendFitted(std::string& out, std::string_view text, std::size_t columns) {
  if (shownWidth(text) <= columns) {
    out.append(text);
    return;
  }
  constexpr std::size_t ellipsis = 3;
  std::size_t end = 0;
  for (std::size_t shown = 0; end < text.size(); ++end) {
    const bool starts = (static_cast<unsigned char>(text[end]) & 0xC0U) != 0x80U;
    // Stops only at a character's first byte, so none is cut in half. "Jonathan" in 6 columns
    // stops at the "a", where 4 + 3 exceeds 6, and gives "Jon...". With 3 columns or fewer only
    // the dots remain.
    if (starts && ++shown + ellipsis > columns) {
      break;
    }
  }
  out.append(text.substr(0, end));
  out += "...";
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
  // Only `field` is searched, so `prefix` must not itself need quoting.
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
  // A spreadsheet may run a field with such a start as a formula; the apostrophe makes it text.
  // The name =1,2 is written as "'=1,2", with the apostrophe inside the quotes.
  const bool formula = !name.empty() && formulaStarts.find(name.front()) != std::string_view::npos;
  appendCsvField(out, formula ? "'" : "", name);
}

std::string csvNameField(std::string_view name) {
  std::string out;
  appendCsvName(out, name);
  return out;
}

// decodeUtf8() reads the first byte unchecked, hence the test for empty text. `code` is meaningful
// only when the result is not 0.
std::size_t utf8Length(std::string_view text, char32_t& code) {
  return text.empty() ? 0 : decodeUtf8(text, code);
}

}  // namespace history
