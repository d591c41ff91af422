#include "records/entry.h"

#include <algorithm>
#include <cstdio>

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

// The length of the text a conversion other than "%s" takes at the start of
// `line`; 0 when the line has no such text.
std::size_t fieldLength(char conversion, std::string_view line) {
  return conversion == 'd' ? integerLength(line) : generalNumberLength(line);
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

bool matchLine(const LinePattern& pattern, std::string_view line, Fields& fields) {
  std::size_t field = 0;
  for (std::size_t i = 0;; ++i) {
    const std::string_view literal = pattern.literals[i];
    if (!line.starts_with(literal)) {
      return false;
    }
    line.remove_prefix(literal.size());
    if (i == pattern.conversionCount) {
      return line.empty();
    }
    const char conversion = pattern.conversions[i];
    if (conversion == '%') {
      if (!line.starts_with('%')) {
        return false;
      }
      line.remove_prefix(1);
      continue;
    }
    // "%s" runs to where the format's last literal text begins.
    const std::string_view rest = pattern.literals[i + 1];
    const bool last = i + 1 == pattern.conversionCount;
    const std::size_t length = conversion != 's'              ? fieldLength(conversion, line)
                               : last && line.ends_with(rest) ? line.size() - rest.size()
                                                              : std::string_view::npos;
    if (length == std::string_view::npos || (length == 0 && conversion != 's') ||
        field == fields.size()) {
      return false;
    }
    fields[field++] = line.substr(0, length);
    line.remove_prefix(length);
  }
}

}  // namespace records
