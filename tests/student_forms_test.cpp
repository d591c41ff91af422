// Every form of the class report (the terminal table, --json and the page's
// overview) shows the same figures for every student: each form is parsed
// back, column by column, as studentColumns() names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "history/base/timestamp.h"
#include "history/class/student_columns.h"
#include "history/class/students.h"
#include "history/model/model.h"
#include "history/write/class_table_writer.h"
#include "history/write/html/html_writer.h"
#include "history/write/json_writer.h"
#include "history/write/writers.h"

namespace {

using history::FigureKind;
using history::StudentColumn;

// A figure's text by student name, then by column (its place in studentColumns()).
using Figures = std::map<std::string, std::map<std::size_t, std::string>>;

std::string contentOf(std::FILE* file) {
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

bool isFigure(const StudentColumn& column) { return column.value != nullptr; }

// The same figure as the forms write it differently: JSON's quotes and null,
// and the trend's "+" that a JSON number has not.
std::string plain(std::string text) {
  if (text == "null") {
    return "";
  }
  if (text == "true" || text == "false") {
    return text == "true" ? "yes" : "no";
  }
  if (!text.empty() && (text.front() == '"' || text.front() == '+')) {
    text.erase(0, 1);
  }
  if (!text.empty() && text.back() == '"') {
    text.pop_back();
  }
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? ""
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The table's rows, each figure cut at its heading's right edge.
Figures tableFigures(const std::string& table) {
  Figures figures;
  const std::string heading = table.substr(0, table.find('\n'));
  std::size_t at = table.find('\n') + 1;
  for (std::size_t end = table.find('\n', at); end != at;
       at = end + 1, end = table.find('\n', at)) {
    const std::string row = table.substr(at, end - at);
    std::size_t from = row.find(' ');
    auto& student = figures[row.substr(0, from)];
    for (std::size_t i = 0; i < history::studentColumns().size(); ++i) {
      const StudentColumn& column = history::studentColumns()[i];
      if (column.heading != nullptr && isFigure(column)) {
        const std::size_t edge = heading.find(column.heading) + std::string(column.heading).size();
        student[i] = from < row.size() ? plain(trimmed(row.substr(from, edge - from))) : "";
        from = edge;
      }
    }
  }
  return figures;
}

// Each student's line of the JSON document, a figure by its key.
Figures jsonFigures(const std::string& json) {
  Figures figures;
  static const std::regex line(R"re(\{"name":"([^"]*)",(.*)\})re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), line); it != std::sregex_iterator();
       ++it) {
    const std::string members = (*it)[2];
    auto& student = figures[(*it)[1]];
    for (std::size_t i = 0; i < history::studentColumns().size(); ++i) {
      const StudentColumn& column = history::studentColumns()[i];
      if (column.jsonKey != nullptr && isFigure(column)) {
        std::string key(1, '"');  // appended: see play() on -Wrestrict
        key += column.jsonKey;
        key += "\":";
        const std::size_t from = members.find(key);
        EXPECT_NE(from, std::string::npos) << key;
        const std::size_t start = from + key.size();
        student[i] = plain(members.substr(start, members.find(',', start) - start));
      }
    }
  }
  return figures;
}

// The overview's rows, a figure by its cell's place.
Figures pageFigures(const std::string& page) {
  Figures figures;
  static const std::regex row(
      R"re(<div class="row[ a-z]*" role="row"><span class="student" role="rowheader">(?:<a [^>]*>)?<bdi class="name">([^<]*)</bdi>(?:</a>)?</span>(.*)</div>)re");
  static const std::regex cell(
      R"re(<span(?: class="[a-z]*")? role="cell">((?:(?!</span>).)*)</span>)re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator();
       ++it) {
    const std::string cells = (*it)[2];
    std::vector<std::string> texts;
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell);
         c != std::sregex_iterator(); ++c) {
      texts.push_back((*c)[1]);
    }
    EXPECT_EQ(texts.size(), history::pageColumns().size()) << (*it)[1];
    auto& student = figures[(*it)[1]];
    for (std::size_t place = 0; place < texts.size() && place < history::pageColumns().size();
         ++place) {
      const StudentColumn* column = history::pageColumns()[place];
      if (isFigure(*column)) {
        student[static_cast<std::size_t>(column - history::studentColumns().data())] =
            plain(texts[place]);
      }
    }
  }
  return figures;
}

