/*
 * Writes a test's figures as an entry's text, and matches text against the form of one entry line.
 * Writing runs the formats of entry.h through snprintf one after another into the caller's buffer.
 * Matching picks, by the line's place, a matcher that the templates there make from the same
 * formats.
 */
#include "records/entry.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace records {
namespace {

using console::timestampText;

// Appends one formatted line at `length`; a line that does not fit is left
// out rather than cut.
template <typename... Values>
void addLine(std::span<char> out, std::size_t& length, const char* format, Values... values) {
  const int wrote = std::snprintf(out.data() + length, out.size() - length, format, values...);
  // snprintf returns the length the whole line needs without its NUL, so a line exactly as long as
  // the room left does not fit. `length` then stays put, and a later line overwrites the cut text.
  if (wrote > 0 && static_cast<std::size_t>(wrote) < out.size() - length) {
    length += static_cast<std::size_t>(wrote);
  }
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

namespace {

using LineMatcher = bool (*)(std::string_view, Fields&);

// matchLine<Line> for every line of an entry, in order.
template <std::size_t... Lines>
constexpr std::array<LineMatcher, sizeof...(Lines)> lineMatchers(
    std::index_sequence<Lines...> /*lines*/) {
  // The pack expands in order, so a matcher's index is its EntryLine.
  return {&matchLine<static_cast<EntryLine>(Lines)>...};
}

constexpr auto LineMatchers = lineMatchers(std::make_index_sequence<EntryLineCount>{});

}  // namespace

bool matchLine(EntryLine line, std::string_view text, Fields& fields) {
  // A place of 9 or more matches nothing instead of reading past the table.
  return line < LineMatchers.size() && LineMatchers[line](text, fields);
}

}  // namespace records
