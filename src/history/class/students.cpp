#include "history/class/students.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "drill/grading.h"
#include "history/base/figures.h"
#include "history/base/group_index.h"
#include "history/base/name_hints.h"
#include "history/base/threads.h"
#include "history/base/timestamp.h"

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

// The mean in tenths of the first `count` percents.
std::int64_t meanOfFirst(const std::vector<std::int32_t>& percents, std::size_t count) {
  const auto begin = percents.begin();
  return meanTenths(
      std::accumulate(begin, begin + static_cast<std::ptrdiff_t>(count), std::int64_t{0}),
      static_cast<std::int64_t>(count));
}

using Change = StudentMaker::Change;

// A change between two means of `perSide` tests, as a flag sees it (see
// AttentionRules): its strength chooses between two.
Change judgeChange(std::int64_t fromTenths, std::int64_t toTenths, std::size_t perSide,
                   const AttentionRules& rules) {
  const double level = static_cast<double>(fromTenths + toTenths) / 2000.0;  // p, 0 to 1
  const double chance =
      1000.0 * std::sqrt(2.0 * level * (1.0 - level) / (20.0 * static_cast<double>(perSide)));
  const double threshold = std::max(static_cast<double>(rules.changeAtLeast),
                                    static_cast<double>(rules.chanceTimes) * chance);
  const auto change = static_cast<double>(toTenths - fromTenths);
  const double strength = std::abs(change) / threshold;
  if (strength < 1.0) {
    return {};
  }
  return {change > 0 ? 1 : -1, strength};
}

unsigned flagsOf(const Student& student, const AttentionRules& rules) {
  unsigned flags = NoFlag;
  if (student.recentTenths && *student.recentTenths < rules.lowBelow) {
    flags |= Low;
  }
  if (student.idleDays && *student.idleDays >= rules.idleAfter) {
    flags |= Idle;
  }
  if (student.backTo != 0) {
    flags |= TooHard;
  }
  return flags;
}

// 0 to 4 for the grade letters A to F of a percent in tenths, fraction dropped.
std::size_t gradeBand(std::int64_t tenths) {
  drill::GradeText text{};
  const char letter = drill::gradeLetter(static_cast<std::int32_t>(tenths / 10), text)[0];
  return letter == 'F' ? 4 : static_cast<std::size_t>(letter - 'A');
}

// Whether a percent is graded A: from the least percent that is, found once.
bool isA(std::int32_t percent) {
  static const std::int32_t least = [] {
    std::int32_t p = 100;
    while (p > 0 && gradeBand(std::int64_t{p - 1} * 10) == 0) {
      --p;
    }
    return p;
  }();
  return percent >= least;
}

}  // namespace

void StudentMaker::addGroup(const Group& group, std::size_t index) {
  Student& student = student_;
  spellings_.add(group);
  takeGrowth(group);
  student.tests += group.tests;
  student.groups = {student.groups.empty() ? index : student.groups.first, index + 1};
  week_.days |= group.week.days;
  week_.milliseconds += group.week.milliseconds;
  const std::vector<std::int32_t>& percents = group.recentPercents;
  const auto recent = meanBeforeLatest(percents, 0, std::min(TrendWindow, percents.size()));
  bounds_.push_back({group.bound, recent});
  // The figures of the bound of the latest test; unknown ends count as earliest.
  if (student.groups.size() > 1 && ordered(group.last) < ordered(student.last)) {
    return;
  }
  student.latestBound = group.bound;
  student.last = group.last;
  student.recentTenths = recent;
  const auto before = meanBeforeLatest(percents, TrendWindow, TrendWindow);
  student.trendTenths = before ? std::optional(*recent - *before) : std::nullopt;
  latestPercents_ = percents;
  latestTests_ = group.tests;
}

void SpellingVote::add(const Group& group) {
  if (groups_++ == 0) {
    first_ = group.player;
  }
  if (!mixed_ && group.spellings.empty() && group.player == first_) {
    firstTests_ += group.tests;
    firstLatest_ = groups_ == 1 ? group.latestWhen : std::max(firstLatest_, group.latestWhen);
    return;
  }
  if (!mixed_) {
    mixed_ = true;
    if (firstTests_ != 0) {  // the groups before spelt it alike
      uses_.push_back({first_, firstTests_, firstLatest_});
    }
  }
  if (group.spellings.empty()) {
    countSpelling(uses_, group.player, group.tests, group.latestWhen);
  }
  for (const SpellingUse& use : group.spellings) {
    countSpelling(uses_, use.name, use.tests, use.latest);
  }
}

