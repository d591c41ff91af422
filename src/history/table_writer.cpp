#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "history/writers.h"

namespace history {
namespace {

// The name column at 80 columns; a wider terminal lends it up to LongestName.
constexpr std::size_t NameColumns = 12;
constexpr std::size_t LongestName = 40;

constexpr std::size_t DayColumns = 10;  // YYYY-MM-DD

// The text padded with blanks to `width` shown characters, on the left or
// the right.
void appendPadded(std::string& row, std::string_view text, std::size_t width, bool right) {
  const std::size_t shown = shownWidth(text);
  const std::size_t blanks = shown < width ? width - shown : 0;
  if (right) {
    row.append(blanks, ' ');
  }
  row.append(text);
  if (!right) {
    row.append(blanks, ' ');
  }
}

// A whole number right-aligned in `width` columns after a blank.
void appendNumber(std::string& row, std::int64_t value, std::size_t width) {
  std::array<char, 20> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  row += ' ';
  appendPadded(row, std::string_view(digits.data(), std::size_t(end - digits.data())), width, true);
}

// The average percent with one decimal, rounded half up: "91.7".
void appendAverage(std::string& row, const Group& group) {
  const auto tests = static_cast<std::int64_t>(group.tests);
  const auto tenths = (static_cast<std::int64_t>(group.percentTotal) * 20 + tests) / (2 * tests);
  std::string text = std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10);
  row += ' ';
  appendPadded(row, text, 5, true);
}

void appendDay(std::string& row, const Timestamp& time) {
  row += ' ';
  appendPadded(row, time.known ? isoText(time).substr(0, DayColumns) : "unknown", DayColumns,
               false);
}

// The name column's width: room for the longest name shown, within limits.
std::size_t nameWidth(const std::vector<std::string>& names, std::size_t columns) {
  const std::size_t room =
      NameColumns + std::min(columns - DefaultColumns, LongestName - NameColumns);
  std::size_t longest = NameColumns;
  for (const std::string& name : names) {
    longest = std::max(longest, shownWidth(name));
  }
  return std::min(longest, room);
}

void printPadded(std::FILE* out, const std::string& text, std::size_t width) {
  std::string padded;
  appendPadded(padded, text, width, false);
  std::fputs(padded.c_str(), out);
}

}  // namespace

std::string sparkline(const std::vector<std::int32_t>& percents, Display display) {
  constexpr std::array<std::string_view, 8> blocks{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  constexpr std::string_view ascii = "_.-:=+*#";
  std::string line;
  for (const std::int32_t percent : percents) {
    const auto level = static_cast<std::size_t>(std::clamp(percent, 0, 100) * 7 / 100);
    line += display.unicode ? blocks.at(level) : ascii.substr(level, 1);
  }
  return line;
}

void writeTable(std::FILE* out, const std::vector<Group>& groups, Display display,
                std::size_t columns) {
  std::vector<std::string> names(groups.size());  // made once: the width needs them all
  std::transform(groups.begin(), groups.end(), names.begin(),
                 [display](const Group& group) { return shownName(group.player, display); });
  const std::size_t width = nameWidth(names, std::max(columns, DefaultColumns));
  printPadded(out, "", width);
  std::fprintf(out, "%23s%12s%12s\n", "", " --percent--", " ---score---");
  printPadded(out, "player", width);
  std::fputs(" bound tests last test   best   avg  best  last latest tests\n", out);
  // Each row is made in one string and written whole: a class may have
  // tens of thousands of rows.
  std::string row;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& group = groups[i];
    row.clear();
    appendPadded(row, fitToWidth(names[i], width), width, false);
    appendNumber(row, group.bound, 5);
    appendNumber(row, static_cast<std::int64_t>(group.tests), 5);
    appendDay(row, group.last);
    appendNumber(row, group.bestPercent, 5);
    appendAverage(row, group);
    appendNumber(row, group.bestScore, 5);
    appendNumber(row, group.lastScore, 5);
    row += ' ';
    row += sparkline(group.recentPercents, display);
    row += '\n';
    std::fwrite(row.data(), 1, row.size(), out);
  }
}

}  // namespace history
