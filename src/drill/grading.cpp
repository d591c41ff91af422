/*
 * Turns a count of right answers into a percent, and a percent into a letter and a timed score.
 */
#include "drill/grading.h"

#include <algorithm>
#include <cstring>

#include "drill/problem.h"

namespace drill {
namespace {

struct Grade {
  std::int32_t minimumPercent;
  const char* text;  // cppcheck-suppress unusedStructMember ; read in gradeLetter
};

// Tested from the top; the first threshold reached gives the grade.
constexpr std::array<Grade, 8> Grades{
    {{98, "A+"}, {90, "A"}, {88, "B+"}, {80, "B"}, {78, "C+"}, {70, "C"}, {68, "D+"}, {60, "D"}}};
constexpr const char* FailingGrade = "F";

}  // namespace

// Multiplies first, as dividing first would drop the fraction too early: 17 right give 1700 / 20 =
// 85.
std::int32_t gradePercent(std::int32_t rightCount) { return rightCount * 100 / ProblemsPerTest; }

const char* gradeLetter(std::int32_t percent, GradeText& gradeText) {
  const auto* grade = std::find_if(Grades.begin(), Grades.end(), [percent](const Grade& g) {
    return percent >= g.minimumPercent;
  });
  // Fills all three bytes, padding "A" with zeros; a text of three characters would lose its
  // terminator.
  std::strncpy(gradeText.data(), grade == Grades.end() ? FailingGrade : grade->text,
               gradeText.size());
  return gradeText.data();
}

std::int32_t performanceScore(std::int32_t rightCount, std::int32_t percent,
                              double elapsedSeconds) {
  // With 20 right the product is 2000, so 40 seconds score 50.
  const double product = rightCount * percent;
  const double divisor = elapsedSeconds >= 1.0 ? elapsedSeconds : 1.0;
  return static_cast<std::int32_t>(product / divisor);
}

}  // namespace drill