std::string_view SpellingVote::winner() const {
  return mixed_ ? std::string_view(shownSpelling(uses_).name) : std::string_view(first_);
}

void SpellingVote::clear() {
  groups_ = 0;
  firstTests_ = 0;
  mixed_ = false;
  uses_.clear();
}

// The growth of the bound most recently played with enough tests.
void StudentMaker::takeGrowth(const Group& group) {
  if (group.tests < GrowthMinimum ||
      (student_.growthTenths && ordered(group.last) < ordered(growthLast_))) {
    return;
  }
  // A group's lists hold at most its tests (fewer in one made by hand).
  const std::size_t side = std::min({static_cast<std::size_t>(group.tests / 2),
                                     group.firstPercents.size(), group.recentPercents.size()});
  if (side == 0) {
    return;
  }
  const std::int64_t first = meanOfFirst(group.firstPercents, side);
  const std::int64_t latest = *meanBeforeLatest(group.recentPercents, 0, side);
  student_.growthTenths = latest - first;
  student_.growthBound = group.bound;
  growthLast_ = group.last;
  const Change change = judgeChange(first, latest, side, judging_->rules);
  growthChange_ = change;
}

Student StudentMaker::finish() {
  Student& student = student_;
  student.name = spellings_.winner();
  judge();
  Student made = std::move(student);
  student = Student();
  bounds_.clear();
  spellings_.clear();
  growthLast_ = {};
  growthChange_ = {};
  latestTests_ = 0;
  week_ = {};
  return made;
}

// The figures and flags that need every group: idle days, the week, the
// advice on bounds, and improved or falling.
void StudentMaker::judge() {
  Student& student = student_;
  const AttentionRules& rules = judging_->rules;
  // Never below 0: a test may end after the as-of day (past midnight, or on
  // a clock that runs ahead).
  if (student.last.known) {
    student.idleDays = std::max<std::int64_t>(0, judging_->asOfDay - dayOf(student.last));
  }
  student.weekDays = std::popcount(week_.days);
  student.weekMinutes = static_cast<std::int64_t>((week_.milliseconds + 30'000) / 60'000);
  if (rules.goal) {
    student.metGoal =
        student.weekDays >= rules.goal->days && student.weekMinutes >= rules.goal->minutes;
  }
  adviseBounds();
  Change change = growthChange_;
  student.changeBy = change.direction != 0 ? Student::ChangeBy::growth : Student::ChangeBy::none;
  if (student.trendTenths) {
    const std::int64_t before = *student.recentTenths - *student.trendTenths;
    const Change trend = judgeChange(before, *student.recentTenths, TrendWindow, rules);
    if (trend.direction != 0 && trend.strength > change.strength) {
      change = trend;
      student.changeBy = Student::ChangeBy::trend;
    }
  }
  student.improved = change.direction > 0;
  student.flags = flagsOf(student, rules) | (change.direction < 0 ? Falling : NoFlag);
}

// Ready for the next bound, or back to a lower one (see AttentionRules).
void StudentMaker::adviseBounds() {
  Student& student = student_;
  const AttentionRules& rules = judging_->rules;
  if (latestPercents_.size() >= TrendWindow) {
    const auto latest = latestPercents_.end() - static_cast<std::ptrdiff_t>(TrendWindow);
    if (static_cast<std::size_t>(std::count_if(latest, latestPercents_.end(), isA)) >=
        rules.readyAs) {
      const std::vector<std::int32_t>& bounds = judging_->classBounds;
      const auto above = std::upper_bound(bounds.begin(), bounds.end(), student.latestBound);
      student.readyFor = above != bounds.end() ? *above : 0;
    }
  }
  if (latestTests_ >= rules.tooHardAfter && student.recentTenths &&
      *student.recentTenths < rules.lowBelow) {
    for (const BoundFigures& lower : bounds_) {
      if (lower.bound < student.latestBound && lower.recentTenths &&
          *lower.recentTenths >= rules.wellAt) {
        student.backTo = std::max(student.backTo, lower.bound);
      }
    }
  }
}

Student summarize(std::span<const Group> groups, const Judging& judging) {
  StudentMaker maker(judging);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    maker.addGroup(groups[i], i);
  }
  return maker.finish();
}

