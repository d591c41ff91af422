#include "history/students.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <tuple>

#include "drill/grading.h"

namespace history {
namespace {

auto ordered(const Timestamp& time) {
  return std::tuple(time.known, time.year, time.month, time.day, time.hour, time.minute,
                    time.second);
}

// The group whose latest test ended last; unknown ends count as earliest.
const Group& latestGroup(std::span<const Group> groups) {
  return *std::max_element(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return ordered(a.last) < ordered(b.last);
  });
}

// The mean of `count` percents that end `skip` before the latest; none when
// the group holds fewer.
std::optional<double> meanBeforeLatest(const std::vector<std::int32_t>& percents, std::size_t skip,
                                       std::size_t count) {
  if (percents.size() < skip + count) {
    return std::nullopt;
  }
  const auto end = percents.end() - static_cast<std::ptrdiff_t>(skip);
  const double total = std::accumulate(end - static_cast<std::ptrdiff_t>(count), end, 0.0);
  return total / static_cast<double>(count);
}

unsigned flagsOf(const Student& student, const AttentionRules& rules) {
  unsigned flags = NoFlag;
  if (student.recentPercent && *student.recentPercent < rules.lowBelow) {
    flags |= Low;
  }
  if (student.trend && *student.trend <= -rules.fallingBy) {
    flags |= Falling;
  }
  if (student.idleDays && *student.idleDays > rules.idleAfter) {
    flags |= Idle;
  }
  return flags;
}

// 0 to 4 for the grade letters A to F of a percent, fraction dropped.
std::size_t gradeBand(double percent) {
  drill::GradeText text{};
  const char letter = drill::gradeLetter(static_cast<std::int32_t>(percent), text)[0];
  return letter == 'F' ? 4 : static_cast<std::size_t>(letter - 'A');
}

}  // namespace

std::int64_t dayNumber(const Timestamp& time) {
  using namespace std::chrono;
  const sys_days day{year{time.year} / month{static_cast<unsigned>(time.month)} /
                     std::chrono::day{static_cast<unsigned>(time.day)}};
  return day.time_since_epoch().count();
}

Student summarize(std::span<const Group> groups, std::int64_t asOfDay,
                  const AttentionRules& rules) {
  const Group& latest = latestGroup(groups);
  Student student;
  student.name = latest.player;
  student.latestBound = latest.bound;
  student.last = latest.last;
  for (const Group& group : groups) {
    student.tests += group.tests;
  }
  const std::size_t recent = std::min(TrendWindow, latest.recentPercents.size());
  if (recent > 0) {
    student.recentPercent = meanBeforeLatest(latest.recentPercents, 0, recent);
  }
  if (const auto before = meanBeforeLatest(latest.recentPercents, TrendWindow, TrendWindow)) {
    student.trend = *student.recentPercent - *before;
  }
  if (student.last.known) {
    student.idleDays = asOfDay - dayNumber(student.last);
  }
  student.flags = flagsOf(student, rules);
  return student;
}

Student absentStudent(std::string name) {
  Student student;
  student.name = std::move(name);
  student.flags = NoTests;
  return student;
}

std::string flagWords(unsigned flags) {
  static constexpr std::array<std::pair<unsigned, const char*>, 4> Words{
      {{Low, "low"}, {Falling, "falling"}, {Idle, "idle"}, {NoTests, "no tests"}}};
  std::string words;
  for (const auto& [flag, word] : Words) {
    if ((flags & flag) != 0) {
      words.append(words.empty() ? "" : ", ").append(word);
    }
  }
  return words;
}

ClassLine summarizeClass(const std::vector<Student>& students, const AttentionRules& rules) {
  ClassLine line;
  line.students = students.size();
  double total = 0;
  std::size_t withRecent = 0;
  for (const Student& student : students) {
    if (student.idleDays && *student.idleDays >= 0 && *student.idleDays <= rules.activeWithin) {
      ++line.activeRecently;
    }
    if (student.recentPercent) {
      total += *student.recentPercent;
      ++withRecent;
      ++line.grades[gradeBand(*student.recentPercent)];
    }
  }
  if (withRecent > 0) {
    line.meanRecentPercent = total / static_cast<double>(withRecent);
  }
  return line;
}

}  // namespace history
