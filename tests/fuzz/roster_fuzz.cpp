// Arbitrary bytes as a roster file: its names applied to a small class whose
// names differ in case, blanks and bytes beyond ASCII, then the table and
// the JSON written to memory. Nothing may crash or leak, every student who
// played keeps one row, and no roster name gives two.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "history/class_table_writer.h"
#include "history/json_writer.h"
#include "history/model.h"
#include "history/reading.h"
#include "history/students.h"
#include "history/timestamp.h"

namespace {

// The class's groups, each player with a few tests, with names folded as -i
// folds them or not.
std::vector<history::Group> classGroups(bool fold) {
  history::Model model(history::KeepTests::yes, fold);
  const std::vector<std::string> players{"Ada",
                                         "Ben",
                                         "Bj\xc3\xb6rn",
                                         "ada ",
                                         "\xe2\x80\xae"
                                         "evil",
                                         "",
                                         "Ben\xcd\x8f",
                                         "\xff"};
  std::uint64_t sequence = 0;
  for (const std::string& player : players) {
    for (int day = 1; day <= 3; ++day) {
      history::TestRecord test;
      test.player = player;
      test.start = {true, 2004, 3, day, 14, 6, 20};
      test.end = {true, 2004, 3, day, 14, 7, 55};
      test.elapsedSeconds = 95;
      test.problems = 20;
      test.bound = day == 3 ? 20 : 10;
      test.right = 12 + day;
      test.percent = test.right * 5;
      test.grade = "C";
      test.score = test.right * test.percent / 95;
      model.add(test, {static_cast<std::int64_t>(sequence), sequence});
      ++sequence;
    }
  }
  return std::move(model).groups();
}

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// Writes the report's table and JSON to memory.
void writeReports(const std::vector<history::Group>& groups, const history::ClassReport& report) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  check(memory != nullptr);
  history::writeClassTable(memory, report, history::Display{true}, {80});
  history::writeJson(memory, groups, report);
  check(std::fclose(memory) == 0 && size > 0);
  std::free(text);  // NOLINT(*-no-malloc): open_memstream's buffer
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<history::Group> asWritten = classGroups(false);
  static const std::vector<history::Group> folded = classGroups(true);
  std::FILE* file = std::tmpfile();
  check(file != nullptr && std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0);
  auto roster = history::readRoster("/dev/fd/" + std::to_string(fileno(file)));
  std::fclose(file);
  check(roster.has_value());
  const bool fold = size % 2 == 0;
  const std::vector<history::Group>& groups = fold ? folded : asWritten;
  history::ClassRequest request;
  request.asOfDay = history::daysFromCivil(2004, 3, 10);
  const std::size_t players = history::buildClass(groups, request).students.size();
  request.roster = std::move(roster);
  request.foldNames = fold;
  request.sort = static_cast<history::SortKey>(size % 5);
  const history::ClassReport report = history::buildClass(groups, request);
  // Each student who played is in one of the lists, once; each name once.
  std::unordered_set<std::string> keys;
  std::size_t played = report.offRoster.size();
  for (const history::Student& student : report.students) {
    check(keys.insert(history::nameKey(student.name, fold)).second);
    played += (student.flags & history::NoTests) == 0 ? 1 : 0;
  }
  check(played == players);
  writeReports(groups, report);
  return 0;
}
