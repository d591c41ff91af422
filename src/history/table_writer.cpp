#include <algorithm>
#include <array>
#include <string_view>

#include "history/writers.h"

namespace history {
namespace {

// The name column at 80 columns; a wider terminal lends it up to LongestName.
constexpr std::size_t NameColumns = 12;
constexpr std::size_t LongestName = 40;

std::string dayText(const Timestamp& time) {
  return time.known ? isoText(time).substr(0, 10) : std::string("unknown");
}

// The name column's width: room for the longest name shown, within limits.
std::size_t nameWidth(const std::vector<Group>& groups, Display display, std::size_t columns) {
  const std::size_t room =
      NameColumns + std::min(columns - DefaultColumns, LongestName - NameColumns);
  std::size_t longest = NameColumns;
  for (const Group& group : groups) {
    longest = std::max(longest, shownWidth(shownName(group.player, display)));
  }
  return std::min(longest, room);
}

void printPadded(std::FILE* out, const std::string& text, std::size_t width) {
  std::fputs(text.c_str(), out);
  for (std::size_t shown = shownWidth(text); shown < width; ++shown) {
    std::fputc(' ', out);
  }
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
  const std::size_t width = nameWidth(groups, display, std::max(columns, DefaultColumns));
  printPadded(out, "", width);
  std::fprintf(out, "%23s%12s%12s\n", "", " --percent--", " ---score---");
  printPadded(out, "player", width);
  std::fputs(" bound tests last test   best   avg  best  last latest tests\n", out);
  for (const Group& group : groups) {
    printPadded(out, fitToWidth(shownName(group.player, display), width), width);
    std::fprintf(out, " %5d %5llu %-10s %5d %5.1f %5d %5d %s\n", group.bound,
                 static_cast<unsigned long long>(group.tests), dayText(group.last).c_str(),
                 group.bestPercent, group.averagePercent(), group.bestScore, group.lastScore,
                 sparkline(group.recentPercents, display).c_str());
  }
}

}  // namespace history
