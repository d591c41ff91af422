// What plinkor-history shows: per-player summaries, one player's tests, CSV.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "history/records_reader.h"

namespace history {

/// How text may be shown: UTF-8 and block characters, or ASCII alone.
struct Display {
  bool unicode = false;
};

/// `raw` made safe to print: control bytes, backslashes and bytes that are not
/// shown as characters become \xNN (a backslash becomes \\). Bytes 128 to 255
/// pass only as valid UTF-8, and only when `display.unicode`.
std::string safeText(std::string_view raw, Display display);

/// One character per percent (0 to 100): eight heights, as block characters
/// or as ASCII "_.-:=+*#".
std::string sparkline(const std::vector<std::int32_t>& percents, Display display);

/// A field of a CSV row (RFC 4180): quoted when it holds a comma, a quote, CR
/// or LF, with quotes doubled.
std::string csvField(std::string_view field);

/// Everything a report needs of one player, in the order of their tests.
struct PlayerSummary {
  std::string player;
  std::uint64_t tests = 0;
  Timestamp first;  // start of the first test
  Timestamp last;   // end of the last test
  std::int32_t bestPercent = 0;
  double percentTotal = 0;
  std::int32_t bestScore = 0;
  std::int32_t lastScore = 0;
  std::vector<std::int32_t> recentPercents;  // the last 20 tests, oldest first
};

/// Gathers tests into per-player summaries, players in order of first test.
class Summaries {
 public:
  void add(const TestRecord& test);
  [[nodiscard]] const std::vector<PlayerSummary>& players() const { return players_; }

 private:
  std::vector<PlayerSummary> players_;
};

void printSummaryTable(std::FILE* out, const std::vector<PlayerSummary>& players, Display display);

/// The header row of printTestRow.
void printTestHeader(std::FILE* out);
/// One test on one line; `number` counts from 1.
void printTestRow(std::FILE* out, std::uint64_t number, const TestRecord& test);

/// The CSV header row and one test's row, each ending in CR LF.
void printCsvHeader(std::FILE* out);
void printCsvRow(std::FILE* out, const TestRecord& test);

}  // namespace history
