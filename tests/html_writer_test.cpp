/*
 * Renders made-up students' tests through the page and card writers and checks the HTML as text.
 * groupOf builds groups as the model would, buildClass turns them into a report, and a writer puts
 * both into a temporary file that is read back whole. partOf then cuts out one element, from which
 * countOf, circlesIn or labelsIn take figures. Reports are dated three days after March2 rather
 * than by the clock, so ages and flags come out alike on each run. The last tests cover card file
 * names, colour contrast and style sheets.
 */
#include "history/write/html/html_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "history/class/student_marks.h"
#include "history/write/html/chart.h"
#include "history/write/html/html_cards.h"
#include "history/write/html/html_style.h"
#include "history/write/writers.h"

namespace {

using history::Group;
using history::HtmlOptions;

// In Unix seconds this is 12479 whole days and 50780 seconds, hence 14:06:20. Dividing by Day
// drops the time and leaves the day number that the reports' date is built on.
constexpr std::int64_t March2 = 1078236380;  // 2004-03-02 14:06:20
constexpr std::int64_t Day = 86400;

// The leading true marks the time as known, unlike the Timestamp{} that groupOf gives a test
// without one.
history::Timestamp timestampOf(std::int64_t seconds) {
  const history::chart::CivilTime civil = history::chart::civilOf(seconds);
  return {
      true,        static_cast<int>(civil.year), civil.month, civil.day, civil.hour, civil.minute,
      civil.second};
}

// One test in short form. `when` is the start in Unix seconds and is ignored if timeKnown is
// false, so such tests pass 0; the default lets a timed test be written as {when, percent}.
struct Played {
  std::int64_t when;
  std::int32_t percent;
  bool timeKnown = true;
};

// A group as the model gives it: the tests oldest first, with their figures,
// each ordered as the reader orders it (one without a time by the test before
// it, or before all the others when there is none).
Group groupOf(const std::string& player, const std::vector<Played>& tests,
              std::int32_t bound = 10) {
  Group group;
  // The lowest value orders an untimed test before any real time until a timed one is met; after
  // that `when` holds the last known time. For unknown, March2, unknown the orders are {min, 0},
  // {March2, 1}, {March2, 2}.
  std::int64_t when = std::numeric_limits<std::int64_t>::min();
  group.player = player;
  group.bound = bound;
  for (const Played& played : tests) {
    history::OrderedTest ordered;
    history::TestRecord& test = ordered.test;
    test.player = player;
    test.start = played.timeKnown ? timestampOf(played.when) : history::Timestamp{};
    test.end = played.timeKnown ? timestampOf(played.when + 30) : history::Timestamp{};
    test.elapsedSeconds = 30;
    test.problems = 20;
    test.bound = group.bound;
    // With 20 problems each right answer is worth 5%, so 80% means 16 right. Other percents are
    // cut down, as 76 / 5 = 15, while test.percent keeps the exact value.
    test.right = played.percent / 5;
    test.percent = played.percent;
    test.grade.assign(
        1, played.percent >= 90 ? 'A' : 'F');  // g++ 12 -O3 misreads a literal here (-Wrestrict)
    // Half the percent makes scores easy to foretell: 50, 100 and 76 percent score 25, 50 and 38,
    // the figures the score chart's summary is checked for.
    test.score = played.percent / 2;
    when = played.timeKnown ? played.when : when;
    // group.tests is still the count before this test, so it serves as a zero-based position that
    // separates tests of equal time. It has to be read before the increment below.
    ordered.order = {when, group.tests};
    group.all.push_back(ordered);
    // Tests without a time don't move a known end of the span: `first` keeps the first known
    // start, and `last` takes the known end that comes latest in the list.
    group.first = group.first.known ? group.first : test.start;
    group.last = test.end.known ? test.end : group.last;
    ++group.tests;
    group.bestPercent = std::max(group.bestPercent, test.percent);
    group.percentTotal += test.percent;
    group.bestScore = std::max(group.bestScore, test.score);
    group.lastScore = test.score;
    group.recentPercents.push_back(test.percent);
    // The newest percents stay, oldest first: with 25 tests and a limit of 20, the first five drop
    // off.
    if (group.recentPercents.size() > history::RecentTests) {
      group.recentPercents.erase(group.recentPercents.begin());
    }
  }
  return group;
}

std::string render(const std::vector<Group>& groups, const HtmlOptions& options = {}) {
  std::FILE* file = std::tmpfile();
  history::ClassRequest request;
  // Day 12482 is 2004-03-05: a test at March2 is three days old, and one at March2 - 20 * Day is
  // 23 days old, the figure the idle flag's reason shows.
  request.asOfDay = March2 / Day + 3;
  history::writeHtml(file, groups, history::buildClass(groups, request), options);
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

// A file's whole text, from the start; closes the file.
std::string textOf(std::FILE* file) {
  // ftell measures up to the current position, so the file must come here straight from the
  // writer, not rewound.
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

// Builds the report that render makes, with a roster if the test needs one, and hands it back so
// that the test can pass it to writeHtml or writeCard itself.
history::ClassReport classOf(const std::vector<Group>& groups,
                             std::optional<std::vector<std::string>> roster = {}) {
  history::ClassRequest request;
  request.asOfDay = March2 / Day + 3;
  request.roster = std::move(roster);
  return history::buildClass(groups, request);
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The text of the first element that starts with `start`, up to `end`.
std::string partOf(const std::string& text, const std::string& start, const std::string& end) {
  // The result includes `start` but not `end`. If `start` is absent the result is empty, and
  // circlesIn and countOf then find nothing in it; if `end` is absent, the result runs to the end
  // of the text.
  const std::size_t from = text.find(start);
  return from == std::string::npos ? "" : text.substr(from, text.find(end, from) - from);
}

// Centre of a drawn test in SVG units. There y grows downward, so a higher percent has a smaller
// y.
struct Circle {
  double x;
  double y;
};

std::vector<Circle> circlesIn(const std::string& svg) {
  // Needs cx and cy as the first two attributes, in that order. Circles come back in document
  // order, which the tests take as oldest first.
  static const std::regex circle(R"re(<circle cx="([-\d.]+)" cy="([-\d.]+)")re");
  std::vector<Circle> circles;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator();
       ++it) {
    circles.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return circles;
}

TEST(HtmlText, EscapesMarkupAfterTheTerminalRules) {
  struct Case {
    std::string raw;
    std::string html;
  };
  // Text that already looks like an entity is escaped again, since a name is plain text and not
  // HTML. The control case gives its length, 8, because the literal holds a zero byte, at which
  // the string would otherwise end after one character.
  const std::vector<Case> cases{
      {"Ada", "Ada"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"O'Neil & Co", "O&#39;Neil &amp; Co"},
      {"&amp;", "&amp;amp;"},
      {"C\xc3\xa9 \\", "C\xc3\xa9 \\\\"},                         // UTF-8 shown, backslash doubled
      {"\xe9t\xc3", "\\xe9t\\xc3"},                               // not UTF-8
      {std::string("a\0b\x1b[1m\n", 8), "a\\x00b\\x1b[1m\\x0a"},  // controls
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history::htmlText(c.raw), c.html) << c.raw;
  }
}

TEST(HtmlPage, IsOneDocumentThatLoadsNothing) {
  const std::string page = render({groupOf("Ada", {{March2, 80}, {March2 + Day, 95}})});
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0U);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_EQ(countOf(page,
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'; img-src data:\">"),
            1U);
  // Substrings through which a page could fetch something. The ban is on plain text, so it also
  // catches a namespace address on an svg element.
  for (const char* loads : {"<script", "http:", "https:", "url(", "@import", " src=", "<img",
                            "<iframe", "<object", "<embed", "xlink:href", "@font-face"}) {
    EXPECT_EQ(countOf(page, loads), 0U) << loads;
  }
  // The one link is an icon held in a data: address; without an icon link, browsers tend to ask
  // the server for a favicon by themselves.
  EXPECT_EQ(countOf(page, "<link "), 1U);
  EXPECT_EQ(countOf(page, "<link rel=\"icon\" href=\"data:,\">"), 1U);
}

TEST(HtmlPage, NamesAreEscapedWhereverTheyStand) {
  // The second name would close an attribute if its quote came through raw. The three Bens differ
  // only in their trailing blanks, one of them a no-break space, and have to be told apart on the
  // page.
  const std::vector<std::string> names{"<script>alert(1)</script>", "\" onmouseover=\"x", "Ben ",
                                       "Ben", "Ben\xc2\xa0"};
  std::vector<Group> groups;
  for (const std::string& name : names) {
    groups.push_back(groupOf(name, {{March2, 90}}));
  }
  const std::string page = render(groups, {"Class <b>7</b>", false});
  EXPECT_EQ(countOf(page, "<script"), 0U);
  EXPECT_EQ(countOf(page, "\" onmouseover"), 0U);
  EXPECT_EQ(countOf(page, "<b>"), 0U);
  // Each name stands in the class table, the section heading and two chart
  // titles; a name with blanks or a quote at its ends is quoted as the
  // terminal shows it.
  for (const char* shown :
       {"<bdi class=\"name\">&lt;script&gt;alert(1)&lt;/script&gt;</bdi>",
        "<bdi class=\"name\">&quot;\\x22 onmouseover=\\x22x&quot;</bdi>",
        "<bdi class=\"name\">&quot;Ben &quot;</bdi>", "<bdi class=\"name\">Ben</bdi>",
        "<bdi class=\"name\">&quot;Ben\\xc2\\xa0&quot;</bdi>"}) {
    EXPECT_EQ(countOf(page, shown), 2U) << shown;
  }
  for (const char* title : {": &lt;script&gt;alert(1)&lt;/script&gt;, bound 10</title>",
                            ": &quot;\\x22 onmouseover=\\x22x&quot;, bound 10</title>",
                            ": &quot;Ben &quot;, bound 10</title>"}) {
    EXPECT_EQ(countOf(page, title), 2U) << title;
  }
  EXPECT_EQ(countOf(page, "<title>Class &lt;b&gt;7&lt;/b&gt;</title>"), 1U);
}

TEST(HtmlPage, ChartsPlaceEachTestByTimeAndValue) {
  const std::string page =
      render({groupOf("Ada", {{March2, 50}, {March2 + Day, 100}, {March2 + 2 * Day, 76}})});
  const std::string percent = partOf(page, "<figure class=\"chart percent\">", "</figure>");
  const std::vector<Circle> points = circlesIn(percent);
  ASSERT_EQ(points.size(), 3U);
  EXPECT_LT(points[0].x, points[1].x);
  EXPECT_LT(points[1].x, points[2].x);
  EXPECT_LT(points[1].y, points[2].y);  // 100% above 76%
  EXPECT_LT(points[2].y, points[0].y);  // 76% above 50%
  // Coordinates are printed to one decimal, so equal steps can differ by a tenth when read back:
  // hence the tolerance.
  EXPECT_NEAR(points[2].x - points[1].x, points[1].x - points[0].x, 0.15);
  // Each grade line is a subpath of its own, begun by an M, so there are as many lines as letters
  // below.
  EXPECT_EQ(countOf(partOf(percent, "<path class=\"gradeline\"", "/>"), "M"), 4U);
  const std::string grades = partOf(percent, "<g class=\"grades\">", "</g>");
  std::vector<std::string> letters;
  static const std::regex letter(">([A-F])</text>");
  for (auto it = std::sregex_iterator(grades.begin(), grades.end(), letter);
       it != std::sregex_iterator(); ++it) {
    letters.push_back((*it)[1]);
  }
  EXPECT_EQ(letters, (std::vector<std::string>{"D", "C", "B", "A"}));
  EXPECT_NE(percent.find("3 tests from 2004-03-02 to 2004-03-04, evenly spaced in the order "
                         "taken. Percent: first 50%, last 76%, best 100%."),
            std::string::npos);
  const std::string score = partOf(page, "<figure class=\"chart score\">", "</figure>");
  EXPECT_EQ(circlesIn(score).size(), 3U);
  // Grades go by percent, so the score chart has neither grade lines nor letters.
  EXPECT_EQ(countOf(score, "grade"), 0U);
  EXPECT_NE(score.find("Score: first 25, last 38, best 50."), std::string::npos);
  EXPECT_EQ(countOf(page, "<tr><td>"), 3U);  // the table of tests
}

// A chart of four tests on 2004-03-02 and 03, two of them without a time:
// the other two drawn within the plot, in their order.
void expectTwoOfFourDrawn(const std::string& chart) {
  // The timed tests alone share out the width: 520 / 2 = 260 each, with the point in the middle of
  // its share, so at about 182 and 442.
  const std::vector<Circle> points = circlesIn(chart);
  ASSERT_EQ(points.size(), 2U);
  for (const Circle& point : points) {
    EXPECT_GT(point.x, 52);  // within the plot, left to right
    EXPECT_LT(point.x, 572);
  }
  EXPECT_NEAR(points[1].x - points[0].x, 520 / 2.0, 0.1);
  // Each point of the line is an x,y pair with one comma, so two commas mean that the untimed
  // tests don't bend the line either.
  EXPECT_EQ(countOf(partOf(chart, "<polyline", "/>"), ","), 2U);
  EXPECT_NE(chart.find("<g class=\"dates\"><text"), std::string::npos);
  EXPECT_NE(chart.find("4 tests from 2004-03-02 to 2004-03-03,"), std::string::npos);
  EXPECT_NE(chart.find("2 without a time not drawn."), std::string::npos);
}

TEST(HtmlPage, TestsWithoutATimeAreListedButNotDrawn) {
  // One without a time before any with one, ordered before them all, and one
  // ordered by the test before it: neither has a place on the time axis.
  const std::string page =
      render({groupOf("Ada", {{0, 40, false}, {March2, 60}, {0, 70, false}, {March2 + Day, 80}})});
  for (const char* kind : {"percent", "score"}) {
    SCOPED_TRACE(kind);
    expectTwoOfFourDrawn(
        partOf(page, std::string("<figure class=\"chart ") + kind + "\">", "</figure>"));
  }
  EXPECT_EQ(countOf(page, "<tr><td>"), 4U);
  // The 30 is elapsedSeconds: a row keeps its duration even when its start is unknown.
  EXPECT_EQ(countOf(page, "<td>unknown<td>30<td>"), 2U);
  // With no time at all, a chart has no time axis.
  const std::string unplaced = render({groupOf("Bo", {{0, 40, false}})});
  EXPECT_EQ(circlesIn(partOf(unplaced, "<div class=\"charts\">", "</div>")).size(), 0U);
  // The dates group is left out, not merely empty. The note below is found twice, once for the
  // percent chart and once for the score chart.
  EXPECT_EQ(countOf(unplaced, "class=\"dates\""), 0U);
  EXPECT_EQ(countOf(unplaced, "1 without a time not drawn."), 2U);
}

TEST(HtmlPage, OnePlayersSectionsAloneOrTheWholeClass) {
  const std::vector<Group> groups{groupOf("Ada", {{March2, 80}}), groupOf("Bo", {{March2, 70}})};
  const std::string whole = render(groups);
  EXPECT_EQ(countOf(whole, "<div class=\"class\""), 1U);
  EXPECT_EQ(countOf(whole, "<span class=\"spark\" role=\"cell\"><svg"), 2U);
  EXPECT_EQ(countOf(whole, "<section class=\"group\""), 2U);
  // Section ids count the groups from 1 in the order given, so Bo, the second, is s2, and the row
  // in the class table links there.
  EXPECT_NE(whole.find("<a href=\"#s2\"><bdi class=\"name\">Bo</bdi></a>"), std::string::npos);
  // The option drops the class table, not the number of groups: a page of one group without it
  // still has the table's bounds cell, as the rounding test shows.
  const std::string alone = render({groups[0]}, {"Ada", true});
  EXPECT_EQ(countOf(alone, "<div class=\"class\""), 0U);
  EXPECT_EQ(countOf(alone, "<section class=\"group\""), 1U);
  EXPECT_NE(render({}).find("No finished tests."), std::string::npos);
}

TEST(HtmlPage, RoundsTheAverageAsTheTableDoes) {
  // 100, 100, 100 and 5 percent average 76.25: half up, 76.3, in both.
  const Group group =
      groupOf("Ada", {{March2, 100}, {March2 + Day, 100}, {March2 + 2 * Day, 100}, {March2, 5}});
  // 305 / 4 = 76.25 is exact in binary, so printf's %.1f, which commonly rounds such a tie to
  // even, would give 76.2. A writer that leaned on it would disagree with the other.
  EXPECT_EQ(
      countOf(render({group}), "<span class=\"bounds\" role=\"cell\">10: 4 tests, 76.3%</span>"),
      1U);
  // The table writer takes a Model instead of groups, so the same tests are added one by one with
  // the orders groupOf gave them.
  history::Model model(history::KeepTests::no, false);
  for (const history::OrderedTest& played : group.all) {
    model.add(played.test, played.order);
  }
  std::FILE* file = std::tmpfile();
  history::writeTable(file, model, history::Display{false}, 80);
  std::string table(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(table.data(), 1, table.size(), file), table.size());
  std::fclose(file);
  EXPECT_NE(table.find("   100  76.3 "), std::string::npos) << table;
}

TEST(HtmlPage, SparklineShowsTheLast20Percents) {
  std::vector<Played> tests;
  // Percents run 0, 4, 8 up to 96. The latest 20 start at i = 5 with 5 * 4 = 20 and end with 24 *
  // 4 = 96, after which the label has to close.
  for (int i = 0; i < 25; ++i) {
    tests.push_back({March2 + i * Day, i * 4});
  }
  const std::string spark =
      partOf(render({groupOf("Ada", tests)}), "<span class=\"spark\" role=\"cell\"><svg", "</svg>");
  EXPECT_NE(spark.find("aria-label=\"Latest 20 percents at bound 10: 20, 24,"), std::string::npos);
  EXPECT_NE(spark.find(", 96\"><polyline"), std::string::npos);
}

TEST(HtmlPage, GrowsWithTheStudentsNotTheirTests) {
  // Returns the page's length as a double, so that the ratio below isn't cut to a whole number and
  // a difference can't wrap below zero.
  const auto size = [](int groups, int tests) {
    std::vector<Group> all;
    for (int g = 0; g < groups; ++g) {
      std::vector<Played> played;
      for (int t = 0; t < tests; ++t) {
        played.push_back({March2 + t * 3600, 50 + (t * 7) % 51});
      }
      all.push_back(groupOf("player " + std::to_string(g), played));
    }
    return static_cast<double>(render(all).size());
  };
  // Twice the tests add a few digits; twice the students, twice what they add.
  EXPECT_LT(size(1, 4000) - size(1, 2000), 0.01 * size(1, 2000));
  // Subtracting cancels the page's fixed part: if each student adds k bytes, this is 100k / 50k =
  // 2. The tolerance leaves room for numbers that gain a digit.
  const double perGroups = (size(200, 3) - size(100, 3)) / (size(100, 3) - size(50, 3));
  EXPECT_NEAR(perGroups, 2.0, 0.1);
}

TEST(HtmlPage, LongSeriesAreThinnedAndTheTableShowsTheLatestTests) {
  std::vector<Played> tests(1000);
  for (std::int32_t t = 0; t < 1000; ++t) {
    // Test 501 alone has 0%; the others lie between 50 and 90, so a line that lost it in thinning
    // would never reach the plot's bottom.
    tests[static_cast<std::size_t>(t)] = {March2 + std::int64_t{t} * 600,
                                          t == 500 ? 0 : 50 + (t * 7) % 41};
  }
  const std::string page = render({groupOf("O'Neil", tests)});
  const std::string percent = partOf(page, "<figure class=\"chart percent\">", "</figure>");
  // The line alone, thinned, keeping the lowest test (0% at the plot's
  // bottom, y 246) and the latest (at the right end of the plot, x 572 less
  // half a test's width).
  const std::string line = partOf(percent, "<polyline class=\"line\" points=\"", "\"/>");
  const std::size_t drawn = countOf(line, ",");
  EXPECT_LE(drawn, history::ChartPoints);
  // The lower bound catches thinning that goes too far: a handful of points would also stay within
  // the limit.
  EXPECT_GT(drawn, history::ChartPoints / 2);
  EXPECT_NE(line.find(",246 "), std::string::npos);
  // Half a test's width is 520 / 1000 / 2 = 0.26, and 572 - 0.26 = 571.74, printed as 571.7.
  EXPECT_NE(line.find(" 571.7,"), std::string::npos) << line.substr(line.size() - 40);
  // A thinned chart is a bare line, without a circle for each test.
  EXPECT_EQ(circlesIn(percent).size(), 0U);
  EXPECT_NE(percent.find(std::to_string(drawn) + " of 1000 drawn: of each stretch, its lowest, "
                                                 "highest and latest."),
            std::string::npos);
  EXPECT_EQ(countOf(page, "<tr><td>"), history::TableTests);
  // The oldest test listed is 1000 - 20 + 1 = 981, which leaves the 980 of the note.
  EXPECT_NE(page.find("<tr><td>981<td>"), std::string::npos);
  // A shell can't hold a single quote inside single quotes, so the name closes them, adds an
  // escaped quote and opens them again. The quotes then become entities, while the backslash stays
  // as it is.
  EXPECT_NE(page.find("980 older tests not shown; <code>plinkor-history --csv --player "
                      "&#39;O&#39;\\&#39;&#39;Neil&#39;</code> lists them all."),
            std::string::npos);
}

// The command that lists a student's older tests names them by their exact
// bytes, quoted for the shell (then escaped for HTML); a name that cannot be
// typed gets no command that could not find it.
TEST(HtmlPage, OlderTestsCommandQuotesTheNamesExactBytes) {
  struct Case {
    std::string name;
    std::string command;  // empty: none can name the player
  };
  // The backslash isn't doubled here as it is in a shown name, because the shell takes what stands
  // in single quotes literally, $HOME and backquotes included. The last five names hold a control
  // character, a byte that isn't UTF-8 or a mark that turns the text's direction, so they get no
  // command.
  const std::vector<Case> cases{
      {"back\\slash", "--player &#39;back\\slash&#39;</code>"},
      {"Zo\u00eb  Lind ", "--player &#39;Zo\u00eb  Lind &#39;</code>"},
      {"$HOME `x` \"q\"", "--player &#39;$HOME `x` &quot;q&quot;&#39;</code>"},
      {"bell\x07", ""},
      {"Bj\xf6rn", ""},
      {"tab\there", ""},
      {"c1\u0085", ""},
      {"right\u202eto left", ""},
  };
  // Five more than the table's 20 rows, so that the note on older tests appears.
  std::vector<Played> tests(25);
  for (std::size_t t = 0; t < tests.size(); ++t) {
    tests[t] = {March2 + static_cast<std::int64_t>(t) * 600, 70};
  }
  for (const Case& c : cases) {
    const std::string page = render({groupOf(c.name, tests)});
    const std::string older = partOf(page, "<p class=\"older\">", "</p>");
    EXPECT_NE(older.find("5 older tests not shown"), std::string::npos) << c.name;
    if (c.command.empty()) {
      // The first --player in the note is the one said to be unable to name the player, so no
      // command stands before it.
      EXPECT_EQ(older.find("--player"), older.find("--player</code> cannot name it")) << c.name;
      EXPECT_NE(older.find("cannot be typed"), std::string::npos) << c.name;
    } else {
      EXPECT_NE(older.find(c.command), std::string::npos) << older;
    }
  }
}

// The value labels at the left of a chart: its scale.
std::string scaleOf(const std::string& chart) {
  return partOf(chart, "<g class=\"values\">", "</g>");
}

TEST(HtmlPage, ScoreChartsOfABoundShareTheirScaleAndSameDayTestsStandApart) {
  const std::string page = render({groupOf("Ada", {{March2, 10}, {March2 + 60, 20}}),
                                   groupOf("Bo", {{March2, 100}, {March2 + Day, 90}})});
  // [^] matches any character, line ends included, which a dot doesn't. The lazy *? stops at the
  // first closing tag; a greedy one would take both students' charts as one match.
  static const std::regex scoreChart(R"(<figure class="chart score">[^]*?</figure>)");
  std::vector<std::string> scales;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), scoreChart);
       it != std::sregex_iterator(); ++it) {
    scales.push_back(scaleOf(it->str()));
  }
  ASSERT_EQ(scales.size(), 2U);
  // Scores are half the percents, so Ada's best is 10 and Bo's 50; scales fitted to each student
  // alone would differ.
  EXPECT_EQ(scales[0], scales[1]);
  EXPECT_NE(scales[0].find(">60</text>"), std::string::npos);  // above Bo's best score, 50
  // partOf finds the first percent chart on the page, which is Ada's.
  const std::vector<Circle> ada =
      circlesIn(partOf(page, "<figure class=\"chart percent\">", "</figure>"));
  ASSERT_EQ(ada.size(), 2U);
  EXPECT_GT(ada[1].x - ada[0].x, 100);  // a minute apart, yet far apart
}

