// The terminal table of plinkor-history, its default report: a row per
// player and bound for a teacher or a player reading at a terminal (or a
// pager), in columns that fit its width.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "history/base/figures.h"
#include "history/write/writers.h"

namespace history {
namespace {

// The name column at least, on a terminal; the figures take the rest of a
// row of DefaultColumns, and a wider terminal lends the name what is left.
constexpr std::size_t NameColumns = 12;
constexpr std::size_t FigureColumns = DefaultColumns - NameColumns;

constexpr std::size_t DayColumns = 10;  // YYYY-MM-DD

// Block characters U+2581 to U+2588 for the sparklines, three bytes each in
// UTF-8, and their ASCII stand-ins.
constexpr std::array<std::string_view, 8> Blocks{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
constexpr std::string_view AsciiBlocks = "_.-:=+*#";

// The text followed by blanks up to `width` shown characters.
void appendPadded(std::string& row, std::string_view text, std::size_t width) {
  const std::size_t shown = shownWidth(text);
  row.append(text);
  row.append(shown < width ? width - shown : 0, ' ');
}

// A row's parts are appended to one string, reused for every row.

void appendBlanks(std::string& row, std::size_t count) { row.append(count, ' '); }

// `text`, ASCII alone, right-aligned in `width` columns after a blank.
void appendRightAligned(std::string& row, std::string_view text, std::size_t width) {
  appendBlanks(row, 1 + (text.size() < width ? width - text.size() : 0));
  row.append(text);
}

// A whole number right-aligned in `width` columns after a blank.
void appendNumber(std::string& row, std::int64_t value, std::size_t width) {
  std::array<char, 20> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  appendRightAligned(row, std::string_view(digits.data(), std::size_t(end - digits.data())), width);
}

// The average percent with one decimal, rounded half up: "91.7".
void appendAverage(std::string& row, const Group& group) {
  appendRightAligned(row, tenthsText(averagePercentTenths(group)), 5);
}

// The day of a time, "YYYY-MM-DD", or "unknown", in DayColumns after a blank.
void appendDay(std::string& row, const Timestamp& time) {
  appendBlanks(row, 1);
  if (!time.known) {
    row.append("unknown");
    appendBlanks(row, DayColumns - std::string_view("unknown").size());
    return;
  }
  const std::size_t from = row.size();
  appendIsoText(row, time, ' ');
  row.resize(std::min(row.size(), from + DayColumns));  // the day alone
  appendBlanks(row, from + DayColumns - row.size());
}

void appendSparkline(std::string& row, const std::vector<std::int32_t>& percents, Display display) {
  for (const std::int32_t percent : percents) {
    const auto level = static_cast<std::size_t>(std::clamp(percent, 0, 100) * 7 / 100);
    row.append(display.unicode ? Blocks[level] : AsciiBlocks.substr(level, 1));
  }
}

void printPadded(std::FILE* out, const std::string& text, std::size_t width) {
  std::string padded;
  appendPadded(padded, text, width);
  std::fputs(padded.c_str(), out);
}

// The room the figures leave a name in a row of `columns`, at least
// NameColumns; with 0 columns, no limit.
std::size_t nameRoom(std::size_t columns) {
  if (columns == 0) {
    return SIZE_MAX;
  }
  return columns > FigureColumns + NameColumns ? columns - FigureColumns : NameColumns;
}

// The width of the name column: the widest name shown, within nameRoom().
std::size_t nameWidth(const std::vector<std::string>& names, Display display, std::size_t columns) {
  const std::size_t room = nameRoom(columns);
  std::size_t width = NameColumns;
  std::string shown;
  for (std::size_t i = 0; i < names.size() && width < room; ++i) {
    shown.clear();
    appendShownName(shown, names[i], display);
    width = std::max(width, std::min(shownWidth(shown), room));
  }
  return width;
}

// One group's row, of the player `name`, appended to `rows`; `shown` and
// `fitted` are scratch.
void appendRow(std::string& rows, std::string_view name, const Group& group, std::size_t width,
               Display display, std::string& shown, std::string& fitted) {
  shown.clear();
  appendShownName(shown, name, display);
  fitted.clear();  // the name, cut in the middle to the column
  appendFittedMiddle(fitted, shown, width);
  rows.append(fitted);
  appendBlanks(rows, width - std::min(width, shownWidth(fitted)));
  appendNumber(rows, group.bound, 5);
  appendNumber(rows, static_cast<std::int64_t>(group.tests), 5);
  appendDay(rows, group.last);
  appendNumber(rows, group.bestPercent, 5);
  appendAverage(rows, group);
  appendNumber(rows, group.bestScore, 5);
  appendNumber(rows, group.lastScore, 5);
  appendBlanks(rows, 1);
  appendSparkline(rows, group.recentPercents, display);
  rows += '\n';
}

}  // namespace

std::string sparkline(const std::vector<std::int32_t>& percents, Display display) {
  std::string line;
  appendSparkline(line, percents, display);
  return line;
}

void writeTable(std::FILE* out, Model& model, Display display, std::size_t columns,
                const ClassRequest& request) {
  model.sortGroups();
  // Each player's rows show the name their other reports do.
  const std::vector<std::string> names = playerNames(GroupView(model), request);
  const std::size_t width = nameWidth(names, display, columns);
  printPadded(out, "", width);
  std::fprintf(out, "%23s%12s%12s\n", "", " --percent--", " ---score---");
  printPadded(out, "player", width);
  std::fputs(" bound tests last test   best   avg  best  last latest tests\n", out);
  // Each row goes to the FILE as it is made: main() gives standard output a
  // large buffer.
  std::string row;
  Group group;  // filled anew for each row
  std::string shown;
  std::string fitted;
  for (std::size_t i = 0, player = 0; i < model.groupCount(); ++i) {
    player += i > 0 && model.keyAt(i) != model.keyAt(i - 1) ? 1 : 0;
    model.fillGroup(i, group);
    row.clear();
    appendRow(row, names.at(player), group, width, display, shown, fitted);
    std::fwrite(row.data(), 1, row.size(), out);
  }
}

}  // namespace history
