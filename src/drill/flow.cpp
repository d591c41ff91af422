#include "drill/flow.h"

#include <cstdint>
#include <limits>

#include "console/clock.h"
#include "console/line_input.h"
#include "console/number.h"
#include "console/standard_streams.h"
#include "drill/problem.h"
#include "drill/random.h"
#include "drill/summary.h"
#include "records/entry.h"

namespace drill {
namespace {

using console::LineBuffer;
using console::readLine;

void printBanner() {
  console::print("Quillfen -- add/subtract integers numbers\n\n");
  console::print("plinkor.exe -- freeware from %s\n", records::PublisherAddress);
  console::print("Dedicated to Orlenna\n\n");
}

// The bound n from the first line that holds a number, made non-negative.
// False when input ends first.
bool readAddendLimit(LineBuffer& lineBuffer, std::int32_t& addendLimit) {
  console::print("How big do you want the addends to be? ");
  std::int32_t typed = 0;
  do {
    if (!readLine(lineBuffer)) {
      return false;
    }
  } while (!console::parseInt(lineBuffer.data(), typed));
  // -2147483648 has no positive int32 twin: take the largest bound instead.
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  addendLimit = typed == lowest ? -(typed + 1) : (typed < 0 ? -typed : typed);
  return true;
}

// The next non-empty line; false when input ends first.
bool readAnswer(LineBuffer& lineBuffer) {
  do {
    if (!readLine(lineBuffer)) {
      return false;
    }
  } while (lineBuffer[0] == '\0');
  return true;
}

// One test of ProblemsPerTest problems and its summary. False when input
// ends before the last answer: the test is then dropped without a summary.
bool runTest(LineBuffer& lineBuffer, const LineBuffer& playerName, std::int32_t addendLimit,
             Problem& problem) {
  std::int32_t rightCount = 0;
  const console::CalendarTime startTime = console::calendarNow();
  console::print("Starting time:  %s\n\nOk, GO!!!   Good luck!!!\n\n",
                 console::timestampText(startTime));
  console::print("ADD OR SUBTRACT AS INDICATED.\n\n");
  for (std::int32_t problemNumber = 1; problemNumber <= ProblemsPerTest; ++problemNumber) {
    console::print("%2i.   %s", problemNumber, problem.text.data());
    if (!readAnswer(lineBuffer)) {
      return false;
    }
    if (problem.check(lineBuffer.data())) {
      ++rightCount;
      console::print("That is right, %s!  Now you have %d out of %d\n\n", playerName.data(),
                     rightCount, problemNumber);
    } else {
      console::print("Sorry ... the correct answer is   %s\n\n", problem.answerText.data());
    }
    problem.next();
  }
  const console::CalendarTime endTime = console::calendarNow();
  writeTestSummary(playerName.data(), addendLimit, rightCount, startTime, endTime);
  return true;
}

// True when the reply begins with y or Y; false for any other reply and
// when input ends.
bool wantsAnotherTest(LineBuffer& lineBuffer) {
  console::print("\nDo you want to go again? (y or n) ");
  return readLine(lineBuffer) &&
         console::upperAscii(static_cast<unsigned char>(lineBuffer[0])) == 'Y';
}

// The dialogue up to the last reply, or up to the end of input.
void playDrill() {
  seedRandomForDrill();
  printBanner();

  LineBuffer lineBuffer{};
  console::print("What is your name? ");
  if (!readLine(lineBuffer)) {
    return;
  }
  const LineBuffer playerName = lineBuffer;

  std::int32_t addendLimit = 0;
  if (!readAddendLimit(lineBuffer, addendLimit)) {
    return;
  }
  Problem problem(-addendLimit, addendLimit, -addendLimit, addendLimit, 1);

  bool again = true;
  while (again) {
    again = runTest(lineBuffer, playerName, addendLimit, problem) && wantsAnotherTest(lineBuffer);
  }
}

}  // namespace

int runDrill() {
  playDrill();
  console::endLineAtEndOfInput();
  return 0;
}

}  // namespace drill
