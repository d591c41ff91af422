#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "history/writers.h"

namespace history {
namespace {

// The name column at 80 columns; a wider terminal lends it up to LongestName.
constexpr std::size_t NameColumns = 12;
constexpr std::size_t LongestName = 40;

constexpr std::size_t DayColumns = 10;  // YYYY-MM-DD

// The text followed by blanks up to `width` shown characters.
void appendPadded(std::string& row, std::string_view text, std::size_t width) {
  const std::size_t shown = shownWidth(text);
  row.append(text);
  row.append(shown < width ? width - shown : 0, ' ');
}

// Room for `bytes` more at the end of `row`, to be written in place: a
// class's table has tens of thousands of rows, each of a dozen short parts.
char* extend(std::string& row, std::size_t bytes) {
  const std::size_t at = row.size();
  row.resize(at + bytes);
  return row.data() + at;
}

// Appends `text`, ASCII alone, right-aligned in `width` columns after a blank.
void appendRightAligned(std::string& row, std::string_view text, std::size_t width) {
  const std::size_t blanks = text.size() < width ? width - text.size() : 0;
  char* at = extend(row, 1 + blanks + text.size());
  std::memset(at, ' ', 1 + blanks);
  std::memcpy(at + 1 + blanks, text.data(), text.size());
}

// A whole number right-aligned in `width` columns after a blank.
void appendNumber(std::string& row, std::int64_t value, std::size_t width) {
  std::array<char, 20> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  appendRightAligned(row, std::string_view(digits.data(), std::size_t(end - digits.data())), width);
}

// The average percent with one decimal, rounded half up: "91.7".
void appendAverage(std::string& row, const Group& group) {
  const auto tests = static_cast<std::int64_t>(group.tests);
  const auto tenths = (static_cast<std::int64_t>(group.percentTotal) * 20 + tests) / (2 * tests);
  std::array<char, 24> text{};
  char* end = std::to_chars(text.data(), text.data() + text.size() - 2, tenths / 10).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + tenths % 10);
  appendRightAligned(row, std::string_view(text.data(), std::size_t(end - text.data())), 5);
}

// The day of a time, "YYYY-MM-DD", or "unknown", in DayColumns after a blank.
void appendDay(std::string& row, const Timestamp& time, std::string& scratch) {
  scratch.clear();
  appendIsoText(scratch, time, ' ');
  const std::string_view day =
      time.known ? std::string_view(scratch).substr(0, DayColumns) : "unknown";
  char* at = extend(row, 1 + DayColumns);
  std::memset(at, ' ', 1 + DayColumns);
  std::memcpy(at + 1, day.data(), std::min(day.size(), DayColumns));
}

void appendSparkline(std::string& line, const std::vector<std::int32_t>& percents,
                     Display display) {
  // Block characters U+2581 to U+2588, each three bytes in UTF-8.
  constexpr std::array<std::string_view, 8> blocks{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  constexpr std::string_view ascii = "_.-:=+*#";
  const std::size_t each = display.unicode ? blocks[0].size() : 1;
  char* at = extend(line, percents.size() * each);
  for (const std::int32_t percent : percents) {
    const auto level = static_cast<std::size_t>(std::clamp(percent, 0, 100) * 7 / 100);
    std::memcpy(at, display.unicode ? blocks[level].data() : &ascii[level], each);
    at += each;
  }
}

void printPadded(std::FILE* out, const std::string& text, std::size_t width) {
  std::string padded;
  appendPadded(padded, text, width);
  std::fputs(padded.c_str(), out);
}

// The rows of a table, whichever way its groups are kept: `playerAt(i)`
// gives the player of row i, `groupAt(i)` its group. Names are made twice,
// once for the column's width and once for the row, so that a class of any
// size needs no list of them.
template <typename PlayerAt, typename GroupAt>
void writeRows(std::FILE* out, std::size_t count, const PlayerAt& playerAt, const GroupAt& groupAt,
               Display display, std::size_t columns) {
  const std::size_t room =
      NameColumns +
      std::min(std::max(columns, DefaultColumns) - DefaultColumns, LongestName - NameColumns);
  std::size_t width = NameColumns;
  std::string shown;  // each name as shown, made in one buffer
  for (std::size_t i = 0; i < count && width < room; ++i) {
    shown.clear();
    appendShownName(shown, playerAt(i), display);
    width = std::max(width, std::min(shownWidth(shown), room));
  }
  printPadded(out, "", width);
  std::fprintf(out, "%23s%12s%12s\n", "", " --percent--", " ---score---");
  printPadded(out, "player", width);
  std::fputs(" bound tests last test   best   avg  best  last latest tests\n", out);
  // Rows are made in one buffer and written a block at a time.
  constexpr std::size_t block = std::size_t{1} << 16U;
  std::string rows;
  std::string scratch;
  for (std::size_t i = 0; i < count; ++i) {
    const Group& group = groupAt(i);
    shown.clear();
    appendShownName(shown, group.player, display);
    const std::size_t start = rows.size();  // the name, cut to the column and padded
    appendFitted(rows, shown, width);
    const std::size_t nameWidth = shownWidth(std::string_view(rows).substr(start));
    rows.append(width - std::min(width, nameWidth), ' ');
    appendNumber(rows, group.bound, 5);
    appendNumber(rows, static_cast<std::int64_t>(group.tests), 5);
    appendDay(rows, group.last, scratch);
    appendNumber(rows, group.bestPercent, 5);
    appendAverage(rows, group);
    appendNumber(rows, group.bestScore, 5);
    appendNumber(rows, group.lastScore, 5);
    rows += ' ';
    appendSparkline(rows, group.recentPercents, display);
    rows += '\n';
    if (rows.size() >= block || i + 1 == count) {
      std::fwrite(rows.data(), 1, rows.size(), out);
      rows.clear();
    }
  }
}

}  // namespace

std::string sparkline(const std::vector<std::int32_t>& percents, Display display) {
  std::string line;
  appendSparkline(line, percents, display);
  return line;
}

void writeTable(std::FILE* out, const std::vector<Group>& groups, Display display,
                std::size_t columns) {
  writeRows(
      out, groups.size(), [&groups](std::size_t i) -> std::string_view { return groups[i].player; },
      [&groups](std::size_t i) -> const Group& { return groups[i]; }, display, columns);
}

void writeTable(std::FILE* out, Model& model, Display display, std::size_t columns) {
  model.sortGroups();
  Group group;  // filled anew for each row
  writeRows(
      out, model.groupCount(), [&model](std::size_t i) { return model.playerOf(i); },
      [&model, &group](std::size_t i) -> const Group& {
        model.fillGroup(i, group);
        return group;
      },
      display, columns);
}

}  // namespace history
