// Arbitrary bytes as a roster file, in either form: its names applied to a
// small class whose names differ in case, blanks and bytes beyond ASCII
// (a CSV roster's through its matching), then the table, the JSON and both
// gradebooks written to memory. Nothing may crash or leak, only a CSV field
// can be refused, every student who played keeps one row, no roster name
// gives two, and the Canvas gradebook has a row per pupil.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "history/base/timestamp.h"
#include "history/class/students.h"
#include "history/model/model.h"
#include "history/model/week_book.h"
#include "history/read/reading.h"
#include "history/read/roster.h"
#include "history/write/class_table_writer.h"
#include "history/write/gradebook_writer.h"
#include "history/write/json_writer.h"

namespace {

const std::vector<std::string>& players() {
  static const std::vector<std::string> names{"Ada",
                                              "Ben",
                                              "Bj\xc3\xb6rn",
                                              "ada ",
                                              "\xe2\x80\xae"
                                              "evil",
                                              "",
                                              "Ben\xcd\x8f",
                                              "\xff"};
  return names;
}

// Each player's tests, a few each.
void forEachTest(const std::function<void(const history::TestRecord&, std::uint64_t)>& use) {
  std::uint64_t sequence = 0;
  for (const std::string& player : players()) {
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
      use(test, sequence);
      ++sequence;
    }
  }
}

// The class's groups, with names folded as -i folds them or not.
std::vector<history::Group> classGroups(bool fold) {
  history::Model model(history::KeepTests::yes, fold);
  forEachTest([&](const history::TestRecord& test, std::uint64_t sequence) {
    model.add(test, {static_cast<std::int64_t>(sequence), sequence});
  });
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

std::size_t lines(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    ++count;
  }
  return count;
}

// Both gradebooks of `roster`, each pupil given the weeks of the player
// matched to them: Canvas has a row per pupil after its two.
void writeGradebooks(const history::Roster& roster, bool fold) {
  history::WeekBook book(fold);
  forEachTest([&](const history::TestRecord& test, std::uint64_t sequence) {
    book.add(test, static_cast<std::int64_t>(sequence));
  });
  const history::RosterMatch match = history::matchDrillNames(roster, players());
  history::PupilTallies talliesOf(roster.pupils.size());
  for (std::size_t i = 0; i < players().size(); ++i) {
    if (match.pupilOf[i]) {
      check(talliesOf[*match.pupilOf[i]] == nullptr);  // one player a pupil
      talliesOf[*match.pupilOf[i]] = book.studentOf(players()[i]);
    }
  }
  history::GradebookRequest request;
  request.weeks.assign(book.weeks().begin(), book.weeks().end());
  request.daysColumn = fold;
  // No cell holds a line end (a roster refuses those): a row per pupil
  // after Canvas's two, at most one per pupil after Moodle's heading.
  check(lines(history::gradebookText(roster, talliesOf, request)) == roster.pupils.size() + 2);
  request.form = history::GradebookForm::moodle;
  check(lines(history::gradebookText(roster, talliesOf, request)) <= roster.pupils.size() + 1);
}

// A refusal is of a CSV field holding a line break or a NUL: a quoted one,
// or a CR or a NUL anywhere.
bool mayBeRefused(const std::uint8_t* data, std::size_t size) {
  return std::memchr(data, '"', size) != nullptr || std::memchr(data, '\r', size) != nullptr ||
         std::memchr(data, '\0', size) != nullptr;
}

// A CSV roster's matching, as the report applies it.
std::function<void(history::Students&)> matcher(const history::Roster& roster) {
  return [&roster](history::Students& found) {
    std::vector<std::string> names;
    for (const history::Student& student : found) {
      names.push_back(student.name);
    }
    const history::RosterMatch match = history::matchDrillNames(roster, names);
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (match.pupilOf[i]) {
        found[i].name = roster.pupils[*match.pupilOf[i]].name;
      }
    }
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<history::Group> asWritten = classGroups(false);
  static const std::vector<history::Group> folded = classGroups(true);
  std::FILE* file = std::tmpfile();
  check(file != nullptr && std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0);
  const auto roster = history::readRosterFile("/dev/fd/" + std::to_string(fileno(file)));
  std::fclose(file);
  check(roster.has_value() || mayBeRefused(data, size));
  if (!roster) {
    return 0;
  }
  const bool fold = size % 2 == 0;
  const std::vector<history::Group>& groups = fold ? folded : asWritten;
  history::ClassRequest request;
  request.asOfDay = history::daysFromCivil(2004, 3, 10);
  const std::size_t played = history::buildClass(groups, request).students.size();
  request.roster = history::rosterNames(*roster);
  request.foldNames = fold;
  request.sort = static_cast<history::SortKey>(size % 5);
  if (roster->form != history::Roster::Form::names) {
    request.matchRoster = matcher(*roster);
  }
  const history::ClassReport report = history::buildClass(groups, request);
  // Each student who played is in one of the lists, once; each name once.
  std::unordered_set<std::string> keys;
  std::size_t listed = report.offRoster.size();
  for (const history::Student& student : report.students) {
    check(keys.insert(history::nameKey(student.name, fold)).second);
    listed += (student.flags & history::NoTests) == 0 ? 1 : 0;
  }
  check(listed == played);
  writeReports(groups, report);
  writeGradebooks(*roster, fold);
  return 0;
}