// Every figure that both forms show is the same in each, for every student
// of `a`; and each form shows some.
void expectAgree(const Figures& a, const Figures& b, const char* forms) {
  std::size_t compared = 0;
  for (const auto& [name, figures] : a) {
    ASSERT_TRUE(b.contains(name)) << forms << ": " << name;
    for (const auto& [column, text] : figures) {
      if (b.at(name).contains(column)) {
        EXPECT_EQ(text, b.at(name).at(column)) << forms << ": " << name << ", column " << column;
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 4 * a.size()) << forms;
}

history::Timestamp at(std::int64_t seconds) {
  const std::int64_t days = seconds / 86400;
  // The tests below fall within September to December 2024.
  std::int64_t day = days - history::daysFromCivil(2024, 9, 1);
  int month = 9;
  for (const int length : {30, 31, 30, 31}) {
    if (day < length) {
      break;
    }
    day -= length;
    ++month;
  }
  const std::int64_t second = seconds % 86400;
  return {true,
          2024,
          month,
          static_cast<int>(day + 1),
          static_cast<int>(second / 3600),
          static_cast<int>(second / 60 % 60),
          static_cast<int>(second % 60)};
}

struct Class {
  history::Model model{history::KeepTests::no, false};
  std::map<std::string, std::uint64_t> tests;  // each player's, as made
};

// Players of many kinds: few tests or many, at one bound or several,
// lately or long ago.
void play(Class& made, std::uint32_t seed,
          std::int64_t weekTo = history::daysFromCivil(2024, 11, 20)) {
  std::mt19937 random(seed);
  made.model.countWeekTo(weekTo);
  std::int64_t when = history::daysFromCivil(2024, 9, 1) * 86400 + 8 * 3600;
  for (std::uint64_t sequence = 0; sequence < 3000; ++sequence) {
    const std::uint32_t player = random() % 40;
    // Appended, not "p" + text: g++ 12 at -O3 takes that for an overlapping
    // copy (-Wrestrict), as it does a literal assigned to a string.
    std::string name(1, 'p');
    name += std::to_string(player);
    if (player % 7 == 0 && when > (history::daysFromCivil(2024, 10, 1) * 86400)) {
      continue;  // stopped in September
    }
    if (player % 5 == 0 && random() % 30 != 0) {
      continue;  // plays seldom
    }
    history::TestRecord test;
    test.player = name;
    test.bound = player % 3 == 0 ? static_cast<std::int32_t>(10 * (1 + random() % 3)) : 10;
    test.problems = 20;
    test.right = static_cast<std::int32_t>(8 + (random() + player) % 13);
    test.percent = test.right * 5;
    test.grade = std::string(1, test.percent >= 90 ? 'A' : 'F');
    test.elapsedSeconds = 40;
    test.score = test.percent / 2;
    when += 1000 + random() % 3000;
    test.start = at(when);
    test.end = at(when + 40);
    made.model.add(test, {when, sequence});
    ++made.tests[name];
  }
  made.model.sortGroups();
}

// The class table, the JSON and the page of the class `made` holds.
struct Forms {
  std::string table;
  std::string json;
  std::string page;
};

Forms formsOf(Class& made, const history::ClassRequest& request) {
  std::FILE* table = std::tmpfile();
  history::writeClassTable(table, history::buildClass(made.model, request), history::Display{}, {});
  const std::vector<history::Group> groups = std::move(made.model).groups();
  const history::ClassReport report = history::buildClass(groups, request);
  std::FILE* json = std::tmpfile();
  history::writeJson(json, groups, report);
  std::FILE* page = std::tmpfile();
  history::writeHtml(page, groups, report, {});
  return {contentOf(table), contentOf(json), contentOf(page)};
}

TEST(StudentForms, EveryFormShowsTheSameFiguresForEveryStudent) {
  for (const std::uint32_t seed : {1U, 2U, 3U}) {
    Class made;
    play(made, seed);
    history::ClassRequest request;
    request.asOfDay = history::daysFromCivil(2024, 11, 20);
    const Forms forms = formsOf(made, request);
    const Figures fromTable = tableFigures(forms.table);
    const Figures fromJson = jsonFigures(forms.json);
    const Figures fromPage = pageFigures(forms.page);
    ASSERT_EQ(fromTable.size(), made.tests.size());
    EXPECT_EQ(fromJson.size(), fromTable.size());
    EXPECT_EQ(fromPage.size(), fromTable.size());
    expectAgree(fromTable, fromJson, "table and JSON");
    expectAgree(fromPage, fromJson, "page and JSON");
    expectAgree(fromPage, fromTable, "page and table");
    // And the tests counted are those played.
    const auto testsColumn = static_cast<std::size_t>(
        std::find_if(history::studentColumns().begin(), history::studentColumns().end(),
                     [](const StudentColumn& c) {
                       return c.jsonKey != nullptr && std::string_view(c.jsonKey) == "tests";
                     }) -
        history::studentColumns().begin());
    for (const auto& [name, tests] : made.tests) {
      EXPECT_EQ(fromTable.at(name).at(testsColumn), std::to_string(tests)) << name;
    }
  }
}

// A class built under other rules is shown under them: the class line's
// days and the window in every form.
TEST(StudentForms, EveryFormReadsTheRulesTheReportCarries) {
  Class made;
  play(made, 4);
  history::ClassRequest request;
  request.asOfDay = history::daysFromCivil(2024, 11, 20);
  request.rules.activeWithin = 3;
  request.window.sinceDay = history::daysFromCivil(2024, 9, 2);
  const Forms forms = formsOf(made, request);
  const std::string& tableText = forms.table;
  const std::string& jsonText = forms.json;
  const std::string& pageText = forms.page;
  EXPECT_NE(tableText.find("with a test in the 3 days to 2024-11-20"), std::string::npos);
  EXPECT_NE(jsonText.find("\"played_within_3_days\":"), std::string::npos);
  EXPECT_NE(jsonText.find("\"since\":\"2024-09-02\""), std::string::npos);
  EXPECT_NE(pageText.find("with a test in the 3 days to 2024-11-20"), std::string::npos);
}

// With --goal, the class line of the table and of the page names whoever
// JSON marks: the fewer of those who met the goal and those who did not (on
// a tie, those who did not), at most 10 of them by name.
TEST(StudentForms, TheClassLineNamesWhomTheGoalSetsApart) {
  bool namedMet = false;
  bool namedMissed = false;
  for (const history::WeekGoal goal :
       {history::WeekGoal{1, 0}, history::WeekGoal{2, 0}, history::WeekGoal{6, 0}}) {
    // The week of the class's last tests.
    const std::int64_t asOf = history::daysFromCivil(2024, 11, 4);
    Class made;
    play(made, 5, asOf);
    history::ClassRequest request;
    request.asOfDay = asOf;
    request.rules.goal = goal;
    const Forms forms = formsOf(made, request);
    std::vector<std::string> met;
    std::vector<std::string> missed;
    static const std::regex student(R"re(\{"name":"([^"]*)",.*"met_goal":(true|false))re");
    for (auto it = std::sregex_iterator(forms.json.begin(), forms.json.end(), student);
         it != std::sregex_iterator(); ++it) {
      ((*it)[2] == "true" ? met : missed).push_back((*it)[1]);
    }
    ASSERT_FALSE(met.empty());
    ASSERT_FALSE(missed.empty());
    const bool byMissed = missed.size() <= met.size();
    const std::vector<std::string>& named = byMissed ? missed : met;
    std::string names = byMissed ? ", all but " : ": ";
    for (std::size_t i = 0; i < std::min<std::size_t>(named.size(), 10); ++i) {
      const bool last = i + 1 == named.size();
      names += (i == 0 ? "" : (last ? " and " : ", ")) + named[i];
    }
    if (named.size() > 10) {
      names += " and " + std::to_string(named.size() - 10) + " more";
    }
    names += ".";
    (byMissed ? namedMissed : namedMet) = true;
    const std::string count = std::to_string(met.size()) + " met the week's goal";
    EXPECT_NE(forms.table.find(count), std::string::npos) << forms.table;
    EXPECT_NE(forms.table.find(names + "\n"), std::string::npos) << names << "\n" << forms.table;
    EXPECT_NE(forms.page.find(names + "</p>"), std::string::npos) << names;
  }
  EXPECT_TRUE(namedMet && namedMissed);
}

// Rows of the class table on a terminal, up to the class line.
std::vector<std::string> tableRows(const history::ClassReport& report, std::size_t columns) {
  std::FILE* file = std::tmpfile();
  history::writeClassTable(file, report, history::Display{}, {columns});
  const std::string table = contentOf(file);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < table.size() && table[at] != '\n';) {
    const std::size_t end = table.find('\n', at);
    rows.push_back(table.substr(at, end - at));
    at = end + 1;
  }
  return rows;
}

// The week's column goes only where the rows would not fit with it, as
// their names and attention words are, not as the widest could be.
TEST(StudentForms, TheTableShowsTheWeekWhereverItsRowsFit) {
  const auto studentWith = [](const char* name, unsigned flags, std::int32_t backTo) {
    history::Student student;
    student.name = name;
    student.latestBound = 100;
    student.tests = 42;
    student.last = at(history::daysFromCivil(2024, 11, 20) * 86400);
    student.recentTenths = 525;
    student.growthTenths = -125;
    student.idleDays = 14;
    student.weekDays = 3;
    student.weekMinutes = 45;
    student.flags = flags;
    student.backTo = backTo;
    return student;
  };
  struct Case {
    std::size_t columns;
    std::vector<history::Student> students;
    bool week;
    std::size_t names;  // the name column's width
  };
  const history::Student low = studentWith("Ada", history::Low, 0);
  const history::Student many = studentWith("Bo", history::Low | history::Idle, 10);  // 27 wide
  const history::Student longName = studentWith("Adelaide Winterbourne", history::Low, 0);
  const std::vector<Case> cases{
      {80, {low}, true, 7},  // 68 columns
      // The long name cut to 18 as it is without the week: 79.
      {80, {low, longName}, true, 18},
      {80, {low, many}, false, 7},  // 86 with the week
      {100, {low, many}, true, 7},
      {70, {low}, true, 7},
      {60, {low}, false, 7},
  };
  for (const Case& c : cases) {
    history::ClassReport report;
    report.asOfDay = history::daysFromCivil(2024, 11, 20);
    report.students.assign(c.students.begin(), c.students.end());
    const std::vector<std::string> rows = tableRows(report, c.columns);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].find(" week ") != std::string::npos, c.week) << c.columns << "\n" << rows[0];
    EXPECT_EQ(rows[0].find(" bound"), c.names) << rows[0];
    for (const std::string& row : rows) {
      EXPECT_LE(row.size(), c.columns) << row;
    }
  }
}

// On a terminal the class line that names whom the goal sets apart is broken
// between words to its width; into a pipe it stays one line.
TEST(StudentForms, OnATerminalTheGoalsNamesBreakBetweenWords) {
  history::ClassReport report;
  report.asOfDay = history::daysFromCivil(2024, 11, 20);
  report.rules.goal = history::WeekGoal{3, 0};
  for (const char* name : {"Annabelle Winterbourne", "Bartholomew Quince", "Cordelia Fairweather",
                           "Dmitri Oyelaran-Smith", "Eve", "Fay", "Gus", "Hal"}) {
    history::Student student;
    student.name = name;
    student.metGoal = std::string_view(name).size() < 4;
    report.students.push_back(std::move(student));
  }
  report.line = history::summarizeClass(report.students, report.rules);
  const auto classLines = [&report](std::size_t columns) {
    std::FILE* file = std::tmpfile();
    history::writeClassTable(file, report, history::Display{}, {columns});
    const std::string table = contentOf(file);
    return table.substr(table.rfind("\n\n") + 2);
  };
  const std::string piped = classLines(0);
  const std::string shown = classLines(70);
  EXPECT_NE(piped.find("4 met the week's goal of 3 days, all but Annabelle Winterbourne, "
                       "Bartholomew Quince, Cordelia Fairweather and Dmitri Oyelaran-Smith.\n"),
            std::string::npos)
      << piped;
  std::string joined;
  for (std::size_t at = 0, end = shown.find('\n'); end != std::string::npos;
       at = end + 1, end = shown.find('\n', at)) {
    EXPECT_LE(end - at, 70U) << shown;
    joined += shown.substr(at, end - at) + (end + 1 < shown.size() ? " " : "\n");
  }
  // The first two lines are short: the last one alone is broken.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 5) << shown;
  std::string pipedJoined = piped;
  std::replace(pipedJoined.begin(), pipedJoined.end(), '\n', ' ');
  pipedJoined.back() = '\n';
  EXPECT_EQ(joined, pipedJoined);
}

}  // namespace

