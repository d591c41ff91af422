#include "history/students.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "drill/grading.h"
#include "history/figures.h"
#include "history/group_index.h"
#include "history/timestamp.h"

namespace history {
namespace {

auto ordered(const Timestamp& time) {
  return std::tuple(time.known, time.year, time.month, time.day, time.hour, time.minute,
                    time.second);
}

// The mean in tenths of `count` percents that end `skip` before the latest;
// none when the group holds fewer.
std::optional<std::int64_t> meanBeforeLatest(const std::vector<std::int32_t>& percents,
                                             std::size_t skip, std::size_t count) {
  if (count == 0 || percents.size() < skip + count) {
    return std::nullopt;
  }
  const auto end = percents.end() - static_cast<std::ptrdiff_t>(skip);
  const std::int64_t total =
      std::accumulate(end - static_cast<std::ptrdiff_t>(count), end, std::int64_t{0});
  return meanTenths(total, static_cast<std::int64_t>(count));
}

unsigned flagsOf(const Student& student, const AttentionRules& rules) {
  unsigned flags = NoFlag;
  if (student.recentTenths && *student.recentTenths < rules.lowBelow) {
    flags |= Low;
  }
  if (student.trendTenths && *student.trendTenths <= -rules.fallingBy) {
    flags |= Falling;
  }
  if (student.idleDays && *student.idleDays >= rules.idleAfter) {
    flags |= Idle;
  }
  return flags;
}

// 0 to 4 for the grade letters A to F of a percent in tenths, fraction dropped.
std::size_t gradeBand(std::int64_t tenths) {
  drill::GradeText text{};
  const char letter = drill::gradeLetter(static_cast<std::int32_t>(tenths / 10), text)[0];
  return letter == 'F' ? 4 : static_cast<std::size_t>(letter - 'A');
}

}  // namespace

void addGroup(Student& student, const Group& group, std::size_t index) {
  student.tests += group.tests;
  student.groups = {student.groups.empty() ? index : student.groups.first, index + 1};
  // The figures of the bound of the latest test; unknown ends count as earliest.
  if (student.groups.size() > 1 && ordered(group.last) < ordered(student.last)) {
    return;
  }
  student.name = group.player;
  student.latestBound = group.bound;
  student.last = group.last;
  const std::vector<std::int32_t>& percents = group.recentPercents;
  student.recentTenths = meanBeforeLatest(percents, 0, std::min(TrendWindow, percents.size()));
  const auto before = meanBeforeLatest(percents, TrendWindow, TrendWindow);
  student.trendTenths = before ? std::optional(*student.recentTenths - *before) : std::nullopt;
}

void finishStudent(Student& student, std::int64_t asOfDay, const AttentionRules& rules) {
  // Never below 0: a test may end after the as-of day (past midnight, or on
  // a clock that runs ahead).
  if (student.last.known) {
    student.idleDays = std::max<std::int64_t>(0, asOfDay - dayOf(student.last));
  }
  student.flags = flagsOf(student, rules);
}

Student summarize(std::span<const Group> groups, std::int64_t asOfDay,
                  const AttentionRules& rules) {
  Student student;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    addGroup(student, groups[i], i);
  }
  finishStudent(student, asOfDay, rules);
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

void ClassTally::add(const Student& student) {
  ++line_.students;
  if (student.idleDays && *student.idleDays >= 0 && *student.idleDays < rules_.activeWithin) {
    ++line_.activeRecently;
  }
  if (student.recentTenths) {
    total_ += *student.recentTenths;
    ++withRecent_;
    ++line_.grades[gradeBand(*student.recentTenths)];
  }
}

ClassLine ClassTally::line() const {
  ClassLine line = line_;
  if (withRecent_ > 0) {
    line.meanRecentTenths = roundedQuotient(total_, withRecent_);
  }
  return line;
}

ClassLine summarizeClass(const Students& students, const AttentionRules& rules) {
  ClassTally tally(rules);
  for (const Student& student : students) {
    tally.add(student);
  }
  return tally.line();
}

namespace {

std::size_t studentCount(const GroupView& groups) {
  std::size_t count = 0;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    count += index == 0 || groups.playerOf(index) != groups.playerOf(index - 1) ? 1 : 0;
  }
  return count;
}

// The class's students in the order of names of `groups`. Where each
// student starts is found first, so that the students are made in place
// once: a class's vector grown by doubling touched twice the fresh pages,
// and on the class benchmark its page faults cost more than the figures
// themselves.
Students studentsOf(const GroupView& groups, const ClassRequest& request) {
  Students students;
  students.reserve(studentCount(groups));
  forEachStudent(groups, request.asOfDay, request.rules,
                 [&students](Student&& student) { students.push_back(std::move(student)); });
  return students;
}

// Names filed by their key (as -i folds them, or their bytes) in a keyed
// hash table, each key once, numbered in the order filed.
class NameIndex {
 public:
  explicit NameIndex(bool fold) : fold_(fold) {}

  // The number of `name`'s key, and whether it was filed just now.
  std::pair<std::size_t, bool> file(std::string_view name) {
    std::string key = nameKey(name, fold_);
    const std::uint32_t tag = index_.tagOf(key, 0);
    const std::uint32_t found =
        index_.find(tag, [&](std::uint32_t place) { return keys_[place] == key; });
    if (found != GroupIndex::None) {
      return {found, false};
    }
    index_.add(tag, static_cast<std::uint32_t>(keys_.size()));
    keys_.push_back(std::move(key));
    return {keys_.size() - 1, true};
  }

