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
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>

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

/// The lines of an entry by their place in it, as in EntryLines.
enum EntryLine : std::size_t {
  Header,
  Name,
  Ending,
  Starting,
  Elapsed,
  Problems,
  Range,
  Results,
  Rating
};

namespace detail {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the integer at the start of `text`: "-"? digit+; 0 for none.
constexpr std::size_t integerLength(std::string_view text) {
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t digits = at;
  while (at < text.size() && isDigit(text[at])) {
    ++at;
  }
  return at > digits ? at : 0;
}

// The length of the number in "%g" form at the start of `text`.
constexpr std::size_t generalNumberLength(std::string_view text) {
  const std::size_t length = text.find_first_not_of("0123456789+-.e");
  return length == std::string_view::npos ? text.size() : length;
}

// True when `text` starts with the pattern's literal `Index`; its length is
// known when compiling, so the comparison is a few loads, not a call.
template <EntryLine Line, std::size_t Index>
bool startsWithLiteral(std::string_view text) {
  constexpr std::string_view literal = EntryPatterns[Line].literals[Index];
  return text.size() >= literal.size() &&
         std::memcmp(text.data(), literal.data(), literal.size()) == 0;
}

// Matches `line` from the pattern's literal `Index` on; `Field` fields are
// taken. One instance per step of the pattern, unrolled when compiling:
// every entry line of every file goes through here.
template <EntryLine Line, std::size_t Index, std::size_t Field>
bool matchFrom(std::string_view line, Fields& fields) {
  constexpr LinePattern pattern = EntryPatterns[Line];
  if (!startsWithLiteral<Line, Index>(line)) {
    return false;
  }
  line.remove_prefix(pattern.literals[Index].size());
  if constexpr (Index == pattern.conversionCount) {
    return line.empty();
  } else {
    constexpr char conversion = pattern.conversions[Index];
    if constexpr (conversion == '%') {
      if (line.empty() || line.front() != '%') {
        return false;
      }
      line.remove_prefix(1);
      return matchFrom<Line, Index + 1, Field>(line, fields);
    } else {
      static_assert(Field < std::tuple_size_v<Fields>, "more fields than Fields holds");
      std::size_t length = 0;
      if constexpr (conversion == 's') {
        // "%s", the format's last conversion, runs to its last literal text.
        static_assert(Index + 1 == pattern.conversionCount, "%s must come last");
        constexpr std::string_view rest = pattern.literals[Index + 1];
        if (!line.ends_with(rest)) {
          return false;
        }
        length = line.size() - rest.size();
      } else {
        length = conversion == 'd' ? integerLength(line) : generalNumberLength(line);
        if (length == 0) {
          return false;
        }
      }
      std::get<Field>(fields) = line.substr(0, length);
      line.remove_prefix(length);
      return matchFrom<Line, Index + 1, Field + 1>(line, fields);
    }
  }
}

}  // namespace detail

/// Matches `line` (without its line end) against the format of entry line
/// `Line`: literal text must stand as it is, "%d" takes an optional minus and
/// at least one digit, "%g" a number in printf's "%g" form, and "%s", the
/// last conversion, everything up to the literal text that ends the format.
/// True when the whole line matches; `fields` then holds each conversion's
/// text.
template <EntryLine Line>
bool matchLine(std::string_view line, Fields& fields) {
  return detail::matchFrom<Line, 0, 0>(line, fields);
}

/// matchLine for a line known only when running.
bool matchLine(EntryLine line, std::string_view text, Fields& fields);

}  // namespace records
