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

bool matchLine(EntryLine line, std::string_view text, Fields& fields) {
  switch (line) {
    case Header:
      return matchLine<Header>(text, fields);
    case Name:
      return matchLine<Name>(text, fields);
    case Ending:
      return matchLine<Ending>(text, fields);
    case Starting:
      return matchLine<Starting>(text, fields);
    case Elapsed:
      return matchLine<Elapsed>(text, fields);
    case Problems:
      return matchLine<Problems>(text, fields);
    case Range:
      return matchLine<Range>(text, fields);
    case Results:
      return matchLine<Results>(text, fields);
    case Rating:
      return matchLine<Rating>(text, fields);
  }
  return false;
}

}  // namespace records