TEST(HtmlPage, TheAnswerComesFirstWithEachFlagsReasons) {
  std::vector<Played> falling(10);
  for (std::int32_t t = 0; t < 10; ++t) {
    // The days run from nine before March2 up to March2 itself, five tests at 90% and then five at
    // 50%: the recent mean is 50.0 and the trend 50 - 90 = -40.0. Ada still plays, so the idle
    // flag stays away.
    falling[static_cast<std::size_t>(t)] = {March2 + (t - 9) * Day, t < 5 ? 90 : 50};
  }
  const std::vector<Group> groups{groupOf("Ada", falling), groupOf("Bo", {{March2 - 20 * Day, 95}}),
                                  groupOf("Cy", {{March2, 80}})};
  const std::string page = render(groups);
  const std::string answer = partOf(page, "<section class=\"answer\"", "</section>");
  EXPECT_LT(page.find("<section class=\"answer\""), page.find("<div class=\"class\""));
  EXPECT_NE(answer.find("<a href=\"#s1\"><bdi class=\"name\">Ada</bdi></a> <span class=\"flag "
                        "low\">\u25bc low</span> <span class=\"flag falling\">\u2198 falling</span>"
                        ": recent 50.0%, trend -40.0</li>"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("Bo</bdi></a> <span class=\"flag idle\">\u25cc idle</span>: 23 days "
                        "since the last test</li>"),
            std::string::npos);
  EXPECT_NE(partOf(answer, "<ul class=\"stopped\">", "</ul>").find(">Bo</bdi>"), std::string::npos);
  EXPECT_EQ(answer.find(">Cy</bdi>"), std::string::npos);
  // Ada and Cy played three days before the report's date, and Bo 23 days before it, outside the
  // seven.
  EXPECT_NE(answer.find("<p class=\"classline\">3 students, 2 of them with a test in the 7 days"),
            std::string::npos);
  // Above the limit, no charts: the page says how to get them.
  HtmlOptions few;
  // Three students against a limit of 2: the charts go, while the class table stays and the rows
  // of Ada and Bo keep their flags.
  few.chartsUpTo = 2;
  const std::string rows = render(groups, few);
  EXPECT_EQ(countOf(rows, "<figure"), 0U);
  EXPECT_NE(rows.find("plinkor-history --html --player NAME"), std::string::npos);
  EXPECT_EQ(countOf(rows, "<div class=\"row flagged\""), 2U);
}

TEST(HtmlPage, NeedsAttentionListsTheWorstFirst) {
  // Zed: low and falling; Bea: low at 40%; Cy: low at 50%; Ann: idle at 95%.
  std::vector<Played> falling(10);
  for (std::int32_t t = 0; t < 10; ++t) {
    falling[static_cast<std::size_t>(t)] = {March2 + (t - 9) * Day, t < 5 ? 90 : 50};
  }
  // The groups come in name order, which differs from the order wanted, so a list left unsorted
  // would fail.
  const std::vector<Group> groups{groupOf("Ann", {{March2 - 20 * Day, 95}}),
                                  groupOf("Bea", {{March2, 40}}), groupOf("Cy", {{March2, 50}}),
                                  groupOf("Zed", falling)};
  const std::string answer = partOf(render(groups), "<ul class=\"attention\">", "</ul>");
  std::vector<std::size_t> places;
  for (const char* name : {">Zed<", ">Bea<", ">Cy<", ">Ann<"}) {
    places.push_back(answer.find(name));
    // A missing name gives npos, the largest value, which would still look sorted in last place;
    // so each name is checked by itself.
    EXPECT_NE(places.back(), std::string::npos) << name << answer;
  }
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << answer;
  // The fall is named with the change that made it.
  EXPECT_NE(answer.find("trend -40.0"), std::string::npos) << answer;
}

TEST(HtmlPage, MostImprovedListsRealRisesBestFirstAndNotThoseWhoStopped) {
  // Ten tests each, five and five: Ann rose 40 points, Bo 20 (past chance at
  // 70 %: 19.4), Cy 10 (within it), Dee 50 but stopped 20 days ago.
  const auto rising = [](std::int32_t from, std::int32_t to, std::int64_t last) {
    // `last` is the time of the newest test. The ten tests fall on consecutive days up to it, the
    // first five at `from` and the rest at `to`.
    std::vector<Played> tests;
    for (std::int64_t t = 0; t < 10; ++t) {
      tests.push_back({last + (t - 9) * Day, t < 5 ? from : to});
    }
    return tests;
  };
  const std::vector<Group> groups{
      groupOf("Ann", rising(50, 90, March2)), groupOf("Bo", rising(60, 80, March2)),
      groupOf("Cy", rising(65, 75, March2)), groupOf("Dee", rising(40, 90, March2 - 20 * Day))};
  // The 19.4 equals three standard errors of the difference between two samples of 100 problems at
  // 70%: 3 * sqrt(2 * 0.7 * 0.3 / 100) = 0.194. Bo and Cy both average 70% over five tests of 20
  // problems a side, so a rise of 20 points passes and one of 10 doesn't.
  const std::string improved = partOf(render(groups), "<ol class=\"improved\">", "</ol>");
  const std::size_t ann = improved.find(">Ann<");
  const std::size_t bo = improved.find(">Bo<");
  EXPECT_NE(ann, std::string::npos) << improved;
  EXPECT_NE(bo, std::string::npos) << improved;
  EXPECT_LT(ann, bo) << improved;
  EXPECT_NE(improved.find("trend +40.0"), std::string::npos) << improved;
  EXPECT_EQ(improved.find(">Cy<"), std::string::npos) << improved;
  // Dee rose the most, 50 points, so what keeps Dee off the list is having stopped, not the size
  // of the rise.
  EXPECT_EQ(improved.find(">Dee<"), std::string::npos) << improved;
}

// The class line counts every student who improved; the list, those who
// still play: the page says whom it leaves out, with or without a list.
TEST(HtmlPage, MostImprovedSaysWhoImprovedButStopped) {
  const auto rising = [](std::int32_t from, std::int32_t to, std::int64_t last) {
    std::vector<Played> tests;
    for (std::int64_t t = 0; t < 10; ++t) {
      tests.push_back({last + (t - 9) * Day, t < 5 ? from : to});
    }
    return tests;
  };
  // Dee improved but last played 23 days before the report's date; Eve still plays but stays at
  // 70%. With Ann, who did both, they give the three sentences the page can show.
  const Group dee = groupOf("Dee", rising(40, 90, March2 - 20 * Day));
  const Group eve = groupOf("Eve", rising(70, 70, March2));
  struct Case {
    std::vector<Group> groups;
    const char* says;
    const char* classLine;
  };
  const std::vector<Case> cases{
      {{dee, eve},
       "<p>No student who still plays improved beyond chance; 1 who improved has stopped "
       "playing: see Stopped playing.</p>",
       "1 of them improved."},
      {{groupOf("Ann", rising(50, 90, March2)), dee},
       "</ol>\n<p>And 1 who improved has stopped playing: see Stopped playing.</p>",
       "2 of them improved."},
      {{eve}, "<p>No student improved beyond chance.</p>", "0 of them improved."},
  };
  for (const Case& c : cases) {
    const std::string page = render(c.groups);
    // The cut runs to the next heading, because the sentence may follow the list or stand in its
    // place.
    const std::string lists = partOf(page, "<h3>Most improved</h3>", "<h3>Stopped playing</h3>");
    EXPECT_NE(lists.find(c.says), std::string::npos) << lists;
    EXPECT_NE(partOf(page, "<p class=\"classline\">", "</p>").find(c.classLine), std::string::npos);
  }
}

// Dan's name on the roster is spelt "Dann": he is off the roster, and the
// answer still names him wherever his flags and advice call for.
TEST(HtmlPage, TheAnswerNamesFlaggedStudentsOffTheRoster) {
  std::vector<Played> well;
  // Five tests at 90%, from ten to six days before March2. They make 10 the bound Dan did well at,
  // and so the one to go back to after the three poor tests at bound 100.
  for (std::int64_t t = 0; t < 5; ++t) {
    well.push_back({March2 - (10 - t) * Day, 90});
  }
  // A group is one player at one bound, so Dan has two groups here and is still one student.
  const std::vector<Group> groups{
      groupOf("Ann", {{March2, 80}}), groupOf("Dan", well),
      groupOf("Dan", {{March2 - 2 * Day, 40}, {March2 - Day, 35}, {March2, 40}}, 100)};
  std::FILE* file = std::tmpfile();
  history::writeHtml(file, groups, classOf(groups, std::vector<std::string>{"Ann", "Dann"}), {});
  const std::string page = textOf(file);
  const std::string attention = partOf(page, "<ul class=\"attention\">", "</ul>");
  EXPECT_NE(attention.find(">Dan</bdi></a> <span class=\"flag low\">\u25bc low</span>"),
            std::string::npos)
      << attention;
  // Dann is on the roster without a test, and Dan has tests without being on the roster; the near
  // match between the two brings up this question, beside Dan's own flags.
  EXPECT_NE(attention.find("did you mean <bdi class=\"name\">Dan</bdi>?"), std::string::npos)
      << attention;
  EXPECT_NE(partOf(page, "<ul class=\"advice\">", "</ul>")
                .find(">Dan</bdi></a>: at 100, too hard: try 10"),
            std::string::npos)
      << page;
}

TEST(HtmlPage, HeaderAndClassLineCountTheSameStudents) {
  // Dee is on the roster without a test; Eve has tests but is not on it.
  const std::vector<Group> groups{groupOf("Ada", {{March2, 80}}), groupOf("Bo", {{March2, 90}}),
                                  groupOf("Eve", {{March2, 70}})};
  const std::vector<std::string> roster{"Ada", "Bo", "Dee"};
  std::FILE* file = std::tmpfile();
  history::writeHtml(file, groups, classOf(groups, roster), {});
  const std::string page = textOf(file);
  // Ada, Bo, Dee and Eve together would make 4, so a count of 3 shows that neither line adds up
  // the roster and those off it.
  EXPECT_NE(page.find("<p class=\"about\">3 students, 3 tests"), std::string::npos)
      << partOf(page, "<p class=\"about\">", "</p>");
  EXPECT_NE(page.find("<p class=\"classline\">3 students,"), std::string::npos);
  // The search covers the whole page for the bare word, so it would also find it in a command or a
  // class name.
  EXPECT_EQ(page.find("player"), std::string::npos);
}

TEST(HtmlPage, DateLabelsNeverOverlap) {
  // A busy first week, then a test a week: the week ticks stand one test apart.
  std::vector<Played> tests;
  // The 24 tests share the width evenly, about 520 / 24 = 21.7 each, so labels under neighbouring
  // week ticks would run into each other.
  for (std::int64_t t = 0; t < 20; ++t) {
    tests.push_back({March2 + t * 60, 80});
  }
  for (std::int64_t week = 1; week <= 4; ++week) {
    tests.push_back({March2 + week * 7 * Day, 80});
  }
  const std::string page = render({groupOf("Ada", tests)});
  const std::string dates = partOf(page, "<g class=\"dates\">", "</g>");
  static const std::regex label(R"re(<text x="([-\d.]+)" y="[-\d.]+">([^<]*)</text>)re");
  std::vector<std::pair<double, std::size_t>> labels;  // where, and how many characters
  for (auto it = std::sregex_iterator(dates.begin(), dates.end(), label);
       it != std::sregex_iterator(); ++it) {
    labels.emplace_back(std::stod((*it)[1]), (*it)[2].length());
  }
  ASSERT_FALSE(labels.empty()) << dates;
  // 14px text, centred, at 0.6 em a character.
  constexpr double CharWidth = 8.4;
  // Centred labels need half of each one's width between their middles: two of five characters
  // need (5 + 5) / 2 * 8.4 = 42.
  for (std::size_t i = 1; i < labels.size(); ++i) {
    EXPECT_GE(labels[i].first - labels[i - 1].first,
              static_cast<double>(labels[i].second + labels[i - 1].second) / 2 * CharWidth)
        << dates;
  }
}

TEST(HtmlCard, SaysWhichTestsItShowsAndWhatTheScoreIsWithoutACommand) {
  std::vector<Played> tests(40);
  for (std::size_t t = 0; t < tests.size(); ++t) {
    tests[t] = {March2 - static_cast<std::int64_t>(40 - t) * Day, 80};
  }
  struct Case {
    std::vector<Played> tests;
    const char* shown;  // the sentence on which tests the table shows; "" for none
  };
  const std::vector<Case> cases{
      {tests, "The table shows the latest 10 of the 40 tests at bound 10."},
      {{{March2, 80}, {March2 + 60, 90}}, ""}};
  for (const Case& c : cases) {
    const std::vector<Group> groups{groupOf("Ada", c.tests)};
    const history::ClassReport report = classOf(groups);
    std::FILE* file = std::tmpfile();
    history::writeCard(file, groups, report, history::scoreAxesOf(groups), report.students[0],
                       "index.html");
    const std::string card = textOf(file);
    const std::string note = partOf(card, "<p class=\"older\">", "</p>");
    // Both sides have to agree: the sentence is there for 40 tests and absent for two, which all
    // fit in the table.
    EXPECT_EQ(note.find("The table shows") != std::string::npos, *c.shown != '\0') << note;
    EXPECT_NE(note.find(c.shown), std::string::npos) << note;
    EXPECT_NE(note.find("The timed score grows with right answers and shrinks with the time taken"),
              std::string::npos)
        << note;
    // A card's note names no command for the older tests, unlike the note under a page's table.
    EXPECT_EQ(card.find("<code>"), std::string::npos);
    EXPECT_EQ(card.find("plinkor-history"), std::string::npos);
  }
}

// The card's standing: each mark whole, then the reasons on their own,
// with no colon after a mark that ends in a bound.
TEST(HtmlCard, StandingShowsEachMarkWholeAndTheReasonsUnderThem) {
  std::vector<Played> well;
  for (std::int64_t t = 0; t < 5; ++t) {
    well.push_back({March2 - (10 - t) * Day, 90});
  }
  // Dan does well at bound 10 first and then badly at 100: 40, 35 and 40 percent average 115 / 3 =
  // 38.3, the figure in the reasons.
  const Group atTen = groupOf("Dan", well);
  const Group atHundred =
      groupOf("Dan", {{March2 - 2 * Day, 40}, {March2 - Day, 35}, {March2, 40}}, 100);
  struct Case {
    const char* what;
    std::vector<Group> groups;
    std::string standing;
  };
  const std::vector<Case> cases{
      {"too hard",
       {atTen, atHundred},
       " <span class=\"flag low\">\u25bc low</span> <span class=\"flag low\">\u21e9 too hard: try "
       "10</span><span class=\"why\">recent 38.3%, at bound 100; did well at 10</span>"},
      {"idle",
       {groupOf("Dan", {{March2 - 20 * Day, 80}})},
       " <span class=\"flag idle\">\u25cc idle</span><span class=\"why\">23 days since the last "
       "test</span>"},
      {"nothing to say", {groupOf("Dan", {{March2, 80}})}, "none"},
  };
  for (const Case& c : cases) {
    const history::ClassReport report = classOf(c.groups);
    std::FILE* file = std::tmpfile();
    history::writeCard(file, c.groups, report, history::scoreAxesOf(c.groups), report.students[0],
                       "index.html");
    const std::string card = textOf(file);
    // This compares the whole element. partOf keeps the opening tags, so they go before the
    // expected text, and anything extra, such as a colon, fails.
    EXPECT_EQ(partOf(card, "<dt>Attention<dd>", "</div>"), "<dt>Attention<dd>" + c.standing)
        << c.what;
  }
}

// The text labels of `svg`, with where each stands.
struct Label {
  // x is the anchor given in the SVG, which the card's checks take as the middle of the text; y is
  // the baseline.
  double x;
  double y;
  std::string text;
};
std::vector<Label> labelsIn(const std::string& svg) {
  // Matches a text element that has x and y as its sole attributes and no element inside.
  static const std::regex text(R"re(<text x="([-\d.]+)" y="([-\d.]+)">([^<]*)</text>)re");
  std::vector<Label> labels;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
       ++it) {
    labels.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  }
  return labels;
}

