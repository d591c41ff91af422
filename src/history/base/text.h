// Showing names safely: on a terminal, in a table, and in CSV.
// Stage: base; includes no other stage.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace history {

/// How text may be shown: UTF-8 and block characters, or ASCII alone.
struct Display {
  bool unicode = false;
};

/// `raw` made safe to print: control bytes, backslashes and bytes that are not
/// shown as characters become \xNN (a backslash becomes \\). Bytes 128 to 255
/// pass only as valid UTF-8, and only when `display.unicode`; even then,
/// characters that are invisible or reorder text are escaped as the bytes of
/// their UTF-8 form: every default-ignorable code point (bidirectional
/// controls, zero-width, variation and filler characters, tags), the other
/// format characters and the line and paragraph separators.
std::string safeText(std::string_view raw, Display display);

/// safeText, appended to `out`.
void appendSafeText(std::string& out, std::string_view raw, Display display);

/// A name as a report shows it: safeText, and in double quotes when it is
/// empty, begins or ends with a blank, or begins with a quote, so that names
/// differing only there stay apart ("Ben " against Ben). Blanks are ASCII
/// space and tab, the Unicode space separators and the Hangul fillers; those
/// beyond ASCII are escaped as the bytes of their UTF-8 form at a quoted
/// name's ends. Quotes inside a quoted name become \x22.
std::string shownName(std::string_view raw, Display display);

/// shownName, appended to `out`.
void appendShownName(std::string& out, std::string_view raw, Display display);

/// Terminal columns `text` takes: wcwidth of each UTF-8 character in the
/// current locale (two for a wide character, none for a combining mark), one
/// for a character the locale does not know (so one per character in the C
/// locale).
std::size_t shownWidth(std::string_view text);

/// `text` cut to at most `columns` terminal columns, ending in "..." when
/// cut; never inside a character, nor between a letter and its combining
/// marks.
std::string fitToWidth(const std::string& text, std::size_t columns);

/// fitToWidth, appended to `out`.
void appendFitted(std::string& out, std::string_view text, std::size_t columns);

/// `text` cut to at most `columns` terminal columns in the middle, its start
/// and end kept around "...", so that names alike in their start stay apart
/// ("Alexander P...ov"); cut as appendFitted cuts.
void appendFittedMiddle(std::string& out, std::string_view text, std::size_t columns);

/// A field of a CSV row (RFC 4180): quoted when it holds a comma, a quote, CR
/// or LF, with quotes doubled.
std::string csvField(std::string_view field);

/// A name as a CSV field: a name that a spreadsheet would take for a formula
/// (it begins with =, +, -, @, a tab or CR) gets a leading ' first.
std::string csvNameField(std::string_view name);

/// csvNameField, appended to `out`.
void appendCsvName(std::string& out, std::string_view name);

/// The length of the valid UTF-8 sequence that starts `text`, with its code
/// point in `code`; 0 when `text` does not start with one.
std::size_t utf8Length(std::string_view text, char32_t& code);

}  // namespace history