Student summarize(std::span<const Group> groups, std::int64_t asOfDay,
                  const AttentionRules& rules) {
  Judging judging{asOfDay, rules, {}};
  for (const Group& group : groups) {
    judging.classBounds.push_back(group.bound);
  }
  std::sort(judging.classBounds.begin(), judging.classBounds.end());
  return summarize(groups, judging);
}

Student absentStudent(std::string name) {
  Student student;
  student.name = std::move(name);
  student.flags = NoTests;
  return student;
}

void ClassTally::add(const Student& student) {
  ++line_.students;
  if (student.idleDays && *student.idleDays >= 0 && *student.idleDays < rules_.activeWithin) {
    ++line_.activeRecently;
  }
  line_.improved += student.improved ? 1 : 0;
  line_.metGoal += student.metGoal.value_or(false) ? 1 : 0;
  if (rules_.goal) {
    std::vector<std::string>& names =
        student.metGoal.value_or(false) ? line_.metGoalNames : line_.missedGoalNames;
    if (names.size() < GoalNames) {
      names.push_back(student.name);
    }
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

// Whether a student starts at `index` of `groups`.
bool startsStudent(const GroupView& groups, std::size_t index) {
  return index == 0 || groups.keyAt(index) != groups.keyAt(index - 1);
}

// The students whose groups are [first, last) of `groups`, where a student
// starts at `first` and one ends at `last`, handed to `take` in turn.
template <typename Take>
void makeStudents(const GroupView& groups, const Judging& judging, std::size_t first,
                  std::size_t last, Take&& take) {
  StudentMaker maker(judging);
  Group room;
  for (std::size_t index = first; index < last; ++index) {
    if (index > first && startsStudent(groups, index)) {
      take(maker.finish());
    }
    maker.addGroup(groups.at(index, room), index);
  }
  if (last > first) {
    take(maker.finish());
  }
}

std::size_t studentCount(const GroupView& groups) {
  if (const Model* model = groups.model(); model != nullptr) {
    return model->playerCount();
  }
  std::size_t count = 0;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    count += startsStudent(groups, index) ? 1 : 0;
  }
  return count;
}

// Enough groups that a range's start costs nothing.
constexpr std::size_t LeastGroupsInARange = 512;

// The class's students in the order of names of `groups`, made in ranges
// cut at students on the request's threads, each straight into its place:
// the students of each range are counted first, so that the class's vector
// is made once (grown by doubling, it touched twice the fresh pages, and on
// the class benchmark its page faults cost more than the figures).
// Made so on 15 threads, the class benchmark's 20,000 students took 3.8 ms
// (studentsOf and arrangeClass, least of runs) where one thread took 12.8.
Students studentsOf(const GroupView& groups, const ClassRequest& request) {
  const Judging judging{request.asOfDay, request.rules, groups.bounds()};
  const std::vector<std::size_t> cuts =
      studentCuts(groups, partsFor(groups.size(), request.threads, LeastGroupsInARange));
  const std::size_t ranges = cuts.empty() ? 0 : cuts.size() - 1;
  if (ranges <= 1) {  // made in place, with no room made first
    Students students;
    students.reserve(studentCount(groups));
    makeStudents(groups, judging, 0, groups.size(),
                 [&students](Student&& student) { students.push_back(std::move(student)); });
    return students;
  }
  std::vector<std::size_t> before(ranges + 1);  // students before each range
  forEachPart(ranges, request.threads, [&](std::size_t r) {
    for (std::size_t index = cuts[r]; index < cuts[r + 1]; ++index) {
      before[r + 1] += startsStudent(groups, index) ? 1 : 0;
    }
  });
  std::partial_sum(before.begin(), before.end(), before.begin());
  Students students(before.back());
  forEachPart(ranges, request.threads, [&](std::size_t r) {
    std::size_t next = before[r];
    makeStudents(groups, judging, cuts[r], cuts[r + 1],
                 [&](Student&& student) { students[next++] = std::move(student); });
  });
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
// is taken once, as its first spelling there, and a student found is shown
// by it. Names are matched through a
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
      report.students.back().name = name;  // the class's own spelling
    }
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!listed[i]) {
      report.offRoster.push_back(std::move(found[i]));
    }
  }
}

