/*
 * Checks two steps of making a report: which form a command line leads to, and how much of the
 * records is held for each way of keeping them. Both go through parse, which turns words into
 * options as a real command line would. The form tests pass those options to formFor; the keeping
 * tests also write whole entries to a RecordsFile, name its path as the last word and run
 * keepTests on the result. The RecordsFile must live until keepTests returns, since its path leads
 * nowhere afterwards.
 */
#include "history/forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "history/kept_tests.h"
#include "history/read/roster.h"
#include "history/write/html/html_writer.h"
#include "whole_entry.h"

namespace {

using history::Keeping;

// Tue Mar 02 14:06:20 2004 UTC.
constexpr console::CalendarTime Start = 1078236380;

// A whole entry as plinkor writes it: 17 right of 20 at bound 12, 95 seconds.
std::string entry(const std::string& name, console::CalendarTime start = Start) {
  return test_entries::wholeEntry({.name = name, .start = start});
}

// The words come by value because argv needs writable characters: its pointers lead into these
// strings, so the vector must not change once they are gathered. The closing null is not counted,
// as in main: "h" and "--csv" give a count of 2 and three pointers.
history::Request parse(std::vector<std::string> words, history::Options& options) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return history::parseOptions(static_cast<int>(words.size()), argv.data(), options);
}

TEST(Forms, EachCommandLineTakesItsFormAndEveryFormIsReached) {
  struct Case {
    std::vector<std::string> words;
    std::string form;
  };
  // The first word stands for the program's name. Several rows differ in one word to pin down
  // which option wins: "--html -o cards/" is the card folder, but adding "-p Ada" makes it the
  // player page, and a digest stays text even when it goes to week.csv.
  const std::vector<Case> cases{
      {{"h"}, "class table"},
      {{"h", "--bounds"}, "bounds table"},
      {{"h", "--bounds", "-p", "Ada"}, "player tests"},
      {{"h", "-p", "Ada", "-o", "ada.txt"}, "player tests"},
      {{"h", "--csv"}, "tests csv"},
      {{"h", "-o", "all.csv", "--exact-names"}, "tests csv"},
      {{"h", "-o", "all.csv", "--students"}, "students csv"},
      {{"h", "--csv", "--students", "-p", "Ada"}, "students csv"},
      {{"h", "--json"}, "class json"},
      {{"h", "-o", "ada.json", "-p", "Ada"}, "player json"},
      {{"h", "--html"}, "class page"},
      {{"h", "-o", "class.html", "-p", "Ada"}, "player page"},
      {{"h", "--html", "-o", "cards/"}, "card folder"},
      {{"h", "--html", "-o", "cards/", "-p", "Ada"}, "player page"},
      {{"h", "--gradebook", "canvas", "--roster", "class.csv", "-o", "grades.csv"}, "gradebook"},
      {{"h", "--gradebook", "moodle", "--roster", "class.csv", "--csv"}, "gradebook"},
      {{"h", "--digest"}, "digest text"},
      {{"h", "--digest", "-o", "week.csv"}, "digest text"},
      {{"h", "--digest", "-o", "week.md"}, "digest markdown"},
      {{"h", "--digest", "-o", "week.mbox", "--from", "t@school.example", "--roster", "c.csv"},
       "digest mail"},
      {{"h", "--digest", "-o", "letters/"}, "digest letters"},
      {{"h", "--live", "--json"}, "live view"},
      {{"h", "--live", "-o", "lesson.html"}, "live view"},
  };
  // Gathers the names taken, so that the loop over forms() can check the other direction: a form
  // added there without a row above fails the test.
  std::set<std::string> reached;
  for (const Case& c : cases) {
    history::Options options;
    ASSERT_EQ(parse(c.words, options), history::Request::report) << c.form;
    const history::Form& form = history::formFor(options);
    EXPECT_EQ(form.name, c.form) << c.words.back();
    reached.insert(form.name);
  }
  // An entry that an earlier one always takes the place of is never written.
  for (const history::Form& form : history::forms()) {
    EXPECT_TRUE(reached.contains(form.name)) << form.name << " is taken by no command line";
    // A form lacks a write function exactly when its output is its own.
    EXPECT_EQ(form.write == nullptr, form.output == history::Output::itsOwn) << form.name;
  }
}

// A records file for the length of a test, named as the reader opens it.
class RecordsFile {
 public:
  explicit RecordsFile(const std::string& text) : file_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), file_);
    // The reader opens the file by path and sees only what has left this stream's buffer, so
    // without the flush it could find nothing.
    std::fflush(file_);
  }
  // Two objects with one file would close it twice.
  RecordsFile(const RecordsFile&) = delete;
  RecordsFile& operator=(const RecordsFile&) = delete;
  RecordsFile(RecordsFile&&) = delete;
  RecordsFile& operator=(RecordsFile&&) = delete;
  ~RecordsFile() { std::fclose(file_); }
  // Names the open descriptor, as a temporary file has no lasting name of its own.
  [[nodiscard]] std::string path() const { return "/dev/fd/" + std::to_string(fileno(file_)); }

 private:
  std::FILE* file_;
};

