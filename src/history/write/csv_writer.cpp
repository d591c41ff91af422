// The CSV report (--csv): a row per test, every figure of its entry and the
// student as every other form names them, for a spreadsheet or a script;
// RFC 4180 quoting, CR LF line ends.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "history/write/writers.h"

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

HeldCsv::~HeldCsv() {
  if (spool_ != nullptr) {
    std::fclose(spool_);
  }
}

void HeldCsv::add(const TestRecord& test, std::string_view groupedAs) {
  // A player's tests mostly come one after another, spelt alike.
  if (groupedAs != lastSpelling_) {
    const auto [place, added] = players_.try_emplace(nameKey(groupedAs, fold_),
                                                     static_cast<std::uint32_t>(players_.size()));
    lastSpelling_ = groupedAs;
    lastPlayer_ = place->second;
  }
  std::array<std::uint32_t, 2> head{lastPlayer_, 0};
  const std::size_t headAt = held_.size();
  held_.append(sizeof(head), '\0');
  appendEntry(held_, test, terminal_);
  head[1] = static_cast<std::uint32_t>(held_.size() - headAt - sizeof(head));
  std::memcpy(held_.data() + headAt, head.data(), sizeof(head));
  if (held_.size() >= SpillAt) {
    spill();
  }
}

// Moves the rows held in memory to the spool file, made on the first call;
// where none can be made, they stay in memory.
void HeldCsv::spill() {
  if (spool_ == nullptr && !inMemory_) {
    spool_ = std::tmpfile();
    inMemory_ = spool_ == nullptr;
  }
  if (inMemory_) {
    return;
  }
  spoolFailed_ = spoolFailed_ || std::fwrite(held_.data(), 1, held_.size(), spool_) != held_.size();
  held_.clear();
}

bool HeldCsv::write(std::FILE* out, const ClassReport& report, const GroupView& groups) {
  // Each player's column, by their number: the shown name of the student
  // whose groups (all of one key) go by the player's key.
  std::vector<std::string> students(players_.size());
  for (const Students* some : {&report.students, &report.offRoster}) {
    for (const Student& student : *some) {
      if (student.groups.empty()) {
        continue;  // on the roster, no test
      }
      const auto found = players_.find(std::string(groups.keyAt(student.groups.first)));
      if (found != players_.end()) {
        students[found->second].clear();
        appendName(students[found->second], student.name, terminal_);
      }
    }
  }
  std::string row;
  const auto emit = [&](std::uint32_t player, std::string_view entry) {
    row.assign(entry);
    row += ',';
    row += students.at(player);
    row += "\r\n";
    return std::fwrite(row.data(), 1, row.size(), out) == row.size();
  };
  std::array<std::uint32_t, 2> head{};
  std::string entry;
  if (spool_ != nullptr && (spoolFailed_ || std::fflush(spool_) != 0)) {
    return false;
  }
  if (spool_ != nullptr) {
    std::rewind(spool_);
  }
  while (spool_ != nullptr && std::fread(head.data(), sizeof(head), 1, spool_) == 1) {
    entry.resize(head[1]);
    if (std::fread(entry.data(), 1, entry.size(), spool_) != entry.size() ||
        !emit(head[0], entry)) {
      return false;
    }
  }
  for (std::size_t at = 0; at < held_.size(); at += sizeof(head) + head[1]) {
    std::memcpy(head.data(), held_.data() + at, sizeof(head));
    if (!emit(head[0], std::string_view(held_).substr(at + sizeof(head), head[1]))) {
      return false;
    }
  }
  return true;
}

}  // namespace history
