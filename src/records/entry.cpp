#include "records/entry.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace records {
namespace {

using console::timestampText;

// Appends one formatted line at `length`; a line that does not fit is left
// out rather than cut.
template <typename... Values>
void addLine(std::span<char> out, std::size_t& length, const char* format, Values... values) {
  const int wrote = std::snprintf(out.data() + length, out.size() - length, format, values...);
  if (wrote > 0 && static_cast<std::size_t>(wrote) < out.size() - length) {
    length += static_cast<std::size_t>(wrote);
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the integer at the start of `text`: "-"? digit+.
std::size_t integerLength(std::string_view text) {
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t digits = at;
  while (at < text.size() && isDigit(text[at])) {
    ++at;
  }
  return at > digits ? at : 0;
}

// The length of the number in "%g" form at the start of `text`.
std::size_t generalNumberLength(std::string_view text) {
  const std::size_t length = text.find_first_not_of("0123456789+-.e");
  return length == std::string_view::npos ? text.size() : length;
}

// The length of the text a conversion takes at the start of `line`, where
// `rest` is the format after it; nothing when the line has no such text.
std::optional<std::size_t> fieldLength(char conversion, std::string_view rest,
                                       std::string_view line) {
  if (conversion == 's') {
    // The rest of the format is literal: the text ends where it begins.
    if (!line.ends_with(rest)) {
      return std::nullopt;
    }
    return line.size() - rest.size();
  }
  const std::size_t length = conversion == 'd' ? integerLength(line) : generalNumberLength(line);
  return length > 0 ? std::optional(length) : std::nullopt;
}

}  // namespace

std::size_t formatEntry(const EntryFigures& figures, std::span<char> out) {
  std::size_t length = 0;
  addLine(out, length, HeaderLine, PublisherAddress);
  addLine(out, length, NameLine, figures.playerName);
  addLine(out, length, EndLine, timestampText(figures.endTime));
  addLine(out, length, StartLine, timestampText(figures.startTime));
  addLine(out, length, ElapsedLine, figures.elapsedSeconds);
  addLine(out, length, ProblemsLine, figures.problems);
  addLine(out, length, RangeLine, -figures.addendLimit, figures.addendLimit);
  addLine(out, length, ResultsLine, figures.rightCount, figures.problems, figures.percent,
          figures.grade);
  addLine(out, length, RatingLine, figures.score);
  return length;
}

bool matchLine(std::string_view format, std::string_view line, Fields& fields) {
  if (format.ends_with('\n')) {
    format.remove_suffix(1);
  }
  std::size_t field = 0;
  while (!format.empty()) {
    if (format[0] != '%' || format.starts_with("%%")) {
      const std::size_t literal = format[0] == '%' ? 2 : 1;
      if (!line.starts_with(format[literal - 1])) {
        return false;
      }
      format.remove_prefix(literal);
      line.remove_prefix(1);
      continue;
    }
    const char conversion = format[1];
    format.remove_prefix(2);
    const std::optional<std::size_t> length = fieldLength(conversion, format, line);
    if (!length || field == fields.size()) {
      return false;
    }
    fields.at(field++) = line.substr(0, *length);
    line.remove_prefix(*length);
  }
  return line.empty();
}

}  // namespace records
