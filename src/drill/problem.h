// One addition or subtraction problem with its operand ranges.
#pragma once

#include <array>
#include <cstdint>

namespace drill {

/// Problems in one test.
constexpr int ProblemsPerTest = 20;

/// The value of [min, max] (min <= max) that the random draw `draw` (0 to
/// RandomMax) gives. A range of up to 32768 values takes min + draw mod width,
/// so every value occurs; a wider range spreads the 32768 draws evenly over
/// the whole range, from min for draw 0 to max for draw RandomMax.
std::int32_t operandFromDraw(std::int32_t min, std::int32_t max, int draw);

/// A problem drawn from two operand ranges. Each draw takes exactly four
/// values from the random source (see generate), so one seed fixes the whole
/// sequence whatever the player answers.
class Problem {
 public:
  /// Stores the ranges [firstMin, firstMax] and [secondMin, secondMax] (each
  /// min <= max) and draws the first problem. The operands may be exchanged
  /// when `swapAllowed` is odd.
  Problem(std::int32_t firstMin, std::int32_t firstMax, std::int32_t secondMin,
          std::int32_t secondMax, std::int32_t swapAllowed);

  /// Replaces the problem with a fresh one, taking four draws: the first
  /// operand, the second, the exchange (operands swap when odd), and the
  /// operator ("+" when odd, "-" when even).
  void generate();

  /// generate(), for chaining.
  Problem& next();

  /// True when `line` starts with the exact result: blanks, at most one sign
  /// and digits, anything after them ignored. Takes no draw.
  [[nodiscard]] bool check(const char* line) const;

  /// The prompt, such as " 5 + -3 = ": operands in at least two columns.
  std::array<char, 40> text{};
  /// The correct result as decimal text.
  std::array<char, 20> answerText{};
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t firstMin;
  std::int32_t firstMax;
  std::int32_t secondMin;
  std::int32_t secondMax;
  std::int32_t swapAllowed;
  char op = '+';

 private:
  [[nodiscard]] std::int64_t result() const;
};

}  // namespace drill
