// The tests' CSV with folded names: rows held until every test is read, past
// the first MiB in a spool file, then written with the student's shown name.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "history/class/students.h"
#include "history/model/model.h"
#include "history/write/writers.h"

namespace {

using history::TestRecord;

std::string contentOf(std::FILE* file) {
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

// Test `number`, by one of three players, each spelt several ways.
TestRecord numbered(std::size_t number) {
  static const std::array<const char*, 7> spellings{"Ada", "ADA", " ada", "Bo", "bo ", "Cy", "CY"};
  TestRecord test;
  test.player = spellings.at(number % spellings.size());
  test.start = {true, 2026, 12, 1 + static_cast<int>(number / 3000), 9, 30, 0};
  test.end = {true, 2026, 12, 1 + static_cast<int>(number / 3000), 9, 31, 0};
  test.elapsedSeconds = 60;
  test.problems = 20;
  test.bound = 10;
  test.right = static_cast<std::int32_t>(number % 21);
  test.percent = test.right * 5;
  test.grade.assign(1, 'F');  // g++ 12 -O3 misreads a literal assigned here (-Wrestrict)
  test.score = static_cast<std::int32_t>(number % 1000);
  return test;
}

TEST(HeldCsv, RowsComeBackInOrderEachWithItsStudentsShownName) {
  for (const std::size_t tests : {std::size_t{40}, std::size_t{40000}}) {  // in memory, spooled
    history::Model model(history::KeepTests::no, true);
    history::HeldCsv held(nullptr, true);
    for (std::size_t number = 0; number < tests; ++number) {
      const TestRecord test = numbered(number);
      model.add(test, {static_cast<std::int64_t>(number), number});
      held.add(test, test.player);
    }
    model.sortGroups();
    history::ClassRequest request;
    request.foldNames = true;
    const history::ClassReport report = history::buildClass(model, request);
    std::map<std::string, std::string> shown;  // by key
    for (const history::Student& student : report.students) {
      shown[history::nameKey(student.name, true)] = student.name;
    }
    ASSERT_EQ(shown.size(), 3U);
    std::FILE* got = std::tmpfile();
    std::FILE* expected = std::tmpfile();
    ASSERT_TRUE(got != nullptr && expected != nullptr);
    ASSERT_TRUE(held.write(got, report, history::GroupView(model)));
    for (std::size_t number = 0; number < tests; ++number) {
      const TestRecord test = numbered(number);
      history::writeCsvRow(expected, test, shown.at(history::nameKey(test.player, true)), nullptr);
    }
    EXPECT_EQ(contentOf(got), contentOf(expected)) << tests << " tests";
  }
}

}  // namespace
