/*
 * Keeps the tests of one lesson by student and works out, for a given moment, what a teacher
 * should see. Tests come in through add, which files each under its student's name key in the
 * order of their ends. viewAt then reads that state without changing it, so it can be asked again
 * and again with a later time. It gathers figures, needs and absences in one pass over the
 * students and one over the roster.
 */
#include "history/lesson.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "history/figures.h"
#include "history/model.h"
#include "history/timestamp.h"

namespace history {
namespace {

// The median of the gaps between the ends of `tests` (in order), the lower
// middle one of an even count.
std::int64_t medianGap(const std::vector<FinishedTest>& tests) {
  // Needs at least two tests: with fewer there is no gap to take a median of, and needOf checks
  // for that first. Gaps of 100, 300, 100 and 400 give index (4 - 1) / 2 = 1 of the sorted values,
  // thus 100.
  std::vector<std::int64_t> gaps;
  for (std::size_t i = 1; i < tests.size(); ++i) {
    gaps.push_back(tests[i].end - tests[i - 1].end);
  }
  const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>((gaps.size() - 1) / 2);
  std::nth_element(gaps.begin(), middle, gaps.end());
  return *middle;
}

}  // namespace

FinishedTest finishedOf(const TestRecord& test) {
  // The values are matched by position, so their order must follow the fields of FinishedTest.
  return {test.player,   secondsOf(test.end), test.bound, test.right,
          test.problems, test.percent,        test.grade, test.score};
}

Lesson::Lesson(const std::vector<std::string>& roster, bool foldNames, LessonRules rules)
    : fold_(foldNames), rules_(rules) {
  for (const std::string& name : roster) {
    // When two roster names give the same key, the first one's spelling stays.
    roster_.try_emplace(nameKey(name, fold_), name);
  }
}

void Lesson::add(const TestRecord& test) {
  if (!test.end.known) {
    return;
  }
  auto [place, added] = students_.try_emplace(nameKey(test.player, fold_));
  Student& student = place->second;
  if (added) {
    const auto onRoster = roster_.find(place->first);
    // The roster's spelling wins; without one, the spelling of the first test added is used for
    // all the student's tests.
    student.name = onRoster != roster_.end() ? onRoster->second : test.player;
  }
  FinishedTest finished = finishedOf(test);
  finished.name = student.name;
  // Files are read one after another: keep each student's tests in the
  // order of their ends.
  const auto at =
      std::upper_bound(student.tests.begin(), student.tests.end(), finished.end,
                       [](std::int64_t end, const FinishedTest& other) { return end < other.end; });
  // A test with the same end as another goes after it. Each entry in students_ gets its first test
  // here, which viewAt relies on when it takes the last test and divides by their number.
  student.tests.insert(at, std::move(finished));
  ++tests_;
}

// Gives at most one need per student: two low tests hide a quiet spell.
std::optional<Need> Lesson::needOf(const Student& student, std::int64_t now) const {
  const auto& ended = student.tests;
  const std::size_t count = ended.size();
  if (count >= 2 && ended[count - 1].percent < rules_.lowBelow &&
      ended[count - 2].percent < rules_.lowBelow) {
    Need need{student.name, NeedKind::lowTwice};
    need.lastPercents = {ended[count - 2].percent, ended[count - 1].percent};
    return need;
  }
  if (count >= 2) {
    const std::int64_t usual = medianGap(ended);
    const std::int64_t quiet = now - ended.back().end;
    // With a usual gap of 120 seconds, 3 * 120 = 360 is below quietAtLeast, so the default rules
    // wait 600; with a gap of 300 they wait 900.
    if (quiet >= std::max(rules_.quietTimes * usual, rules_.quietAtLeast)) {
      Need need{student.name, NeedKind::quiet};
      need.quietFor = quiet;
      need.usualGap = usual;
      return need;
    }
  }
  return std::nullopt;
}

std::vector<FinishedTest> Lesson::latest() const {
  std::vector<FinishedTest> all;
  for (const auto& [key, student] : students_) {
    // No student can have more than latestShown tests in the final list, so older ones need not be
    // sorted.
    const std::size_t from =
        student.tests.size() - std::min(student.tests.size(), rules_.latestShown);
    all.insert(all.end(), student.tests.begin() + static_cast<std::ptrdiff_t>(from),
               student.tests.end());
  }
  const std::size_t shown = std::min(all.size(), rules_.latestShown);
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown), all.end(),
                    [](const FinishedTest& a, const FinishedTest& b) {
                      // Tests that ended in the same second are ordered by name, which keeps the
                      // list steady from one view to the next.
                      return a.end != b.end ? a.end > b.end : a.name < b.name;
                    });
  all.resize(shown);
  return all;
}

LessonView Lesson::viewAt(std::int64_t now) const {
  LessonView view;
  view.now = now;
  view.tests = tests_;
  for (const auto& [key, student] : students_) {
    const FinishedTest& last = student.tests.back();
    const std::int64_t percents = std::accumulate(
        student.tests.begin(), student.tests.end(), std::int64_t{0},
        [](std::int64_t total, const FinishedTest& test) { return total + test.percent; });
    view.students.push_back({student.name, last.bound, student.tests.size(), last.percent,
                             meanTenths(percents, static_cast<std::int64_t>(student.tests.size())),
                             last.end});
    // Ends later than `now` count too, within the same margin: with 900 seconds, anything from now
    // - 900 to now + 900. An end further ahead does not make a student at work.
    if (now - last.end <= rules_.atWorkWithin && last.end <= now + rules_.atWorkWithin) {
      ++view.atWork;
    }
    if (auto need = needOf(student, now)) {
      view.needs.push_back(std::move(*need));
    }
  }
  // Without a roster notStarted stays unset, which differs from 0, where all have started.
  if (!roster_.empty()) {
    view.rosterSize = roster_.size();
    std::size_t absent = 0;
    for (const auto& [key, name] : roster_) {
      if (!students_.contains(key)) {
        ++absent;
        view.needs.push_back({name, NeedKind::notStarted});
      }
    }
    view.notStarted = absent;
  }
  // The order of NeedKind's values is the order shown. The sort is stable, so within a kind the
  // needs stay in the order of the name keys, as the maps gave them.
  std::stable_sort(view.needs.begin(), view.needs.end(),
                   [](const Need& a, const Need& b) { return a.kind < b.kind; });
  view.latest = latest();
  return view;
}

}  // namespace history
