/*
 * Checks how a class list is read into a Roster and how drill names then find their pupils. Texts
 * in memory go through parseRoster, and the roster is looked at directly, handed to
 * matchDrillNames, or used to build DrillAliases. Matches name pupils by their place in
 * roster.pupils and drill names by their place in the list passed in, so a match means nothing
 * without that same roster and list.
 */
#include "history/read/roster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using history::Roster;

Roster parsed(std::string_view text) {
  // A refused text fails the test here, but an empty roster still goes back to the caller, so a
  // test that indexes pupils must assert their number first.
  const std::optional<Roster> roster = history::parseRoster(text, "class.csv");
  EXPECT_TRUE(roster.has_value()) << text;
  return roster.value_or(Roster{});
}

// The pupil each drill name is, by name; "" for none.
std::vector<std::string> matched(const Roster& roster, const std::vector<std::string>& drill) {
  const history::RosterMatch match = history::matchDrillNames(roster, drill);
  std::vector<std::string> names;
  for (const auto& pupil : match.pupilOf) {
    // This asks whether there is a place at all, not whether it is nonzero: pupil 0 is a match
    // like the others.
    names.push_back(pupil ? roster.pupils[*pupil].name : "");
  }
  return names;
}

TEST(Roster, TellsItsFormsApartByTheFirstLine) {
  struct Case {
    std::string text;
    Roster::Form form;
    std::vector<std::string> names;
  };
  // The form also decides which rows are pupils: in the Canvas text, the "Points Possible" row and
  // "Student, Test" give none, which leaves one name from three rows.
  const std::vector<Case> cases{
      {"Ada Berg\nBen\n", Roster::Form::names, {"Ada Berg", "Ben"}},
      // One name a line, however it looks: no known heading, or a single field.
      {"Berg, Ada\nName\n", Roster::Form::names, {"Berg, Ada", "Name"}},
      {"\"Student\"\r\nAda\r\n", Roster::Form::names, {"\"Student\"", "Ada"}},
      {"\xEF\xBB\xBFname,id,email\r\nAda Berg,7,a@b\r\n", Roster::Form::sheet, {"Ada Berg"}},
      {"First name,Last name,ID number,Institution,Department,Email address\n"
       "Ada,Berg,A7,,,ada@school\n",
       Roster::Form::sheet,
       {"Ada Berg"}},
      {"Student,ID,SIS User ID,SIS Login ID,Section,Week 1 (12)\n"
       "    Points Possible,,,,,100\n"
       "\"Berg, Ada\",41,S7,ada,Class A,90\n"
       "\"Student, Test\",99,,,Class A,\n",
       Roster::Form::canvas,
       {"Berg, Ada"}},
  };
  for (const Case& c : cases) {
    const Roster roster = parsed(c.text);
    EXPECT_EQ(roster.form, c.form) << c.text;
    EXPECT_EQ(history::rosterNames(roster), c.names) << c.text;
  }
}

TEST(Roster, ReadsQuotedFieldsAsRfc4180) {
  const Roster roster = parsed(
      "Name,Notes,ID,Parent email,Drill name\r\n"
      "\"Berg, \"\"Ada\"\"\",\"two\r\nlines, fine\",\"=1+1\",mum@home,\"Ada; ada b\"\r\n"
      "Ben,,8,,\r\n");
  ASSERT_EQ(roster.pupils.size(), 2U);
  const history::RosterPupil& ada = roster.pupils[0];
  EXPECT_EQ(ada.name, "Berg, \"Ada\"");
  EXPECT_EQ(ada.idNumber, "=1+1");
  EXPECT_EQ(ada.parentEmail, "mum@home");
  // One cell may give several drill names: it is split at the semicolon and the blank after it is
  // dropped.
  EXPECT_EQ(ada.drillNames, (std::vector<std::string>{"Ada", "ada b"}));
  EXPECT_EQ(ada.line, 2U);
  EXPECT_EQ(roster.pupils[1].line, 4U);  // the quoted line break counts
}

