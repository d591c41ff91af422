/*
 * Checks the weekly digest, from test records to the lines a pupil reads, and the mail text that
 * can carry such lines. For the digest, testOn makes records, classOf turns them into groups and a
 * class report, and the digest functions take both together. The next-step cases skip that path
 * and set a student's figures directly. The mail cases check addresses, header encoding, the mbox
 * message and the roster's email column, using small decoders written here so that the encoder is
 * not tested against itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/base/timestamp.h"
#include "history/model/model.h"
#include "history/model/week_book.h"
#include "history/read/roster.h"
#include "history/write/digest_writer.h"
#include "history/write/mail.h"

namespace {

using history::Student;
using namespace std::literals;

// A day number counted from 1970-01-01, not seconds, so Friday - 7 is the same weekday a week
// earlier.
const std::int64_t Friday = history::daysFromCivil(2024, 12, 20);

// A student as the report judges them, with the figures a next step reads.
struct Standing {
  std::int64_t days = 0;
  std::int64_t minutes = 0;
  unsigned flags = history::NoFlag;
  // Three states: empty means not ready, 0 means ready with no higher bound to offer, and another
  // value is the bound to try.
  std::optional<std::int32_t> readyFor;
  std::int32_t backTo = 0;
};

// The fixed bound of 20 is what the step "keep practising at 20" names; fields not set here keep
// their defaults.
Student studentOf(const Standing& standing) {
  Student student;
  student.name = "Ada";
  student.tests = 10;
  student.latestBound = 20;
  student.weekDays = standing.days;
  student.weekMinutes = standing.minutes;
  student.flags = standing.flags;
  student.readyFor = standing.readyFor;
  student.backTo = standing.backTo;
  return student;
}

// Several steps may apply, but one is given. The too-hard case is also short of days and minutes,
// yet stepping back wins. Shortfalls are goal less done: 3 - 1 = two more days, 30 - 18 = 12 more
// minutes.
TEST(Digest, TheNextStepIsOneAndPlain) {
  history::AttentionRules goal;
  goal.goal = history::WeekGoal{3, 30};
  const history::AttentionRules none;
  struct Case {
    const char* why;
    Standing standing;
    // A reference, so goal and none must be declared before the cases and outlive them.
    const history::AttentionRules& rules;
    const char* step;
  };
  const std::vector<Case> cases{
      {"goal met",
       {3, 45, history::NoFlag, std::nullopt, 0},
       goal,
       "well done: the goal is met; keep it up"},
      {"no goal, nothing to change",
       {2, 10, history::NoFlag, std::nullopt, 0},
       none,
       "well done: keep it up"},
      {"days short", {1, 45, history::NoFlag, std::nullopt, 0}, goal, "practise on two more days"},
      {"a day short", {2, 45, history::NoFlag, std::nullopt, 0}, goal, "practise on one more day"},
      {"minutes short",
       {4, 18, history::NoFlag, std::nullopt, 0},
       goal,
       "practise for 12 more minutes over the week"},
      {"ready", {3, 45, history::NoFlag, 30, 0}, goal, "ready to try 30"},
      {"ready, no higher bound",
       {3, 45, history::NoFlag, 0, 0},
       goal,
       "ready for a harder bound: ask your teacher"},
      {"too hard",
       {1, 5, history::TooHard | history::Low, std::nullopt, 10},
       goal,
       "ask your teacher to step back to 10"},
      {"low, goal met",
       {3, 45, history::Low, std::nullopt, 0},
       goal,
       "keep practising at 20: a short test on most days helps"},
      {"no practice, goal",
       {0, 0, history::Idle, std::nullopt, 0},
       goal,
       "practise on three days next week"},
      {"no practice, no goal",
       {0, 0, history::NoFlag, std::nullopt, 0},
       none,
       "a short test on a few days next week"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history::nextStep(studentOf(c.standing), {}, c.rules), c.step) << c.why;
  }
}

// A test of `player` on `day` (from 1970-01-01) at `bound`.
history::TestRecord testOn(std::int64_t day, std::int32_t bound, std::int32_t percent,
                           const char* player = "Ada") {
  // Ten o'clock on the given day. Each test lasts five minutes, so two of them make the 10 minutes
  // the digest reports.
  const history::CivilTime civil = history::civilOf(day * 86400 + 10 * 3600);
  history::TestRecord record;
  record.player = player;
  record.start = {true, static_cast<int>(civil.year), civil.month, civil.day, 10, 0, 0};
  record.end = {true, static_cast<int>(civil.year), civil.month, civil.day, 10, 5, 0};
  record.elapsedSeconds = 300;
  record.problems = 20;
  record.bound = bound;
  record.percent = percent;
  // With 20 problems each right answer is worth 5 percent, so percent should be a multiple of 5:
  // 85 gives 17 right.
  record.right = percent / 5;
  return record;
}

struct Class {
  std::vector<history::Group> groups;
  history::ClassReport report;
};

// Builds the report as the digest expects it. The same as-of day goes to the model, before the
// tests are added, and to the request, so both judge the same week. Names are folded in both for
// the same reason.
Class classOf(const std::vector<history::TestRecord>& tests, std::int64_t asOfDay,
              std::optional<history::WeekGoal> goal = std::nullopt,
              std::optional<std::vector<std::string>> roster = std::nullopt) {
  history::Model model(history::KeepTests::yes, true);
  model.countWeekTo(asOfDay);
  // Serves as both numbers of a test's place, so tests count in the order listed, even when their
  // dates are not in order.
  std::uint64_t sequence = 0;
  for (const history::TestRecord& test : tests) {
    model.add(test, {static_cast<std::int64_t>(sequence), sequence});
    ++sequence;
  }
  // Takes the groups out of the model, which is not used again; the report is therefore built from
  // made.groups.
  Class made{std::move(model).groups(), {}};
  history::ClassRequest request;
  request.asOfDay = asOfDay;
  request.rules.goal = goal;
  request.roster = std::move(roster);
  request.foldNames = true;
  made.report = history::buildClass(made.groups, request);
  return made;
}

// The week before runs from sunday - 13 to sunday - 7: two tests at 10 against one at 20, so bound
// 10 is its figure. The test at sunday - 14 lies one day too early for either week and must change
// nothing.
TEST(Digest, TheWeeksPercentIsTheGradebooksRuleOverTheSevenDaysToTheAsOfDay) {
  // A Sunday as-of day: the 7 days to it are the gradebook's Monday-to-Sunday week.
  const std::int64_t sunday = history::daysFromCivil(2024, 12, 22);
  const std::vector<history::TestRecord> tests{
      testOn(sunday - 13, 10, 70), testOn(sunday - 9, 10, 80),  testOn(sunday - 8, 20, 40),
      testOn(sunday - 6, 20, 50),  testOn(sunday - 6, 10, 100), testOn(sunday - 2, 20, 65),
      testOn(sunday, 10, 95),      testOn(sunday - 14, 5, 100)};
  const Class made = classOf(tests, sunday);
  ASSERT_EQ(made.report.students.size(), 1U);
  const history::DigestWeek week =
      history::digestWeekOf(made.groups, made.report.students[0], sunday);
  history::WeekBook book(true);
  for (const history::TestRecord& test : tests) {
    book.add(test, 0);
  }
  // Pairs each digest figure with the Monday that starts its week in the gradebook, so both weeks
  // pass the same comparison.
  for (const auto& [figure, monday] :
       {std::pair{week.thisWeek, sunday - 6}, std::pair{week.weekBefore, sunday - 13}}) {
    const auto gradebook = history::WeekBook::figure(*book.studentOf("Ada"), monday);
    ASSERT_TRUE(figure.has_value() && gradebook.has_value());
    EXPECT_EQ(figure->bound, gradebook->bound);
    EXPECT_EQ(figure->percentTenths, gradebook->percentTenths);
    EXPECT_EQ(figure->days, gradebook->days);
  }
  // Two tests at 20 against two at 10: the tie goes to 20, (50 + 65) / 2.
  EXPECT_EQ(week.thisWeek->bound, 20);
  EXPECT_EQ(week.thisWeek->percentTenths, 575);
  EXPECT_EQ(week.tests, 4U);
  EXPECT_EQ(week.weekBefore->bound, 10);
}

// Friday - 6 is the first day of this week and Friday - 7 the last of the one before. That gives
// (80 + 90) / 2 = 85.0, held in tenths as 850, and 600 for the earlier week.
TEST(Digest, AWeekEndingMidweekTakesTheSevenDaysBeforeIt) {
  const Class made = classOf(
      {testOn(Friday - 7, 10, 60), testOn(Friday - 6, 10, 80), testOn(Friday, 10, 90)}, Friday);
  const history::DigestWeek week =
      history::digestWeekOf(made.groups, made.report.students[0], Friday);
  EXPECT_EQ(week.thisWeek->percentTenths, 850);
  EXPECT_EQ(week.weekBefore->percentTenths, 600);
  EXPECT_EQ(week.tests, 2U);
}

// Ending each line with a newline lets a searched text that ends in one prove that the line stops
// there.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// In the first case both days and minutes fall short, and the next step speaks of the days. Its
// percent is (90 + 85) / 2 = 87.5. In the second, Friday - 8 belongs to the week before, so the
// lines for days and minutes give way to one saying there was no practice.
TEST(Digest, APupilsLinesSayTheWeekAndOnlyWhatApplies) {
  const history::Display plain{};
  struct Case {
    const char* why;
    std::vector<history::TestRecord> tests;
    std::vector<const char*> said;
    std::vector<const char*> unsaid;
  };
  const std::vector<Case> cases{
      {"first week: nothing before it",
       {testOn(Friday - 1, 10, 90), testOn(Friday, 10, 85)},
       {"Ada: the week to Friday 2024-12-20\n", "Days practised: 2 of 7 (goal 3: not met)\n",
        "Minutes: 10 (goal 30: not met); tests: 2\n",
        "Percent this week: 87.5% at bound 10; the week before: no tests\n",
        "Next step: practise on one more day\n"},
       {"Needs attention"}},
      {"played the week before only",
       {testOn(Friday - 8, 10, 90)},
       {"No practice this week\n", "Percent this week: no tests; the week before: 90.0%",
        "Next step: practise on three days next week\n"},
       {"Days practised", "Minutes"}},
  };
  for (const Case& c : cases) {
    const Class made = classOf(c.tests, Friday, history::WeekGoal{3, 30});
    const history::Digest digest = history::digestOf(made.groups, made.report);
    const std::string text = joined(history::pupilLines(digest.pupils.at(0), digest, plain));
    for (const char* said : c.said) {
      EXPECT_NE(text.find(said), std::string::npos) << c.why << ": " << said << " in\n" << text;
    }
    for (const char* unsaid : c.unsaid) {
      EXPECT_EQ(text.find(unsaid), std::string::npos) << c.why << ": " << unsaid;
    }
  }
}

// Cy has no tests and is known from the roster alone, yet gets lines and counts among the 3. Ada
// and Bo each reach the goal of one day. Ada is also listed as low, so meeting the goal does not
// keep a pupil off the attention list, while Cy appears under those who did not practise.
TEST(Digest, EveryRosterPupilHasLinesAndTheSummaryCountsThem) {
  const Class made =
      classOf({testOn(Friday - 2, 10, 40), testOn(Friday - 1, 10, 45), testOn(Friday, 10, 50),
               testOn(Friday, 10, 95, "Bo")},
              Friday, history::WeekGoal{1, 0}, std::vector<std::string>{"Ada", "Bo", "Cy"});
  const history::Digest digest = history::digestOf(made.groups, made.report);
  ASSERT_EQ(digest.pupils.size(), 3U);
  const std::string cy = joined(history::pupilLines(digest.pupils[2], digest, {}));
  EXPECT_NE(cy.find("Cy: the week to"), std::string::npos) << cy;
  EXPECT_NE(cy.find("No practice this week"), std::string::npos) << cy;
  const std::string summary = joined(history::summaryLines(digest, {}));
  EXPECT_NE(summary.find("3 pupils"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Met the goal: 2 of 3\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Need attention: 1 (Ada (low))\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Did not practise: 1 (Cy)\n"), std::string::npos) << summary;
}

TEST(Mail, AnAddressIsPlainLocalAtDomain) {
  for (const std::string_view good :
       {"ada@home.example"sv, "a.b+c@x"sv, "mum_1@sub.home.example"sv}) {
    EXPECT_EQ(history::addressProblem(good), "") << good;
  }
  // Spaces, commas, brackets, quotes and line ends have a meaning of their own in a mail header.
  // The text with a NUL is given its length, 10, because a plain literal would end at the NUL.
  for (const std::string_view bad : std::vector<std::string_view>{
           ""sv, "ada"sv, "@home"sv, "ada@", "a@b@c", "ada berg@home", "ada@home,bo@home",
           "<ada@home>", "\"ada\"@home", "ada@home\r\nBcc: all@x",
           std::string_view("ada@home\0x", 10), "ad\xc3\xa5@home", "ada@home\n", "ada(me)@home",
           "ada@home;bo@x"}) {
    EXPECT_NE(history::addressProblem(bad), "") << bad;
  }
}

TEST(Mail, AHeaderIsBrokenByALineEndOrANul) {
  EXPECT_FALSE(history::breaksHeader("Ada Berg"));
  for (const std::string_view bad : {"Ada\r"sv, "Ada\nBcc: x"sv, std::string_view("A\0da", 4)}) {
    EXPECT_TRUE(history::breaksHeader(bad)) << bad;
  }
}

// Each character adds six bits, and a byte is taken from the top once eight are there, so four
// characters give three bytes. Older bits shift out of the unsigned value, and the mask drops
// those already used.
std::string decodedBase64(std::string_view text) {
  constexpr std::string_view Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') {
      break;
    }
    bits = bits << 6U | static_cast<unsigned>(Alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> static_cast<unsigned>(count)) & 0xFFU);
    }
  }
  return out;
}

// The encoded-words of a header as the text they stand for, each checked
// to be whole: ASCII, at most 75 characters, whole UTF-8 characters.
std::string decodedWords(const std::string& header) {
  std::string text;
  std::size_t at = 0;
  // The opening mark is 10 characters long, so the data starts at at + 10. Text between words is
  // skipped, as RFC 2047 has readers ignore the space between adjacent encoded words.
  while ((at = header.find("=?utf-8?B?", at)) != std::string::npos) {
    const std::size_t end = header.find("?=", at + 10);
    EXPECT_LE(end + 2 - at, 75U) << header;
    const std::string word = decodedBase64(header.substr(at + 10, end - at - 10));
    // A UTF-8 continuation byte has 10 as its top bits; a word starting with one would have cut a
    // character in two.
    EXPECT_NE(static_cast<unsigned char>(word.front()) & 0xC0U, 0x80U) << "split character";
    text += word;
    at = end + 2;
  }
  return text;
}

TEST(Mail, NamesBeyondAsciiAreEncodedWordsAndTheHeaderStaysAscii) {
  EXPECT_EQ(history::headerWords("Quillfen: Ada's week to 2024-12-20"),
            "Quillfen: Ada's week to 2024-12-20");
  EXPECT_EQ(history::displayName("Parents of Ada Berg"), "Parents of Ada Berg");
  const std::string long_ =
      "Quillfen: Zo\xc3\xab \xc3\x85str\xc3\xb6m-\xe6\x9d\x8e "
      "Bj\xc3\xb6rnsd\xc3\xb3ttir Ólafsdóttir's week to 2024-12-20";
  for (const std::string& text : {std::string("Zo\xc3\xab"), long_}) {
    const std::string header = history::headerWords(text);
    for (const char c : header) {
      EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << header;
    }
    EXPECT_EQ(decodedWords(header), text);
    // Walks the header line by line. The field name's 9 characters are charged to every line, so
    // each may hold 67 at most.
    for (std::size_t at = 0, end = 0; at < header.size(); at = end + 1) {
      end = std::min(header.find('\n', at), header.size());
      EXPECT_LE(end - at + std::string_view("Subject: ").size(), 76U) << header;
    }
  }
  // A comma or a quote in a display name would make it two, or break it.
  for (const std::string_view name : {"Berg, Ada"sv, "Ada \"Bee\" Berg"sv, "Ada <x@y>"sv}) {
    const std::string shown = history::displayName(name);
    EXPECT_TRUE(shown.starts_with("=?utf-8?B?")) << shown;
    EXPECT_EQ(decodedWords(shown), name);
  }
}

// A body line of any number of ">" followed by "From " gains one more ">", so a reader can remove
// exactly one. "From:", "Fromage" and an indented "From" are no separators and stay as they are.
TEST(Mail, AMessageIsDatedByItsDayAndItsBodyQuotedAsMboxrd) {
  EXPECT_EQ(history::mailDate(Friday), "Fri, 20 Dec 2024 12:00:00 +0000");
  EXPECT_EQ(history::mailDate(0), "Thu, 01 Jan 1970 12:00:00 +0000");
  const std::string message = history::mboxMessage(
      {"t@school.example", "mum@home.example", "Parents of Zo\xc3\xab", "Quillfen: week", Friday,
       "From the teacher\n>From before\n>>From long ago\nFrom: not a header\nFromage\n"
       " From a blank\n"});
  const std::string expected =
      "From t@school.example Fri Dec 20 12:00:00 2024\n"
      "From: t@school.example\n"
      "To: =?utf-8?B?UGFyZW50cyBvZiBab8Or?= <mum@home.example>\n"
      "Subject: Quillfen: week\n"
      "Date: Fri, 20 Dec 2024 12:00:00 +0000\n"
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "\n"
      ">From the teacher\n>>From before\n>>>From long ago\nFrom: not a header\nFromage\n"
      " From a blank\n"
      "\n";
  EXPECT_EQ(message, expected);
  // Day 5 is 6 January 1970; the separator line pads a one-digit day with a space.
  EXPECT_EQ(history::mboxMessage({"t@x", "m@y", "", "s", 5, "x"}).find("From t@x Tue Jan  6"), 0U);
}

// A quoted CSV cell may hold a line break, so reading it correctly is not enough: the value itself
// must be refused. The plain address at the end shows that the column is otherwise accepted.
TEST(Mail, TheRosterRefusesALineBreakInTheParentEmailColumn) {
  for (const std::string_view cell :
       {"\"mum@home\nBcc: all@x\""sv, "\"mum@home\r\""sv, std::string_view("mum@home\0", 9)}) {
    const std::string text = "Name,Parent email\nAda," + std::string(cell) + "\n";
    EXPECT_FALSE(history::parseRoster(text, "class.csv").has_value()) << cell;
  }
  EXPECT_EQ(history::parseRoster("Name,Parent email\nAda,mum@home\n", "class.csv")
                ->pupils.at(0)
                .parentEmail,
            "mum@home");
}

}  // namespace
