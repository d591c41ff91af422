#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "history/figures.h"
#include "history/writers.h"

namespace history {
namespace {

// The name column at 80 columns; a wider terminal lends it up to LongestName.
constexpr std::size_t NameColumns = 12;
constexpr std::size_t LongestName = 40;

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

// A row's parts are made in place: a class's table has tens of thousands of
// rows, each of a dozen short parts. Each put* writes at `at` and returns
// where it ended.
char* putText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* putBlanks(char* at, std::size_t count) {
  std::memset(at, ' ', count);
  return at + count;
}

// `text`, ASCII alone, right-aligned in `width` columns after a blank.
char* putRightAligned(char* at, std::string_view text, std::size_t width) {
  at = putBlanks(at, 1 + (text.size() < width ? width - text.size() : 0));
  return putText(at, text);
}

// Bytes a row's figures take at most: six numbers of up to 24 characters
// after a blank, and the day after one.
constexpr std::size_t MostFigureBytes = 6 * 25 + 1 + DayColumns;

// A whole number right-aligned in `width` columns after a blank.
char* putNumber(char* at, std::int64_t value, std::size_t width) {
  std::array<char, 20> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return putRightAligned(at, std::string_view(digits.data(), std::size_t(end - digits.data())),
                         width);
}

// The average percent with one decimal, rounded half up: "91.7".
char* putAverage(char* at, const Group& group) {
  const std::int64_t tenths = averagePercentTenths(group);
  std::array<char, 24> text{};
  char* end = std::to_chars(text.data(), text.data() + text.size() - 2, tenths / 10).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + tenths % 10);
  return putRightAligned(at, std::string_view(text.data(), std::size_t(end - text.data())), 5);
}

// The day of a time, "YYYY-MM-DD", or "unknown", in DayColumns after a blank.
char* putDay(char* at, const Timestamp& time, std::string& scratch) {
  scratch.clear();
  appendIsoText(scratch, time, ' ');
  const std::string_view day =
      time.known ? std::string_view(scratch).substr(0, DayColumns) : "unknown";
  at = putText(putBlanks(at, 1), day);
  return putBlanks(at, DayColumns - day.size());
}

char* putSparkline(char* at, const std::vector<std::int32_t>& percents, Display display) {
  for (const std::int32_t percent : percents) {
    const auto level = static_cast<std::size_t>(std::clamp(percent, 0, 100) * 7 / 100);
    at = putText(at, display.unicode ? Blocks[level] : AsciiBlocks.substr(level, 1));
  }
  return at;
}

// Rows made in one block and written out whenever it fills.
class RowBlock {
 public:
  explicit RowBlock(std::FILE* out) : out_(out) {}
  RowBlock(const RowBlock&) = delete;
  RowBlock(RowBlock&&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;
  RowBlock& operator=(RowBlock&&) = delete;
  ~RowBlock() { flush(); }

  // Room for `bytes` more, to be written and then given to made().
  char* room(std::size_t bytes) {
    if (used_ + bytes > buffer_.size()) {
      flush();
      buffer_.resize(std::max(buffer_.size(), bytes));
    }
    return buffer_.data() + used_;
  }
  void made(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void flush() {
    std::fwrite(buffer_.data(), 1, used_, out_);
    used_ = 0;
  }

 private:
  std::FILE* out_;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 16U);
  std::size_t used_ = 0;
};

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
  RowBlock rows(out);
  std::string fitted;
  std::string scratch;
  const std::size_t blockBytes = display.unicode ? Blocks[0].size() : 1;
  for (std::size_t i = 0; i < count; ++i) {
    const Group& group = groupAt(i);
    shown.clear();
    appendShownName(shown, group.player, display);
    fitted.clear();  // the name, cut to the column
    appendFitted(fitted, shown, width);
    const std::size_t blanks = width - std::min(width, shownWidth(fitted));
    char* at = rows.room(fitted.size() + blanks + MostFigureBytes + 1 +
                         group.recentPercents.size() * blockBytes + 1);
    at = putBlanks(putText(at, fitted), blanks);
    at = putNumber(at, group.bound, 5);
    at = putNumber(at, static_cast<std::int64_t>(group.tests), 5);
    at = putDay(at, group.last, scratch);
    at = putNumber(at, group.bestPercent, 5);
    at = putAverage(at, group);
    at = putNumber(at, group.bestScore, 5);
    at = putNumber(at, group.lastScore, 5);
    at = putBlanks(at, 1);
    at = putSparkline(at, group.recentPercents, display);
    *at++ = '\n';
    rows.made(at);
  }
}

}  // namespace

std::string sparkline(const std::vector<std::int32_t>& percents, Display display) {
  std::string line(percents.size() * (display.unicode ? Blocks[0].size() : 1), ' ');
  putSparkline(line.data(), percents, display);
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
