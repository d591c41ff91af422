// The grade and the timed score of a test. Plain calculations without state.
#pragma once

#include <array>
#include <cstdint>

namespace drill {

/// Room for a grade text such as "A+" and its terminating zero.
using GradeText = std::array<char, 3>;

/// Right answers as a whole percent of ProblemsPerTest, fraction dropped.
std::int32_t gradePercent(std::int32_t rightCount);

/// Copies the grade for `percent` ("A+" from 98, "A" from 90, then "B+", "B",
/// "C+", "C", "D+", "D" at 88, 80, 78, 70, 68, 60, "F" below) into
/// `gradeText` and returns its text, ready to print.
const char* gradeLetter(std::int32_t percent, GradeText& gradeText);

/// rightCount * percent divided by the elapsed seconds, fraction dropped. A
/// test of less than one second, or one whose clock went back, divides by 1.
std::int32_t performanceScore(std::int32_t rightCount, std::int32_t percent, double elapsedSeconds);

}  // namespace drill