TEST(Roster, KeepsACanvasExportsStudentColumnsAsItHadThem) {
  const Roster roster = parsed(
      "Student,ID,SIS User ID,SIS Login ID,Integration ID,Section,Quiz\n"
      "\"Berg, Ada\",41,S7,ada,,\"Class A, B\",5\n");
  // The kept columns end at Section, so Quiz is left out. The empty Integration ID keeps its cell,
  // so that six cells still line up with six headings.
  EXPECT_EQ(roster.canvasHeadings,
            (std::vector<std::string>{"Student", "ID", "SIS User ID", "SIS Login ID",
                                      "Integration ID", "Section"}));
  ASSERT_EQ(roster.pupils.size(), 1U);
  EXPECT_EQ(roster.pupils[0].canvasCells,
            (std::vector<std::string>{"Berg, Ada", "41", "S7", "ada", "", "Class A, B"}));
}

TEST(Roster, RefusesALineBreakOrNulWhereANameOrIdGoes) {
  // What counts is the column: a quoted line break in Notes is accepted above. The text with a NUL
  // gives its length, since a plain literal would end there.
  const std::vector<std::string> refused{
      "Name,ID\nAda,\"7\n8\"\n",
      "Name,ID\n\"Ada\nBerg\",7\n",
      std::string("Name,Email\nAda,a\0b\n", 20),
      "Name,Drill name\nAda,\"Ada\rB\"\n",
      "Student,ID,Section\n\"Berg,\nAda\",1,A\n",
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(history::parseRoster(text, "class.csv").has_value()) << text;
  }
}

TEST(Roster, MatchesDrillNamesAsATeacherWould) {
  const Roster roster = parsed(
      "Student,ID,SIS User ID,SIS Login ID,Section\n"
      "\"Berg, Ada\",1,,,\n"
      "\"Lund, Ben\",2,,,\n"
      "\"Lund, Cleo\",3,,,\n"
      "\"Moe, Cleo\",4,,,\n"
      "\"Ng, Dev\",5,,,\n");
  // Full names in either order, folded; a first name only one pupil has;
  // not a first name two pupils share, nor one another drill name matched.
  EXPECT_EQ(matched(roster, {" ada berg", "Ben", "Cleo", "Dev", "Dev Ng", "Zed"}),
            (std::vector<std::string>{"Berg, Ada", "Lund, Ben", "", "", "Ng, Dev", ""}));
  // The first two drill names both mean pupil 0. The earlier one takes the pupil, so drill name 1
  // is listed as unmatched as well as doubled, while "Ben" is matched by first name.
  const history::RosterMatch match =
      history::matchDrillNames(roster, {"Ada Berg", "Berg, Ada", "Ben"});
  ASSERT_EQ(match.doubled.size(), 1U);
  EXPECT_EQ(match.doubled[0].pupil, 0U);
  EXPECT_EQ(match.doubled[0].drillNames, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(match.unmatched, (std::vector<std::size_t>{1}));
}

TEST(Roster, DrillNamesStandForTheirPupilAndAreTheOnlyOthers) {
  const Roster roster = parsed(
      "First name,Last name,Drill name\n"
      "Ada,Berg,Adi;  Speedy \n"
      "Ben,Lund,\n"
      "Cleo,Moe,speedy\n");
  const history::DrillAliases aliases(roster);
  const auto pupilOf = [&](std::string_view player) {
    const std::string* name = aliases.pupilNameOf(player);
    // No name comes back for a drill name that two pupils give, nor for a bare first name, so the
    // pointer must be tested before use.
    return name != nullptr ? *name : "";
  };
  EXPECT_EQ(pupilOf(" ADI"), "Ada Berg");
  EXPECT_EQ(pupilOf("speedy"), "");  // two pupils give it
  EXPECT_EQ(pupilOf("Ada"), "");
  // As read, Adi's tests are Ada Berg's; her first name alone is not hers.
  EXPECT_EQ(matched(roster, {"Ada Berg", "Ada", "Lund, Ben", "Cleo"}),
            (std::vector<std::string>{"Ada Berg", "", "Ben Lund", ""}));
}

TEST(Roster, APupilOfTheOneNameFormIsMatchedByTheSameRules) {
  const Roster roster = parsed("Berg, Ada\nBen Lund\n");
  // "Ada Berg" needs the comma form turned round, and "ben" is a folded first name only one pupil
  // has.
  EXPECT_EQ(matched(roster, {"Ada Berg", "ben"}),
            (std::vector<std::string>{"Berg, Ada", "Ben Lund"}));
}

}  // namespace
