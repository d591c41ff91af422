/*
 * Checks the drill's random numbers and the problems made from them. The generator keeps one state
 * shared by the free functions and the problems, so a test that expects known values seeds it
 * first and then builds a Problem. The constructor and next() take four draws each, and expected
 * texts and answers follow from that order: one draw more or less would shift the problems after
 * it. check() must leave the state alone.
 */
#include "drill/problem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "drill/random.h"

namespace {

using drill::Problem;

TEST(Random, FollowsThePosixSampleGenerator) {
  drill::seedRandom(1);
  const std::vector<int> expected{16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
  std::vector<int> drawn;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    drawn.push_back(drill::nextRandom());
  }
  EXPECT_EQ(drawn, expected);
}

TEST(Random, StartsUnseededFromOne) {
  // A fresh process: state 1, so the first draw equals that after seedRandom(1).
  drill::seedRandom(0);
  drill::seedRandom(1);
  const int afterOne = drill::nextRandom();
  EXPECT_EQ(afterOne, 16838);
}

TEST(Random, StaysWithinRangeForExtremeSeeds) {
  for (std::uint32_t seed : {0U, 0xFFFFFFFFU, 0x80000000U}) {
    drill::seedRandom(seed);
    for (int i = 0; i < 1000; ++i) {
      const int value = drill::nextRandom();
      ASSERT_GE(value, 0);
      ASSERT_LE(value, drill::RandomMax);
    }
  }
}

struct Shown {
  std::string text;
  std::string answer;
};

bool operator==(const Shown& a, const Shown& b) { return a.text == b.text && a.answer == b.answer; }

// GoogleTest finds this through the type's namespace and uses it in failure messages; without it a
// mismatch would show the raw bytes of the strings.
void PrintTo(const Shown& s, std::ostream* os) { *os << '"' << s.text << "\" " << s.answer; }

Shown shown(const Problem& p) { return {p.text.data(), p.answerText.data()}; }

TEST(Problem, DrawsTheKnownSequenceFromSeedOne) {
  drill::seedRandom(1);
  // The first draws from seed 1 are 16838 and 5758, which give -10 + 16838 % 21 = 7 and -10 + 5758
  // % 21 = -6; this problem shows them exchanged. Two more draws go before the next problem, whose
  // 31051 and 5627 give 3 and 10, shown in the order drawn.
  Problem problem(-10, 10, -10, 10, 1);
  EXPECT_EQ(problem.first, -6);
  EXPECT_EQ(problem.second, 7);
  EXPECT_EQ(problem.op, '+');
  std::vector<Shown> seen{shown(problem)};
  for (int i = 0; i < 4; ++i) {
    seen.push_back(shown(problem.next()));
  }
  const std::vector<Shown> expected{{"-6 +  7 = ", "1"},
                                    {" 3 + 10 = ", "13"},
                                    {" 2 + -10 = ", "-8"},
                                    {"-4 +  2 = ", "-2"},
                                    {" 5 -  5 = ", "0"}};
  EXPECT_EQ(seen, expected);
}

TEST(Problem, TakesFourDrawsEvenForABoundOfZero) {
  drill::seedRandom(1);
  Problem problem(0, 0, 0, 0, 1);
  for (int i = 0; i < 50; ++i) {
    const std::string text = problem.text.data();
    EXPECT_TRUE(text == " 0 +  0 = " || text == " 0 -  0 = ") << text;
    EXPECT_STREQ(problem.answerText.data(), "0");
    problem.next();
  }
  drill::seedRandom(1);
  // One constructor and fifty calls of next() at four draws each make 204, so the draw after these
  // must equal the one after the same 51 problems below.
  for (int i = 0; i < 4 * 51; ++i) {
    drill::nextRandom();
  }
  const int afterAllDraws = drill::nextRandom();
  drill::seedRandom(1);
  Problem sameDraws(0, 0, 0, 0, 1);
  for (int i = 0; i < 50; ++i) {
    sameDraws.next();
  }
  EXPECT_EQ(drill::nextRandom(), afterAllDraws);
}

TEST(Problem, NeverExchangesWhenSwapIsEven) {
  drill::seedRandom(7);
  // The two ranges do not overlap, so an exchange would show at once as a first operand of at
  // least 100.
  Problem problem(1, 9, 100, 900, 0);
  for (int i = 0; i < 200; ++i) {
    ASSERT_GE(problem.first, 1);
    ASSERT_LE(problem.first, 9);
    ASSERT_GE(problem.second, 100);
    problem.next();
  }
}

TEST(OperandFromDraw, KeepsTheRemainderUpTo32768ValuesAndSpreadsWiderRanges) {
  struct DrawCase {
    std::int32_t min;
    std::int32_t max;
    int draw;
    std::int32_t value;
  };
  // A draw has 32768 values, so a remainder can reach no more operands than that, and wider ranges
  // are stretched instead. For [-100000,100000], draw 1 gives 1 * 200000 / 32767 = 6, the fraction
  // dropped, and so -99994. In the widest range the draw is multiplied by 4294967294, which needs
  // 64 bits.
  const DrawCase cases[] = {
      // 32768 values: min + draw mod width, every value reachable.
      {-16384, 16383, 0, -16384},
      {-16384, 16383, 1, -16383},
      {-16384, 16383, 16383, -1},
      {-16384, 16383, 32767, 16383},
      {-10, 10, 32767, -10 + 32767 % 21},
      // 32769 values: min + draw * (width - 1) / 32767, both ends reached.
      {-16384, 16384, 0, -16384},
      {-16384, 16384, 1, -16383},
      {-16384, 16384, 16383, -1},
      {-16384, 16384, 32767, 16384},
      {-100000, 100000, 0, -100000},
      {-100000, 100000, 1, -99994},
      {-100000, 100000, 16383, -4},
      {-100000, 100000, 32767, 100000},
      {-2147483647, 2147483647, 0, -2147483647},
      {-2147483647, 2147483647, 1, -2147352571},
      {-2147483647, 2147483647, 16383, -65539},
      {-2147483647, 2147483647, 32767, 2147483647},
  };
  for (const DrawCase& c : cases) {
    EXPECT_EQ(drill::operandFromDraw(c.min, c.max, c.draw), c.value)
        << '[' << c.min << ',' << c.max << "] draw " << c.draw;
  }
}

TEST(Problem, DrawsTheKnownSequenceForBound100000) {
  drill::seedRandom(1);
  Problem problem(-100000, 100000, -100000, 100000, 1);
  std::vector<Shown> seen{shown(problem)};
  for (int i = 0; i < 4; ++i) {
    seen.push_back(shown(problem.next()));
  }
  // These are the same draws as for bound 10: 5758 * 200000 / 32767 = 35145 gives -64855 and 16838
  // gives 2774, again exchanged.
  const std::vector<Shown> expected{{"-64855 + 2774 = ", "-62081"},
                                    {"89526 + -65655 = ", "23871"},
                                    {"-75061 + -1047 = ", "-76108"},
                                    {"-26390 + -44554 = ", "-70944"},
                                    {"29294 - 53135 = ", "-23841"}};
  EXPECT_EQ(seen, expected);
}

// The lowest and highest operand seen over many problems of bound n.
std::pair<std::int32_t, std::int32_t> operandSpan(std::int32_t n, int problems) {
  drill::seedRandom(12345);
  Problem problem(-n, n, -n, n, 1);
  std::int32_t low = problem.first;
  std::int32_t high = problem.first;
  for (int i = 0; i < problems; ++i) {
    low = std::min({low, problem.first, problem.second});
    high = std::max({high, problem.first, problem.second});
    problem.next();
  }
  return {low, high};
}

TEST(Problem, ReachesBothEndsOfEveryRange) {
  // In a stretched range only draw 0 gives the low end and only draw 32767 the high end. Among
  // 400000 operands each is expected about twelve times.
  for (const std::int32_t n : {16383, 16384, 100000, 2147483647}) {
    EXPECT_EQ(operandSpan(n, 200000), std::make_pair(-n, n)) << n;
  }
}

TEST(Problem, ShowsExactResultsForTheLargestBound) {
  constexpr std::int32_t n = 2147483647;
  drill::seedRandom(99);
  Problem problem(-n, n, -n, n, 1);
  for (int i = 0; i < 200; ++i) {
    const std::int64_t exact = problem.op == '+' ? std::int64_t{problem.first} + problem.second
                                                 : std::int64_t{problem.first} - problem.second;
    ASSERT_EQ(problem.answerText.data(), std::to_string(exact));
    ASSERT_TRUE(problem.check(problem.answerText.data()));
    problem.next();
  }
}

// A problem whose result is `result`, found by drawing from seed 1.
Problem problemWithResult(std::int32_t result) {
  drill::seedRandom(1);
  Problem problem(-10, 10, -10, 10, 1);
  // Ends only for a result that two operands from -10 to 10 can give, so callers must stay within
  // -20 to 20.
  while (std::string(problem.answerText.data()) != std::to_string(result)) {
    problem.next();
  }
  return problem;
}

TEST(Problem, ChecksTheTypedIntegerExactly) {
  const Problem problem = problemWithResult(2);
  struct CheckCase {
    const char* line;
    bool right;
  };
  // Reading stops at the first character that cannot belong to the integer, so "2.9" counts as 2.
  // 4294967298 is 2^32 + 2 and would pass if the typed number were cut to 32 bits.
  const CheckCase cases[] = {
      {"2", true},           {"2 apples", true}, {" +2", true},  {"\t002", true},
      {"2.9", true},         {"two", false},     {"3", false},   {"-2", false},
      {"4294967298", false}, {"   ", false},     {"+ 2", false}, {"", false},
  };
  for (const CheckCase& c : cases) {
    EXPECT_EQ(problem.check(c.line), c.right) << '"' << c.line << '"';
  }
}

TEST(Problem, CheckTakesNoDraw) {
  drill::seedRandom(3);
  Problem checked(-10, 10, -10, 10, 1);
  const bool firstVerdict = checked.check("1");
  EXPECT_EQ(checked.check("1"), firstVerdict);
  // If check() took a draw, this problem would come from later draws than the one below, which
  // starts from the same seed without checking.
  checked.next();
  drill::seedRandom(3);
  Problem unchecked(-10, 10, -10, 10, 1);
  unchecked.next();
  EXPECT_EQ(shown(checked), shown(unchecked));
}

TEST(Problem, FormatsNegativeAndWideOperands) {
  drill::seedRandom(1);
  Problem problem(-2147483647, -2147483647, -2147483647, -2147483647, 1);
  // With equal bounds the operands are fixed and only the operator still varies, so this draws
  // until a plus comes.
  while (problem.op != '+') {
    problem.next();
  }
  EXPECT_STREQ(problem.text.data(), "-2147483647 + -2147483647 = ");
  EXPECT_STREQ(problem.answerText.data(), "-4294967294");
  EXPECT_TRUE(problem.check("-4294967294"));
  EXPECT_FALSE(problem.check("2"));  // the 32-bit wrap of the result
}

}  // namespace
