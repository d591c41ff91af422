// The CSV report (--csv): a row per test, every figure of its entry, for a
// spreadsheet or a script; RFC 4180 quoting, CR LF line ends.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "history/writers.h"

namespace history {
namespace {

void appendInt(std::string& out, std::int64_t value) {
  std::array<char, 20> digits{};
  out.append(digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr);
}

// The seconds as "%.15g" writes them; whole seconds, the usual case, without
// printf's cost.
void appendSeconds(std::string& out, double seconds) {
  constexpr double wholeDigitsLimit = 1e15;
  if (std::trunc(seconds) == seconds && std::fabs(seconds) < wholeDigitsLimit) {
    appendInt(out, static_cast<std::int64_t>(seconds));
    return;
  }
  std::array<char, 32> text{};
  const int length = std::snprintf(text.data(), text.size(), "%.15g", seconds);
  out.append(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

void writeCsvHeader(std::FILE* out) {
  std::fputs("player,start,end,elapsed_seconds,bound,right,percent,grade,score\r\n", out);
}

void writeCsvRow(std::FILE* out, const TestRecord& test, const Display* terminal) {
  // The name may hold any byte, a zero byte included, so the row is built as
  // bytes and written whole, in a buffer kept from row to row.
  thread_local std::string row;
  row.clear();
  appendCsvName(row, terminal != nullptr ? safeText(test.player, *terminal) : test.player);
  row += ',';
  appendIsoText(row, test.start, 'T');
  row += ',';
  appendIsoText(row, test.end, 'T');
  row += ',';
  appendSeconds(row, test.elapsedSeconds);
  for (const std::int32_t figure : {test.bound, test.right, test.percent}) {
    row += ',';
    appendInt(row, figure);
  }
  row += ',';
  row += test.grade;
  row += ',';
  appendInt(row, test.score);
  row += "\r\n";
  std::fwrite(row.data(), 1, row.size(), out);
}

}  // namespace history