TEST(HtmlCard, ChartsEveryTestAtEveryBoundAsOneLineWithEachMoveMarked) {
  // Ada: 10 tests at bound 10 (50%), 10 at bound 20 (70%), 10 at bound 10 again (90%).
  std::vector<Played> atTen;
  std::vector<Played> atTwenty;
  for (std::int64_t day = 0; day < 30; ++day) {
    // The middle ten days go to the second list, which leaves a gap in the first. The card
    // therefore has to merge the groups by time: joining them end to end would put tests 21 to 30
    // before 11 to 20.
    const std::int32_t percent = day < 10 ? 50 : day < 20 ? 70 : 90;
    (day >= 10 && day < 20 ? atTwenty : atTen).push_back({March2 + day * Day, percent});
  }
  const std::vector<Group> groups{groupOf("Ada", atTen, 10), groupOf("Ada", atTwenty, 20)};
  const history::ClassReport report = classOf(groups);
  std::FILE* file = std::tmpfile();
  history::writeCard(file, groups, report, history::scoreAxesOf(groups), report.students[0],
                     "index.html");
  const std::string card = textOf(file);
  const std::string chart = partOf(card, "<figure class=\"chart percent\">", "</figure>");

  // Every test, oldest first, on one line.
  const std::vector<Circle> circles = circlesIn(chart);
  ASSERT_EQ(circles.size(), 30U) << chart;
  EXPECT_EQ(countOf(chart, "<polyline"), 1U);
  for (std::size_t i = 1; i < circles.size(); ++i) {
    EXPECT_GT(circles[i].x, circles[i - 1].x);
    EXPECT_LE(circles[i].y, circles[i - 1].y);  // the percents rise stretch by stretch
  }
  // Test 11 is the first at bound 20, ten days after March2. Its number counts over all bounds,
  // not within its own group, where it would be 1.
  EXPECT_NE(chart.find("<title>Test 11, 2004-03-12 14:06, bound 20: 70%</title>"),
            std::string::npos);

  // A rule half-way between the last test before each move and the first after it.
  const std::string rules = partOf(chart, "<path class=\"move\"", "/>");
  static const std::regex rule(R"re(M([-\d.]+) ([-\d.]+)V([-\d.]+))re");
  std::vector<double> at;
  for (auto it = std::sregex_iterator(rules.begin(), rules.end(), rule);
       it != std::sregex_iterator(); ++it) {
    at.push_back(std::stod((*it)[1]));
  }
  ASSERT_EQ(at.size(), 2U) << rules;
  // circles[9] is test 10, the last before the first move, and circles[10] is test 11; the second
  // move lies between tests 20 and 21 in the same way.
  EXPECT_NEAR(at[0], (circles[9].x + circles[10].x) / 2, 0.1);
  EXPECT_NEAR(at[1], (circles[19].x + circles[20].x) / 2, 0.1);

  // Their labels, and the first bound's, above the plot and between its
  // sides: clear of the value labels at its left and the date labels below.
  const std::vector<Label> values = labelsIn(partOf(chart, "<g class=\"values\">", "</g>"));
  const std::vector<Label> moves = labelsIn(partOf(chart, "<g class=\"moves\"", "</g>"));
  ASSERT_FALSE(values.empty());
  std::vector<std::string> words;
  for (const Label& label : moves) {
    words.push_back(label.text);
    // A label such as "bound 10" has eight characters of 0.6 * 20 = 12 each, so it is 96 wide and
    // reaches 48 to either side of x.
    const double half = static_cast<double>(label.text.size()) * 12 / 2;  // 20px on paper
    EXPECT_GE(label.x - half, values.front().x + 6) << label.text;
    EXPECT_LE(label.x + half, 572) << label.text;
    // The last value label is taken as the scale's topmost, with its baseline 5 below the line it
    // names.
    EXPECT_LT(label.y, values.back().y - 5) << label.text;  // above the plot's top line
  }
  EXPECT_EQ(words, (std::vector<std::string>{"bound 10", "bound 20", "bound 10"}));

  // The words count what the chart shows, and the table's agree.
  EXPECT_NE(chart.find("30 tests at bounds 10 and 20 from 2004-03-02 to 2004-03-31"),
            std::string::npos)
      << chart;
  EXPECT_NE(chart.find("to bound 20 at test 11, to bound 10 at test 21."), std::string::npos);
  EXPECT_NE(card.find("The table shows the latest 10 of the 30 tests at bounds 10 and 20."),
            std::string::npos);
  const std::string table = partOf(card, "<table class=\"tests\">", "</table>");
  EXPECT_NE(table.find("<th scope=\"col\">Bound</th>"), std::string::npos);
  // The latest ten are tests 21 to 30, all at bound 10, yet the table still has its Bound column.
  EXPECT_NE(table.find("<tr><td>21<td>2004-03-22 14:06<td>10<td>"), std::string::npos) << table;
  EXPECT_EQ(countOf(table, "<tr><td>"), 10U);
}

