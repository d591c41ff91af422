// The entry that plinkor appends to records.txt for every finished test, and
// the reading of its lines back: the one place where the entry's form stands.
//
// An entry is nine lines, each written with one of the formats below, in the
// order of EntryLines. The reader matches a line against the same format, so
// the two cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/clock.h"

namespace records {

/// The publisher's address, shown in the drill's banner and in every header.
constexpr const char* PublisherAddress = "quillfen.example.org";

/// The file in the working directory that every finished test is appended to.
constexpr const char* FileName = "records.txt";

// The nine lines of an entry; the drill's screen summary shares the first
// four and the range line.
constexpr const char* HeaderLine = "-------- plinkor.exe freeware from %s---------\n";
constexpr const char* NameLine = "Test results for %s:\n";
constexpr const char* EndLine = "Ending time:    %s";  // the time text brings its newline
constexpr const char* StartLine = "Starting time:  %s";
constexpr const char* ElapsedLine = "Elapsed time:   %g seconds.\n";
constexpr const char* ProblemsLine = "%d problems, add/subtract whole numbers\n";
constexpr const char* RangeLine = "Addend range [%d,%d]\n";
constexpr const char* ResultsLine = "Results: %d right out of %d, grade %d%% / %s\n";
constexpr const char* RatingLine = "Time/performance rating: %d\n";

/// Lines in an entry.
constexpr std::size_t EntryLineCount = 9;
constexpr std::array<const char*, EntryLineCount> EntryLines{HeaderLine, NameLine,    EndLine,
                                                             StartLine,  ElapsedLine, ProblemsLine,
                                                             RangeLine,  ResultsLine, RatingLine};

/// What an entry records of one test.
struct EntryFigures {
  const char* playerName = "";
  std::int32_t addendLimit = 0;
  std::int32_t problems = 0;
  std::int32_t rightCount = 0;
  console::CalendarTime startTime = 0;
  console::CalendarTime endTime = 0;
  double elapsedSeconds = 0;
  std::int32_t percent = 0;
  const char* grade = "";
  std::int32_t score = 0;
};

/// Room for any entry whose name has at most 255 bytes: with the longest
/// figures it needs about 700.
constexpr std::size_t EntryBufferSize = 1024;

/// Writes the nine lines of an entry into `out` (EntryBufferSize bytes do
/// for a name of up to 255 bytes); returns their length.
std::size_t formatEntry(const EntryFigures& figures, std::span<char> out);

/// The values a line holds at its format's conversions, in order.
using Fields = std::array<std::string_view, 4>;

/// A line format taken apart once: literal text and conversions by turns,
/// starting and ending with literal text (either may be empty).
struct LinePattern {
  static constexpr std::size_t MaxConversions = 6;
  std::array<std::string_view, MaxConversions + 1> literals{};
  std::array<char, MaxConversions> conversions{};
  std::size_t conversionCount = 0;
};

/// `format` (without its final newline) as a pattern. "%%" is a conversion
/// that stands for one '%'.
constexpr LinePattern patternOf(std::string_view format) {
  LinePattern pattern;
  if (format.ends_with('\n')) {
    format.remove_suffix(1);
  }
  for (;;) {
    const std::size_t percent = format.find('%');
    if (percent == std::string_view::npos || percent + 1 == format.size()) {
      pattern.literals.at(pattern.conversionCount) = format;
      return pattern;
    }
    pattern.literals.at(pattern.conversionCount) = format.substr(0, percent);
    pattern.conversions.at(pattern.conversionCount++) = format[percent + 1];
    format.remove_prefix(percent + 2);
  }
}

/// The patterns of the nine lines, in the order of EntryLines.
constexpr std::array<LinePattern, EntryLineCount> EntryPatterns{
    patternOf(HeaderLine), patternOf(NameLine),    patternOf(EndLine),
    patternOf(StartLine),  patternOf(ElapsedLine), patternOf(ProblemsLine),
    patternOf(RangeLine),  patternOf(ResultsLine), patternOf(RatingLine)};

/// Matches `line` (without its line end) against a line's pattern: literal
/// text must stand as it is, "%d" takes an optional minus and at least one
/// digit, "%g" a number in printf's "%g" form, and "%s", the last conversion,
/// everything up to the literal text that ends the format. True when the
/// whole line matches; `fields` then holds each conversion's text.
bool matchLine(const LinePattern& pattern, std::string_view line, Fields& fields);

/// matchLine with the pattern of `format`, one of the line formats above.
inline bool matchLine(std::string_view format, std::string_view line, Fields& fields) {
  return matchLine(patternOf(format), line, fields);
}

}  // namespace records