// Runs keepTests on `records`, with `roster`, for a report as on 2004-03-05.
history::Kept kept(Keeping keeping, const std::string& records,
                   const std::optional<history::Roster>& roster = std::nullopt) {
  const RecordsFile file(records);
  history::Options options;
  // EXPECT, not ASSERT, because an ASSERT can only return from a function without a result.
  EXPECT_EQ(parse({"h", "--as-of", "2004-03-05", file.path()}, options), history::Request::report);
  const history::Run run(options, stdout, history::Display{}, roster);
  return history::keepTests(keeping, run);
}

TEST(KeptTests, ThePageKeepsEveryTestUntilItHasMorePlayersThanItCharts) {
  std::string records;
  // One test for each player, so the count of groups and the count of tests kept must agree.
  for (std::size_t player = 0; player < history::StudentsWithCharts; ++player) {
    records += entry("pupil " + std::to_string(player));
  }
  // Counts the tests really held in each group's list, not the group's own tally, which stays even
  // when the list is empty.
  const auto testsKept = [](const history::Kept& page) {
    std::size_t tests = 0;
    for (const history::Group& group : page.groups) {
      tests += group.all.size();
    }
    return tests;
  };
  const history::Kept charted = kept(Keeping::pageTests, records);
  EXPECT_EQ(charted.groups.size(), history::StudentsWithCharts);
  EXPECT_EQ(testsKept(charted), history::StudentsWithCharts);
  // One more player, and the page holds figures alone, of every player.
  const history::Kept figures = kept(Keeping::pageTests, records + entry("one too many"));
  EXPECT_EQ(figures.groups.size(), history::StudentsWithCharts + 1);
  EXPECT_EQ(testsKept(figures), 0U);
  // The same records kept as everyTest lose nothing, so the drop to 0 comes from the page's limit.
  EXPECT_EQ(testsKept(kept(Keeping::everyTest, records + entry("one too many"))),
            history::StudentsWithCharts + 1);
}

TEST(KeptTests, EveryKeepingOfAModelOrWeeksReadsDrillNamesAsTheirPupils) {
  const std::optional<history::Roster> roster =
      history::parseRoster("Name,Drill name\nAda Berg,zz9\nBen Lund,\n", "class.csv");
  ASSERT_TRUE(roster.has_value());
  // Three tests of two pupils: zz9 is Ada Berg's drill name, so her two tests, an hour apart, must
  // join in one group, while Ben Lund, whose drill name is blank, is found by his own name.
  const std::string records = entry("zz9") + entry("Ada Berg", Start + 3600) + entry("Ben Lund");
  for (const Keeping keeping : {Keeping::figures, Keeping::everyTest, Keeping::pageTests}) {
    history::Kept tests = kept(keeping, records, roster);
    // The groups are in the model when there is one, and otherwise directly in what was kept.
    const std::vector<history::Group> groups =
        tests.model ? std::move(*tests.model).groups() : std::move(tests.groups);
    ASSERT_EQ(groups.size(), 2U) << static_cast<int>(keeping);
    EXPECT_EQ(groups[0].player, "Ada Berg") << static_cast<int>(keeping);
    EXPECT_EQ(groups[0].tests, 2U) << static_cast<int>(keeping);
    EXPECT_EQ(groups[0].all.size(), keeping == Keeping::figures ? 0U : 2U);
    // One bit for each day, the first day lowest: 02-28 is bit 0, 02-29 bit 1, 03-01 bit 2 and
    // 03-02 bit 3. Both of Ada's tests fall on 03-02, so only bit 3 is set.
    EXPECT_EQ(groups[0].week.days, 0b1000) << "the week to 2004-03-05 starts on 02-28";
  }
  const history::Kept weeks = kept(Keeping::weekTallies, records, roster);
  EXPECT_EQ(weeks.weeks->names(), (std::vector<std::string>{"Ada Berg", "Ben Lund"}));
}

TEST(KeptTests, RowsGoOutAsReadWithExactNamesAndAreHeldWhenNamesFold) {
  const RecordsFile file(entry("Ada") + entry("ADA", Start + 60));
  for (const bool exact : {true, false}) {
    std::FILE* out = std::tmpfile();
    history::Options options;
    std::vector<std::string> words{"h", "--csv", file.path()};
    if (exact) {
      // Goes in after the program's name, which must stay first.
      words.insert(words.begin() + 1, "--exact-names");
    }
    ASSERT_EQ(parse(words, options), history::Request::report);
    const std::optional<history::Roster> roster;
    const history::Run run(options, out, history::Display{}, roster);
    const history::Kept rows = history::keepTests(Keeping::rowsInOrder, run);
    // A stream just written to must be repositioned before it is read; this also flushes the rows.
    std::rewind(out);
    std::string written(4096, '\0');
    // Cuts the buffer to the bytes read, so the unused zeros are not part of the text.
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(rows.heldRows == nullptr, exact);
    EXPECT_EQ(rows.model.has_value(), !exact);
    // The header, then with exact names a row for each test; else the header alone.
    const auto lines = std::count(written.begin(), written.end(), '\n');
    EXPECT_EQ(lines, exact ? 3 : 1) << written;
  }
}

}  // namespace
