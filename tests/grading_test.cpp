/*
 * Pins the arithmetic that turns right answers and a time into a percent, a letter and a score,
 * using tables with cases on both sides of the steps.
 */
#include "drill/grading.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(GradePercent, IsFivePerRightAnswer) {
  for (std::int32_t right = 0; right <= 20; ++right) {
    EXPECT_EQ(drill::gradePercent(right), 5 * right);
  }
}

TEST(GradeLetter, ChangesExactlyAtEachThreshold) {
  struct Case {
    std::int32_t percent;
    const char* grade;
  };
  const Case cases[] = {
      {100, "A+"}, {98, "A+"}, {97, "A"},  {90, "A"}, {89, "B+"}, {88, "B+"}, {87, "B"},
      {80, "B"},   {79, "C+"}, {78, "C+"}, {77, "C"}, {70, "C"},  {69, "D+"}, {68, "D+"},
      {67, "D"},   {60, "D"},  {59, "F"},  {55, "F"}, {0, "F"},   {-5, "F"},
  };
  for (const Case& c : cases) {
    // The buffer starts full of x, so a one-letter grade compares equal only if gradeLetter also
    // writes the closing zero.
    drill::GradeText buffer{'x', 'x', 'x'};
    const char* text = drill::gradeLetter(c.percent, buffer);
    EXPECT_EQ(text, buffer.data());
    EXPECT_STREQ(text, c.grade) << c.percent;
  }
}

TEST(PerformanceScore, DividesByTheSecondsAndDropsTheFraction) {
  struct Case {
    std::int32_t right;
    double seconds;
    std::int32_t score;
  };
  // 17 right in 95 s is 17 * 85 / 95 = 15.2, so 15. Zero or negative seconds count as one: 12
  // right give 12 * 60 = 720.
  const Case cases[] = {
      {17, 95, 15}, {19, 7, 257}, {20, 3, 666},  {20, 2000, 1}, {20, 2001, 0},
      {10, 60, 8},  {1, 6, 0},    {20, 1, 2000}, {20, 0, 2000}, {20, -5, 2000},
      {12, 0, 720}, {0, 0, 0},    {0, 1000, 0},  {11, 2, 302},
  };
  for (const Case& c : cases) {
    const std::int32_t percent = drill::gradePercent(c.right);
    EXPECT_EQ(drill::performanceScore(c.right, percent, c.seconds), c.score)
        << c.right << " right in " << c.seconds << " s";
  }
}

}  // namespace