 private:
  bool fold_;
  GroupIndex index_;
  std::vector<std::string> keys_;
};

// Splits the students found into the roster's, in the roster's order with
// those who took no test among them, and the others. Each name of the roster
// is taken once, as its first spelling there. Names are matched through a
// keyed hash: with -i and a roster of the class benchmark's 20,000 players,
// 0.40 s of CPU against 0.39 s without the roster; a search through the
// students for each name took 6.3 s.
void applyRoster(ClassReport& report, const std::vector<std::string>& roster, bool fold) {
  Students found = std::move(report.students);
  constexpr std::size_t Absent = SIZE_MAX;
  std::vector<std::size_t> studentOf;  // per name filed: its student in `found`, or Absent
  NameIndex names(fold);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (names.file(found[i].name).second) {
      studentOf.push_back(i);
    }
  }
  std::vector<bool> listed(found.size());
  for (const std::string& name : roster) {
    const auto [number, filed] = names.file(name);
    if (filed) {
      studentOf.push_back(Absent);
      report.students.push_back(absentStudent(name));
    } else if (const std::size_t i = studentOf[number]; i != Absent && !listed[i]) {
      listed[i] = true;
      report.students.push_back(std::move(found[i]));
    }
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!listed[i]) {
      report.offRoster.push_back(std::move(found[i]));
    }
  }
}

// -1, 0 or 1 as `a` comes before, with or after `b`; a missing figure after any.
template <typename T>
int compareKnown(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) {
    return a.has_value() ? -1 : 1;
  }
  return !a || *a == *b ? 0 : (*a < *b ? -1 : 1);
}

// How `a` and `b` compare by `key`, worst first; 0 when the key ties them.
int compareBy(SortKey key, const Student& a, const Student& b) {
  using Key = SortKey;
  switch (key) {
    case Key::recent:
      return compareKnown(a.recentTenths, b.recentTenths);
    case Key::trend:
      return compareKnown(a.trendTenths, b.trendTenths);
    case Key::idle: {
      // Never played, then the most idle, then those of unknown days.
      const auto idle = [](const Student& s) {
        return (s.flags & NoTests) != 0 ? std::optional(std::numeric_limits<std::int64_t>::min())
                                        : (s.idleDays ? std::optional(-*s.idleDays) : std::nullopt);
      };
      return compareKnown(idle(a), idle(b));
    }
    case Key::tests:
      return a.tests == b.tests ? 0 : (a.tests < b.tests ? -1 : 1);
    case Key::name:
      return 0;
  }
  return 0;
}

}  // namespace

void sortStudents(Students& students, SortKey key) {
  std::stable_sort(students.begin(), students.end(), [key](const Student& a, const Student& b) {
    const int by = compareBy(key, a, b);
    return by != 0 ? by < 0 : a.name < b.name;
  });
}

bool attentionBefore(const Student& a, const Student& b) {
  const int flagsA = std::popcount(a.flags);
  const int flagsB = std::popcount(b.flags);
  if (flagsA != flagsB) {
    return flagsA > flagsB;
  }
  const int recent = compareKnown(a.recentTenths, b.recentTenths);
  return recent != 0 ? recent < 0 : a.name < b.name;
}

void sortByAttention(Students& students) {
  std::stable_sort(students.begin(), students.end(), attentionBefore);
}

const Group& GroupView::at(std::size_t index) const {
  if (model_ == nullptr) {
    return groups_[index];
  }
  model_->fillGroup(index, filled_);
  return filled_;
}

void forEachStudent(const GroupView& groups, std::int64_t asOfDay, const AttentionRules& rules,
                    const std::function<void(Student&&)>& take) {
  Student student;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    if (index > 0 && groups.playerOf(index) != groups.playerOf(index - 1)) {
      finishStudent(student, asOfDay, rules);
      take(std::move(student));
      student = Student();
    }
    addGroup(student, groups.at(index), index);
  }
  if (groups.size() > 0) {
    finishStudent(student, asOfDay, rules);
    take(std::move(student));
  }
}

ClassReport buildClass(const GroupView& groups, const ClassRequest& request) {
  return arrangeClass(studentsOf(groups, request), request);
}

ClassReport buildClass(const Model& model, const ClassRequest& request) {
  return buildClass(GroupView(model), request);
}

ClassReport buildClass(std::span<const Group> groups, const ClassRequest& request) {
  return buildClass(GroupView(groups), request);
}

bool keepsOrderMade(const ClassRequest& request) {
  return !request.roster && !request.attentionOnly &&
         (!request.sort || *request.sort == SortKey::name);
}

ClassReport arrangeClass(Students students, const ClassRequest& request) {
  ClassReport report;
  report.asOfDay = request.asOfDay;
  report.window = request.window;
  report.rules = request.rules;
  report.students = std::move(students);
  if (request.roster) {
    applyRoster(report, *request.roster, request.foldNames);
  }
  report.line = summarizeClass(report.students, request.rules);
  if (request.attentionOnly) {
    std::erase_if(report.students, [](const Student& s) { return s.flags == NoFlag; });
  }
  if (request.sort && *request.sort != SortKey::name) {
    sortStudents(report.students, *request.sort);
  } else if (request.attentionOnly && !request.sort) {
    sortByAttention(report.students);
  } else if (request.roster) {
    sortStudents(report.students, SortKey::name);
  }  // else already by name, as the groups are: a class's table is spared a sort
  sortStudents(report.offRoster, SortKey::name);
  return report;
}

}  // namespace history