// Gives each roster name without tests the names off the roster spelt
// close to it: most often one pupil, spelt two ways.
void offerCloseNames(ClassReport& report) {
  std::vector<std::string> absent;
  std::vector<Student*> absentStudents;
  for (Student& student : report.students) {
    if ((student.flags & NoTests) != 0) {
      absent.push_back(student.name);
      absentStudents.push_back(&student);
    }
  }
  if (absent.empty() || report.offRoster.empty()) {
    return;
  }
  std::vector<std::string> unmatched(report.offRoster.size());
  std::transform(report.offRoster.begin(), report.offRoster.end(), unmatched.begin(),
                 [](const Student& student) { return student.name; });
  const std::vector<std::vector<std::size_t>> close = closeNames(absent, unmatched, MostHints);
  for (std::size_t i = 0; i < close.size(); ++i) {
    for (std::size_t k = 0; k < std::min(close[i].size(), MostHints); ++k) {
      absentStudents[i]->didYouMean.push_back(unmatched[close[i][k]]);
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
    case Key::growth:
      return compareKnown(a.growthTenths, b.growthTenths);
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

const Group& GroupView::at(std::size_t index, Group& room) const {
  if (model_ == nullptr) {
    return groups_[index];
  }
  model_->fillGroup(index, room);
  return room;
}

std::vector<std::int32_t> GroupView::bounds() const {
  if (model_ != nullptr) {
    return model_->bounds();
  }
  std::vector<std::int32_t> bounds;
  for (std::size_t index = 0; index < size(); ++index) {
    bounds.push_back(groups_[index].bound);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  return bounds;
}

void forEachStudent(const GroupView& groups, std::int64_t asOfDay, const AttentionRules& rules,
                    const std::function<void(Student&&)>& take) {
  const Judging judging{asOfDay, rules, groups.bounds()};
  makeStudents(groups, judging, 0, groups.size(), take);
}

std::vector<Student> studentsIn(const GroupView& groups, const Judging& judging, std::size_t first,
                                std::size_t last) {
  std::vector<Student> students;
  makeStudents(groups, judging, first, last,
               [&students](Student&& student) { students.push_back(std::move(student)); });
  return students;
}

std::vector<std::size_t> studentCuts(const GroupView& groups, std::size_t parts) {
  std::vector<std::size_t> cuts;
  const std::size_t size = groups.size();
  for (std::size_t part = 0; part < parts && size > 0; ++part) {
    std::size_t cut = size * part / parts;
    while (cut < size && !startsStudent(groups, cut)) {
      ++cut;
    }
    if (cut < size && (cuts.empty() || cut > cuts.back())) {
      cuts.push_back(cut);
    }
  }
  if (!cuts.empty()) {
    cuts.push_back(size);
  }
  return cuts;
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

std::vector<std::string> playerNames(const GroupView& groups, const ClassRequest& request) {
  if (!request.roster) {
    // The names as made, each student let go at once: no class is kept.
    std::vector<std::string> names;
    forEachStudent(groups, request.asOfDay, request.rules,
                   [&names](Student&& student) { names.push_back(std::move(student.name)); });
    return names;
  }
  ClassRequest naming = request;
  naming.attentionOnly = false;  // every player is named, flagged or not
  ClassReport report = buildClass(groups, naming);
  std::vector<std::pair<std::size_t, std::string>> byFirstGroup;
  for (Students* students : {&report.students, &report.offRoster}) {
    for (Student& student : *students) {
      if (!student.groups.empty()) {
        byFirstGroup.emplace_back(student.groups.first, std::move(student.name));
      }
    }
  }
  std::sort(byFirstGroup.begin(), byFirstGroup.end());
  std::vector<std::string> names(byFirstGroup.size());
  std::transform(byFirstGroup.begin(), byFirstGroup.end(), names.begin(),
                 [](auto& entry) { return std::move(entry.second); });
  return names;
}

std::string playerName(std::span<const Group> groups, const ClassRequest& request,
                       std::string_view typed) {
  std::vector<std::string> names = playerNames(GroupView(groups), request);
  return names.empty() ? std::string(typed) : std::move(names.front());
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
  report.threads = request.threads;
  if (request.roster && request.matchRoster) {
    request.matchRoster(report.students);
  }
  if (request.roster) {
    applyRoster(report, *request.roster, request.foldNames);
    offerCloseNames(report);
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

RosterMatch takePupilNames(const Roster& roster, Students& found, std::vector<std::string>& names) {
  names.resize(found.size());
  std::transform(found.begin(), found.end(), names.begin(),
                 [](const Student& student) { return student.name; });
  RosterMatch match = matchDrillNames(roster, names);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (match.pupilOf[i]) {
      found[i].name = roster.pupils[*match.pupilOf[i]].name;
    }
  }
  return match;
}

}  // namespace history
