/*
 * Turns tests into text: a summary table with one line per player, a list of one player's tests,
 * and CSV rows. Summaries::add takes the tests one at a time, in order, and its players() feed
 * printSummaryTable; the test and CSV printers keep no state and write each test as it comes. A
 * name goes into the table through safeText and is then cut to width, while CSV keeps its raw
 * bytes and only quotes them.
 */
#include "history/report.h"

#include <algorithm>
#include <array>

namespace history {
namespace {

// The table's heading spells this number out as "last 20 tests", so the two change together.
constexpr std::size_t RecentTests = 20;
constexpr std::size_t NameColumns = 24;  // longer names are cut in the table

// Length of the valid UTF-8 sequence at the start of `text` that encodes a
// printable character, or 0.
std::size_t printableUtf8Length(std::string_view text) {
  // Reads without a bounds check, so `text` must hold at least one byte; safeText calls only while
  // bytes remain.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  // Starts at 0xC2 because 0xC0 and 0xC1 could only spell codes below 0x80, which take one byte.
  // That is why the overlong test below needs no case for length 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) {
      return 0;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3, and 3 * 64 + 0x29 gives 0xE9.
    code = (code << 6U) | (byte(i) & 0x3FU);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool invalid = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
  // These codes are well-formed UTF-8 but are control characters, so they are refused here and
  // safeText escapes their bytes.
  const bool control = code >= 0x80 && code <= 0x9F;
  return overlong || invalid || control ? 0 : length;
}

void appendEscaped(std::string& out, unsigned char byte) {
  constexpr std::string_view hex = "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4U];
  out += hex[byte & 0xFU];
}

// Characters shown, counting a UTF-8 sequence as one.
std::size_t shownWidth(std::string_view text) {
  // Counts the bytes that do not continue a sequence. This gives characters, not screen columns: a
  // double-width character still counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

// The name for the table: safe, cut to NameColumns characters.
std::string tableName(std::string_view raw, Display display) {
  // Escaping comes before measuring because it widens the name: one control byte becomes four
  // characters.
  std::string name = safeText(raw, display);
  if (shownWidth(name) <= NameColumns) {
    return name;
  }
  std::string cut;
  for (std::size_t i = 0, shown = 0; i < name.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(name[i]) & 0xC0U) != 0x80U;
    // Stops at the first byte of character 22, so character 21 keeps all its bytes and the three
    // dots bring the width to exactly 24.
    if (starts && ++shown > NameColumns - 3) {
      break;
    }
    cut += name[i];
  }
  return cut + "...";
}

std::string dateText(const Timestamp& time) {
  // Sixteen characters keep the date, hour and minute, and fill the table's 16-column fields.
  return time.known ? isoText(time).substr(0, 16) : std::string("unknown");
}

}  // namespace

// A backslash is doubled so that a name that really contains "\x1b" differs from an escaped byte.
// A zero byte becomes \x00, so the result can be printed whole through "%s". Without unicode, each
// byte of a longer character is escaped by itself.
std::string safeText(std::string_view raw, Display display) {
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += raw[i++];
    } else if (byte == '\\') {
      out += "\\\\";
      ++i;
    } else if (const std::size_t length = display.unicode ? printableUtf8Length(raw.substr(i)) : 0;
               length > 0) {
      out += raw.substr(i, length);
      i += length;
    } else {
      appendEscaped(out, byte);
      ++i;
    }
  }
  return out;
}

std::string sparkline(const std::vector<std::int32_t>& percents, Display display) {
  constexpr std::array<std::string_view, 8> blocks{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  constexpr std::string_view ascii = "_.-:=+*#";
  std::string line;
  for (const std::int32_t percent : percents) {
    // Clamping keeps the index within the eight levels. The division rounds down, so 50 gives
    // level 3, 99 gives 6, and only 100 or more reaches 7.
    const auto level = static_cast<std::size_t>(std::clamp(percent, 0, 100) * 7 / 100);
    line += display.unicode ? blocks.at(level) : ascii.substr(level, 1);
  }
  return line;
}

std::string csvField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(field);
  }
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    // The quote itself was just added, so this doubles it: a"b becomes "a""b".
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

