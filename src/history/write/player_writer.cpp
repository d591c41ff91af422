// The report of one player (--player): each of their groups' tests, one
// per line, oldest first, for the player or a teacher at a terminal.
#include "history/write/writers.h"

namespace history {

void writePlayerTests(std::FILE* out, const std::vector<Group>& groups, Display display,
                      std::optional<std::string_view> shown) {
  // One name for every bound, as the table shows the student: a group's own
  // spelling may be another.
  const std::string name =
      shownName(shown ? std::string(*shown) : playerName(groups, {}, {}), display);
  bool first = true;
  for (const Group& group : groups) {
    std::fprintf(out, "%s%s at bound %d: %llu test%s\n", first ? "" : "\n", name.c_str(),
                 group.bound, static_cast<unsigned long long>(group.tests),
                 group.tests == 1 ? "" : "s");
    std::fputs(" test  start                seconds  right    %  grade  score\n", out);
    std::uint64_t number = 0;
    for (const OrderedTest& ordered : group.all) {
      const TestRecord& test = ordered.test;
      const std::string start = test.start.known ? isoText(test.start) : "unknown";
      std::fprintf(out, "%5llu  %-19s %8.15g  %2d/%-2d %4d  %-5s %6d\n",
                   static_cast<unsigned long long>(++number), start.c_str(), test.elapsedSeconds,
                   test.right, test.problems, test.percent, test.grade.c_str(), test.score);
    }
    first = false;
  }
}

}  // namespace history