TEST(CardFiles, NamesStayInTheFolderApartAndTheSameEveryRun) {
  // `names` holds views, so this string has to live as long as they are used. Its length tries the
  // cap of 60 characters.
  const std::string huge(10000, 'A');
  const std::vector<std::string_view> names{
      "../x", "/", ".", "", "Ada", "ADA", "ada", "\xff\xfe", "\x01..\x02", huge, "x/../../etc"};
  // File names come back in the order of the names, so files[4] belongs to "Ada".
  const std::vector<std::string> files = history::cardFileNames(names);
  std::vector<std::string> folded;
  for (const std::string& file : files) {
    EXPECT_TRUE(history::isCardFileName(file)) << file;
    EXPECT_LE(file.size(), 60U);
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_NE(file.front(), '.');
    std::string lower = file;
    // tolower is undefined for a negative char, so each character goes in as unsigned.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    folded.push_back(lower);
  }
  std::sort(folded.begin(), folded.end());
  // Sorting brings equal names together, so finding no equal neighbours proves them all different,
  // even on a file system that ignores case, where Ada, ADA and ada could share one file.
  EXPECT_EQ(std::adjacent_find(folded.begin(), folded.end()), folded.end());
  EXPECT_EQ(history::cardFileNames(names), files);
  EXPECT_EQ(files[4].substr(0, 4), "ada-");
  EXPECT_EQ(files[0].substr(0, 2), "x-");
  EXPECT_EQ(files[3].substr(0, 8), "student-");
  // Two names with one hash still get two files.
  const std::string same = history::cardFileName("Ada");
  // The second argument changes the file name for the same student name, which is what sets two
  // names with one hash apart.
  EXPECT_NE(history::cardFileName("Ada", 1), same);
  // Near misses: no hash, one of eleven digits, a leading hyphen, a capital in the name or in the
  // hash, and a wrong ending.
  for (const char* other :
       {"index.html", "notes.html", "ada-12345678901.html", "-ada-0123456789ab.html",
        "Ada-0123456789ab.html", "ada-0123456789AB.html", "ada-0123456789ab.htm"}) {
    EXPECT_FALSE(history::isCardFileName(other)) << other;
  }
}

TEST(Colours, EveryUseMeetsWcagAa) {
  for (const history::ColourUse& use : history::colourUses()) {
    // A floor for the table itself: WCAG AA asks for 3.0 with large text and graphics and 4.5 with
    // normal text, so no entry may claim less than 3.0.
    EXPECT_GE(use.leastContrast, 3.0) << use.use;
    EXPECT_GE(history::chart::contrastRatio(use.colour, use.background), use.leastContrast)
        << use.use;
  }
}

// Each mark's class is one the page's and the card's style sheets colour.
TEST(Colours, EveryMarkHasItsColoursInBothStyleSheets) {
  for (const std::string& sheet : {history::styleSheet(), history::cardStyleSheet()}) {
    for (const history::StudentMark& mark : history::studentMarks()) {
      // The search takes in the brace and "color:", so a class that is merely the start of a
      // longer one, or has a rule that doesn't begin with its colour, isn't enough.
      EXPECT_NE(sheet.find(std::string(".flag.") + mark.markClass + "{color:"), std::string::npos)
          << mark.word;
    }
  }
}

}  // namespace
