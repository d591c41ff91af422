#include "drill/summary.h"

#include <array>
#include <cstdio>

#include "drill/grading.h"
#include "drill/problem.h"

namespace drill {
namespace {

using console::timestampText;

// Large enough for a whole entry (at most about 700 bytes), so the stream
// writes it with a single system call when it is closed.
constexpr std::size_t EntryBufferSize = 4096;

void printHeader(std::FILE* out) {
  std::fprintf(out, "-------- plinkor.exe freeware from %s---------\n", PublisherAddress);
}

// The lines both forms share, from the header to the two times.
void printNameAndTimes(std::FILE* out, const char* playerName, console::CalendarTime startTime,
                       console::CalendarTime endTime) {
  printHeader(out);
  std::fprintf(out, "Test results for %s:\n", playerName);
  std::fprintf(out, "Ending time:    %s", timestampText(endTime));
  std::fprintf(out, "Starting time:  %s", timestampText(startTime));
}

// True while the entry can still be written: open, and no write has failed.
bool writable(std::FILE* records) { return records != nullptr && std::ferror(records) == 0; }

}  // namespace

void writeTestSummary(const char* playerName, std::int32_t addendLimit, std::int32_t rightCount,
                      console::CalendarTime startTime, console::CalendarTime endTime) {
  const double elapsedSeconds = console::secondsBetween(endTime, startTime);

  printNameAndTimes(stdout, playerName, startTime, endTime);
  std::printf("Elapsed time:   %lg seconds.\n\n", elapsedSeconds);
  std::printf("Test description: %d problems, add/subtract whole numbers\n", ProblemsPerTest);
  std::printf("Addend range [%d,%d]\n", -addendLimit, addendLimit);

  // The stream writes from this buffer until it is closed below.
  // cppcheck-suppress variableScope
  std::array<char, EntryBufferSize> entryBuffer{};
  std::FILE* records = std::fopen(RecordsFileName, "a");
  if (records != nullptr) {
    std::setvbuf(records, entryBuffer.data(), _IOFBF, entryBuffer.size());
  }
  if (writable(records)) {
    printNameAndTimes(records, playerName, startTime, endTime);
    std::fprintf(records, "Elapsed time:   %g seconds.\n", elapsedSeconds);
    std::fprintf(records, "%d problems, add/subtract whole numbers\n", ProblemsPerTest);
    std::fprintf(records, "Addend range [%d,%d]\n", -addendLimit, addendLimit);
  }

  const std::int32_t percent = gradePercent(rightCount);
  GradeText grade{};
  std::printf("You got %d right out of %d.  Grade is %d%% -- %s\n", rightCount, ProblemsPerTest,
              percent, gradeLetter(percent, grade));
  if (writable(records)) {
    std::fprintf(records, "Results: %d right out of %d, grade %d%% / %s\n", rightCount,
                 ProblemsPerTest, percent, gradeLetter(percent, grade));
  }

  std::printf("Timed performance score is %d\n",
              performanceScore(rightCount, percent, elapsedSeconds));
  if (writable(records)) {
    std::fprintf(records, "Time/performance rating: %d\n",
                 performanceScore(rightCount, percent, elapsedSeconds));
  }

  if (records != nullptr) {
    std::fclose(records);
  }
}

}  // namespace drill