// Tests must arrive in order, since `first` is set by a player's first call and `last` and
// `lastScore` by the latest. Names are matched byte for byte, with a search through the players
// met so far.
void Summaries::add(const TestRecord& test) {
  auto found = std::find_if(players_.begin(), players_.end(),
                            [&](const PlayerSummary& p) { return p.player == test.player; });
  if (found == players_.end()) {
    // The iterator is taken from insert because growing the vector may move the players. The bests
    // start from this test, not from 0, so a score below zero would still be kept.
    found = players_.insert(players_.end(), PlayerSummary{});
    found->player = test.player;
    found->first = test.start;
    found->bestPercent = test.percent;
    found->bestScore = test.score;
  }
  PlayerSummary& summary = *found;
  ++summary.tests;
  summary.last = test.end;
  summary.bestPercent = std::max(summary.bestPercent, test.percent);
  summary.percentTotal += test.percent;
  summary.bestScore = std::max(summary.bestScore, test.score);
  summary.lastScore = test.score;
  summary.recentPercents.push_back(test.percent);
  // One test is added per call, so dropping the oldest one is enough to keep the list at 20.
  if (summary.recentPercents.size() > RecentTests) {
    summary.recentPercents.erase(summary.recentPercents.begin());
  }
}

void printSummaryTable(std::FILE* out, const std::vector<PlayerSummary>& players, Display display) {
  std::fprintf(out, "%-*s %6s  %-16s  %-16s  %5s %5s  %5s %5s  %s\n", static_cast<int>(NameColumns),
               "player", "tests", "first test", "last test", "best%", "avg%", "best", "last",
               "last 20 tests (percent)");
  for (const PlayerSummary& p : players) {
    const std::string name = tableName(p.player, display);
    // printf pads by bytes, which would misalign names with multi-byte characters, so the padding
    // is worked out in characters and printed as an empty string of that width. The min keeps the
    // unsigned subtraction from wrapping.
    const auto padding = static_cast<int>(NameColumns - std::min(NameColumns, shownWidth(name)));
    std::fprintf(out, "%s%*s %6llu  %-16s  %-16s  %5d %5.1f  %5d %5d  %s\n", name.c_str(), padding,
                 "", static_cast<unsigned long long>(p.tests), dateText(p.first).c_str(),
                 dateText(p.last).c_str(), p.bestPercent,
                 p.percentTotal / static_cast<double>(p.tests), p.bestScore, p.lastScore,
                 sparkline(p.recentPercents, display).c_str());
  }
}

void printTestHeader(std::FILE* out) {
  std::fprintf(out, "%6s  %-19s  %-19s  %10s  %11s  %5s  %4s  %-5s  %5s\n", "test", "start", "end",
               "seconds", "range", "right", "pct", "grade", "score");
}

void printTestRow(std::FILE* out, std::uint64_t number, const TestRecord& test) {
  const auto orUnknown = [](const Timestamp& t) {
    return t.known ? isoText(t) : std::string("unknown");
  };
  // Up to 15 significant digits show a figure read with six exactly as its value, without binary
  // rounding noise. The strings built in the arguments live until the call returns, so their
  // c_str() pointers stay good.
  std::fprintf(out, "%6llu  %-19s  %-19s  %10.15g  %11s  %2d/%-2d  %3d%%  %-5s  %5d\n",
               static_cast<unsigned long long>(number), orUnknown(test.start).c_str(),
               orUnknown(test.end).c_str(), test.elapsedSeconds,
               ("[-" + std::to_string(test.bound) + "," + std::to_string(test.bound) + "]").c_str(),
               test.right, test.problems, test.percent, test.grade.c_str(), test.score);
}

// The column order here must match the one in printCsvRow.
void printCsvHeader(std::FILE* out) {
  std::fputs("player,start,end,elapsed_seconds,bound,right,percent,grade,score\r\n", out);
}

void printCsvRow(std::FILE* out, const TestRecord& test) {
  // Only the figures go through this fixed buffer; the name, whose length varies, is joined on
  // afterwards.
  std::array<char, 200> numbers{};
  std::snprintf(numbers.data(), numbers.size(), ",%s,%s,%.15g,%d,%d,%d,%s,%d\r\n",
                isoText(test.start, 'T').c_str(), isoText(test.end, 'T').c_str(),
                test.elapsedSeconds, test.bound, test.right, test.percent, test.grade.c_str(),
                test.score);
  // The name may hold any byte, a zero byte included, so it is not a "%s".
  const std::string row = csvField(test.player) + numbers.data();
  std::fwrite(row.data(), 1, row.size(), out);
}

}  // namespace history
