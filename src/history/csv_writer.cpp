// The CSV report (--csv): a row per test, every figure of its entry and the
// student as every other form names them, for a spreadsheet or a script;
// RFC 4180 quoting, CR LF line ends.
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
  std::fputs("player,start,end,elapsed_seconds,bound,right,percent,grade,score,student\r\n", out);
}

namespace {

// A name as the CSV holds it: escaped as the table shows it on a terminal.
void appendName(std::string& row, std::string_view name, const Display* terminal) {
  appendCsvName(row, terminal != nullptr ? safeText(name, *terminal) : std::string(name));
}

// The row of a test up to its student column, without the comma before it.
// The name may hold any byte, a zero byte included, so rows are built as
// bytes and written whole.
void appendEntry(std::string& row, const TestRecord& test, const Display* terminal) {
  appendName(row, test.player, terminal);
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
}

}  // namespace

void writeCsvRow(std::FILE* out, const TestRecord& test, std::string_view student,
                 const Display* terminal) {
  thread_local std::string row;  // kept from row to row
  row.clear();
  appendEntry(row, test, terminal);
  row += ',';
  appendName(row, student, terminal);
  row += "\r\n";
  std::fwrite(row.data(), 1, row.size(), out);
}

void HeldCsv::add(const TestRecord& test) {
  const auto [place, added] =
      players_.try_emplace(nameKey(test.player, true), static_cast<std::uint32_t>(players_.size()));
  appendEntry(entries_, test, terminal_);
  rows_.push_back({entries_.size(), place->second});
}

bool HeldCsv::write(std::FILE* out, const ClassReport& report) {
  // Each player's column, by their number: the student's shown name.
  std::vector<std::string> students(players_.size());
  for (const Students* some : {&report.students, &report.offRoster}) {
    for (const Student& student : *some) {
      if (const auto found = players_.find(nameKey(student.name, true)); found != players_.end()) {
        students[found->second].clear();
        appendName(students[found->second], student.name, terminal_);
      }
    }
  }
  std::string row;
  std::size_t start = 0;
  for (const auto& [end, player] : rows_) {
    row.assign(entries_, start, end - start);
    row += ',';
    row += students[player];
    row += "\r\n";
    start = end;
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
      return false;
    }
  }
  return true;
}

}  // namespace history
