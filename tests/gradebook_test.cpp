/*
 * Checks how tests gathered by student and calendar week become weekly figures, and how those
 * become gradebook text for Canvas and Moodle. Records made by a helper are added to a week book;
 * looking a student up gives a pointer to their weeks, or null when the book has none. Figures are
 * read through that pointer. The writer takes such pointers in the order of the roster's rows,
 * null for a row without tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "history/base/timestamp.h"
#include "history/class/students.h"
#include "history/model/model.h"
#include "history/model/week_book.h"
#include "history/read/roster.h"
#include "history/write/gradebook_writer.h"

namespace {

// A day number, as are the weeks below: 2 September 2024 was a Monday, so days 2 to 8 are the
// first week and day 9 opens the second.
const std::int64_t Monday = history::daysFromCivil(2024, 9, 2);
constexpr std::int64_t Week = 7;

// The day must be one of September 2024; the start is known and at 10:00, so the day alone decides
// the week.
history::TestRecord test(std::string player, int day, std::int32_t bound, std::int32_t percent) {
  history::TestRecord record;
  record.player = std::move(player);
  record.start = {true, 2024, 9, day, 10, 0, 0};
  record.bound = bound;
  record.percent = percent;
  return record;
}

history::Roster roster(std::string_view text) {
  return history::parseRoster(text, "class.csv").value();
}

TEST(Gradebook, AWeekRunsFromMondayToSunday) {
  for (int day = 2; day <= 8; ++day) {
    EXPECT_EQ(history::mondayOf(history::daysFromCivil(2024, 9, day)), Monday) << day;
  }
  EXPECT_EQ(history::mondayOf(history::daysFromCivil(2024, 9, 9)), Monday + Week);
  // Day numbers before 1970 are negative: Wednesday the 31st is -1 and its Monday -3, so finding
  // the week has to round down below zero too.
  EXPECT_EQ(history::mondayOf(history::daysFromCivil(1969, 12, 31)),
            history::daysFromCivil(1969, 12, 29));
}

TEST(Gradebook, AWeeksFigureIsTheMeanAtTheBoundPlayedMostAndTheDaysAtAny) {
  // Names are folded here, so "Ada", "ada " and "ADA" all reach one student.
  history::WeekBook book(true);
  for (const auto& record :
       {test("Ada", 2, 10, 90), test("ada ", 3, 10, 85), test("Ada", 3, 20, 40),
        test("Ada", 8, 20, 60), test("Ada", 9, 10, 100), test("Ben", 4, 5, 70),
        test("Ben", 4, 10, 80)}) {
    book.add(record, 0);
  }
  const auto ada = history::WeekBook::figure(*book.studentOf("ADA"), Monday);
  ASSERT_TRUE(ada.has_value());
  // Bound 10 has two tests (90, 85) against bound 20's two (40, 60): a tie
  // goes to the higher bound.
  EXPECT_EQ(ada->bound, 20);
  // The mean of 40 and 60 is 50.0 percent, held as 500 tenths.
  EXPECT_EQ(ada->percentTenths, 500);
  // Tests on the 2nd, 3rd and 8th make three days: the 3rd counts once for its two tests, and the
  // 2nd counts though its only test is at the other bound.
  EXPECT_EQ(ada->days, 3);
  const auto next = history::WeekBook::figure(*book.studentOf("Ada"), Monday + Week);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->percentTenths, 1000);
  // A week without tests gives no figure at all, which differs from a figure of 0.
  EXPECT_FALSE(history::WeekBook::figure(*book.studentOf("Ada"), Monday - Week).has_value());
  EXPECT_EQ(history::WeekBook::figure(*book.studentOf("Ben"), Monday)->bound, 10);
  EXPECT_EQ(book.weeks(), (std::set<std::int64_t>{Monday, Monday + Week}));
  EXPECT_EQ(book.studentOf("Cleo"), nullptr);
}

TEST(Gradebook, AStudentIsNamedAsTheReportSpellsThemInTheOrderOfKeys) {
  history::WeekBook folded(true);
  history::WeekBook exact(false);
  // when: the start as TestOrder::when gives it; a test of unknown start
  // counts its spelling too.
  const std::vector<std::pair<history::TestRecord, std::int64_t>> tests{
      {test("ben", 2, 10, 50), 1}, {test("Ben", 3, 10, 50), 2}, {test("ada", 2, 10, 50), 3},
      {test("Ada", 3, 10, 50), 4}, {test("ADA", 4, 10, 50), 5}, {test("Ada", 5, 10, 50), 0},
      {test("Cleo", 2, 10, 50), 6}};
  for (const auto& [record, when] : tests) {
    folded.add(record, when);
    exact.add(record, when);
  }
  // Added to the folded book only, which is why the exact one lists "Cleo" but no "cleo".
  history::TestRecord unknown = test("cleo", 2, 10, 50);
  unknown.start.known = false;
  folded.add(unknown, 7);
  folded.add(unknown, 8);
  // Ada: two tests, the most; Ben: a tie, the later; cleo: two, of unknown start.
  EXPECT_EQ(folded.names(), (std::vector<std::string>{"Ada", "Ben", "cleo"}));
  // Unfolded, each spelling is its own student, in byte order: capitals sort before small letters.
  EXPECT_EQ(exact.names(), (std::vector<std::string>{"ADA", "Ada", "Ben", "Cleo", "ada", "ben"}));
}

// The week book names each student as the class report does, blanks
// around a spelling and all, whatever spelling most of the tests use.
TEST(Gradebook, EveryStudentIsNamedAsTheClassReportNamesThem) {
  const std::vector<std::string> spellings{" Ada",  "ADA",  "ada ", "Ada",  "\tBen", "ben",
                                           "Cleo ", "CLEO", "Dov",  " dov", "Dov"};
  for (const bool fold : {true, false}) {
    history::WeekBook book(fold);
    history::Model model(history::KeepTests::no, fold);
    // Fixed seeds make a failure repeat; each fold setting gets its own run of tests.
    std::mt19937_64 random(fold ? 3 : 4);
    for (std::uint64_t i = 0; i < 400; ++i) {
      history::TestRecord record =
          test(spellings[random() % spellings.size()], 2 + static_cast<int>(random() % 20), 10, 50);
      record.bound = std::array{5, 10, 20}[random() % 3];
      // With 400 tests over 50 values, equal times are certain. The model is also given the place
      // i, the book only the time, yet both must settle ties alike.
      const auto when = static_cast<std::int64_t>(random() % 50);  // many ties
      book.add(record, when);
      model.add(record, {when, i});
    }
    // The names are compared by place as well as by spelling, so the groups are put in order
    // before the class is built.
    model.sortGroups();
    std::vector<std::string> reported;
    for (const history::Student& student : history::buildClass(model, {}).students) {
      reported.push_back(student.name);
    }
    EXPECT_EQ(book.names(), reported) << "fold " << fold;
  }
}

TEST(Gradebook, TheWeeksAreTheWindowsOrThoseWithTestsUpToTheReportsDay) {
  const std::vector<std::int64_t> withTests{Monday, Monday + 3 * Week, Monday + 5 * Week};
  struct Case {
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
    std::int64_t asOf;
    std::vector<std::int64_t> weeks;
  };
  // In turn: with no window, the weeks with tests; the same up to a Sunday, which keeps that day's
  // own week and drops the later one; a window with both ends, which gives every week it touches,
  // from the one holding its Wednesday start, tests or not; and a start alone, which runs from its
  // week, though empty, to the last with tests rather than to the report's day.
  const std::vector<Case> cases{
      {{}, {}, Monday + 6 * Week, withTests},
      {{}, {}, Monday + 3 * Week + 6, {Monday, Monday + 3 * Week}},
      {Monday + 2,
       Monday + 2 * Week,
       Monday + 9 * Week,
       {Monday, Monday + Week, Monday + 2 * Week}},
      {Monday + 4 * Week, {}, Monday + 9 * Week, {Monday + 4 * Week, Monday + 5 * Week}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history::gradebookWeeks(withTests, c.since, c.until, c.asOf), c.weeks);
  }
}

// A book of Ada's one test, on the first Monday.
history::WeekBook adasTest(std::int32_t percent) {
  history::WeekBook book(true);
  book.add(test("Ada", 2, 10, percent), 0);
  return book;
}

TEST(Gradebook, CanvasGetsTheExportsStudentColumnsAndCellsThatStayText) {
  const history::Roster canvas = roster(
      "Student,ID,SIS User ID,SIS Login ID,Section,Quiz (4)\r\n"
      "\"=HYPERLINK(\"\"x\"\"), Ada\",41,+S7,@ada,\"A, B\",5\r\n"
      "\"Lund, Ben\",42,S8,ben,A,\r\n");
  const history::WeekBook book = adasTest(85);
  const history::StudentWeeks* ada = book.studentOf("Ada");
  history::GradebookRequest request;
  request.weeks = {Monday, Monday + Week};
  request.daysColumn = true;
  // The five student columns are carried over and the quiz is dropped. Cells starting with =, + or
  // @ get an apostrophe, so that a spreadsheet keeps them as text. Ben's null and Ada's second
  // week leave cells empty, not 0.
  EXPECT_EQ(history::gradebookText(canvas, {ada, nullptr}, request),
            "Student,ID,SIS User ID,SIS Login ID,Section,Quillfen week of 2024-09-02,"
            "Quillfen days in week of 2024-09-02,Quillfen week of 2024-09-09,"
            "Quillfen days in week of 2024-09-09\r\n"
            "Points Possible,,,,,100,7,100,7\r\n"
            "\"'=HYPERLINK(\"\"x\"\"), Ada\",41,'+S7,'@ada,\"A, B\",85.0,1,,\r\n"
            "\"Lund, Ben\",42,S8,ben,A,,,,\r\n");
}

TEST(Gradebook, CanvasFromAnotherRosterGoesByNameAsCanvasSortsIt) {
  const history::Roster sheet = roster("Name,ID\nAda Berg,7\n\"Lund, Ben\",8\nCleo,9\n");
  const history::WeekBook book = adasTest(60);
  const history::StudentWeeks* ada = book.studentOf("Ada");
  history::GradebookRequest request;
  request.weeks = {Monday};
  // "Ada Berg" is turned round to "Berg, Ada", while a name that has its comma or is a single word
  // stays. This roster's ID is not carried over, as its columns are not those of a Canvas export.
  EXPECT_EQ(history::gradebookText(sheet, {ada, nullptr, nullptr}, request),
            "Student,ID,SIS User ID,SIS Login ID,Section,Quillfen week of 2024-09-02\r\n"
            "Points Possible,,,,,100\r\n"
            "\"Berg, Ada\",,,,,60.0\r\n"
            "\"Lund, Ben\",,,,,\r\n"
            "Cleo,,,,,\r\n");
}

TEST(Gradebook, MoodleGetsTheRostersIdColumnAsMoodleHeadsIt) {
  struct Case {
    std::string roster;
    std::string heading;
    std::string firstId;
  };
  // The ID number is used where it is filled in; in the second roster it is empty, so the email
  // address serves instead, and in the third the username. The "-7" also gets the apostrophe that
  // keeps it text.
  const std::vector<Case> cases{
      {"First name,Last name,ID number,Institution,Department,Email address\n"
       "Ada,Berg,-7,,,ada@school\n",
       "ID number", "'-7"},
      {"First name,Last name,ID number,Email address\nAda,Berg,,ada@school\n", "Email address",
       "ada@school"},
      {"Name,Username\nAda,aberg\n", "Username", "aberg"},
  };
  const history::WeekBook book = adasTest(95);
  const history::StudentWeeks* ada = book.studentOf("Ada");
  history::GradebookRequest request;
  request.form = history::GradebookForm::moodle;
  request.weeks = {Monday};
  for (const Case& c : cases) {
    EXPECT_EQ(history::gradebookText(roster(c.roster), {ada}, request),
              c.heading + ",Quillfen week of 2024-09-02\r\n" + c.firstId + ",95.0\r\n");
  }
  // A roster of bare names has no column to know a student by, so there is no id to give.
  EXPECT_FALSE(history::moodleIdOf(roster("Ada\nBen\n")).has_value());
}

}  // namespace