namespace {

// The line of `text` that starts with `start` and holds `within`; "" for none.
std::string lineWith(const std::string& text, std::string_view start, std::string_view within) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.starts_with(start) && line.find(within) != std::string::npos) {
      return line;
    }
    at = end + 1;
  }
  return "";
}

// The texts of the marks in a line of the page, joined by "|".
std::string pageMarks(const std::string& line) {
  static const std::regex mark(R"re(<span class="flag [a-z]+">([^<]*)</span>)re");
  std::string marks;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), mark); it != std::sregex_iterator();
       ++it) {
    if (!marks.empty()) {
      marks += '|';
    }
    marks += (*it)[1].str();
  }
  return marks;
}

// The fields of a CSV row whose quoted fields hold no quote.
std::vector<std::string> csvFields(const std::string& row) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : row) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

// Every form says a student's marks as the one description words them: the
// table with the trend where it decided, the page with their symbols, --json
// and the students' CSV the flags alone.
TEST(StudentForms, EveryFormSaysTheMarksOfTheDescription) {
  struct Case {
    const char* name;
    unsigned flags;
    bool improved;
    std::int32_t backTo;
    std::optional<std::int32_t> readyFor;
    const char* table;  // the attention words
    const char* page;   // the marks, joined by "|"
    const char* json;   // the flags
    const char* csv;
  };
  using history::Falling, history::Idle, history::Low, history::NoTests, history::TooHard;
  const std::vector<Case> cases{
      {"Ada", Low | Falling, false, 0, std::nullopt, "low, falling (trend -20.0)",
       "\u25bc low|\u2198 falling", R"(["low","falling"])", "low, falling"},
      {"Bo", Low | TooHard, false, 10, std::nullopt, "low, too hard: try 10",
       "\u25bc low|\u21e9 too hard: try 10", R"(["low","too hard"])", "low, too hard"},
      {"Cy", history::NoFlag, true, 0, 20, "improved (trend +20.0), ready: try 20",
       "\u2197 improved|\u21e7 ready: try 20", "[]", ""},
      {"Dan", Idle, false, 0, 0, "idle, ready", "\u25cc idle|\u21e7 ready", R"(["idle"])", "idle"},
      {"Eve", NoTests, false, 0, std::nullopt, "no tests", "\u2205 no tests", R"(["no tests"])",
       "no tests"},
  };
  history::ClassReport report;
  report.asOfDay = history::daysFromCivil(2024, 11, 20);
  for (const Case& c : cases) {
    history::Student student;
    student.name = c.name;
    student.flags = c.flags;
    student.improved = c.improved;
    student.backTo = c.backTo;
    student.readyFor = c.readyFor;
    student.recentTenths = 500;
    student.trendTenths = c.improved ? 200 : -200;
    student.changeBy = history::Student::ChangeBy::trend;
    report.students.push_back(student);
  }
  std::FILE* table = std::tmpfile();
  history::writeClassTable(table, report, history::Display{}, {});
  const std::string tableText = contentOf(table);
  std::FILE* json = std::tmpfile();
  history::writeJson(json, std::vector<history::Group>{}, report);
  const std::string jsonText = contentOf(json);
  std::FILE* page = std::tmpfile();
  history::writeHtml(page, {}, report, {});
  const std::string pageText = contentOf(page);
  std::FILE* csv = std::tmpfile();
  history::writeStudentCsv(csv, report, nullptr, false);
  const std::string csvText = contentOf(csv);
  const std::vector<std::string> header = csvFields(csvText.substr(0, csvText.find('\n')));
  const auto flagsField =
      static_cast<std::size_t>(std::find(header.begin(), header.end(), "flags") - header.begin());
  ASSERT_LT(flagsField, header.size());
  for (const Case& c : cases) {
    const std::string name = c.name;
    const std::string row = lineWith(tableText, name + " ", "");
    EXPECT_TRUE(row.ends_with(std::string("  ") + c.table)) << row;
    EXPECT_EQ(pageMarks(lineWith(pageText, "<div class=\"row", ">" + name + "<")), c.page) << name;
    EXPECT_NE(lineWith(jsonText, "{\"name\":\"" + name + "\"", "")
                  .find(std::string("\"flags\":") + c.json + ","),
              std::string::npos)
        << name;
    EXPECT_EQ(csvFields(lineWith(csvText, name + ",", "")).at(flagsField), c.csv) << name;
  }
}
