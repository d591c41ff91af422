#include <array>

#include "history/writers.h"

namespace history {

void writeCsvHeader(std::FILE* out) {
  std::fputs("player,start,end,elapsed_seconds,bound,right,percent,grade,score\r\n", out);
}

void writeCsvRow(std::FILE* out, const TestRecord& test, const Display* terminal) {
  std::array<char, 200> figures{};
  std::snprintf(figures.data(), figures.size(), ",%s,%s,%.15g,%d,%d,%d,%s,%d\r\n",
                isoText(test.start, 'T').c_str(), isoText(test.end, 'T').c_str(),
                test.elapsedSeconds, test.bound, test.right, test.percent, test.grade.c_str(),
                test.score);
  // The name may hold any byte, a zero byte included, so it is not a "%s".
  const std::string name =
      csvNameField(terminal != nullptr ? safeText(test.player, *terminal) : test.player);
  std::fwrite(name.data(), 1, name.size(), out);
  std::fputs(figures.data(), out);
}

}  // namespace history
