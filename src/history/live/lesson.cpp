#include "history/live/lesson.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "history/base/figures.h"
#include "history/base/name_hints.h"
#include "history/base/names.h"
#include "history/base/timestamp.h"
#include "history/class/students.h"

namespace history {
namespace {

// The median of `values`, the lower middle one of an even count; 0 of none.
std::int64_t medianOf(std::vector<std::int64_t> values) {
  if (values.empty()) {
    return 0;
  }
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The gaps between the ends of `tests` (in order), appended to `gaps`.
void appendGaps(std::vector<std::int64_t>& gaps, const std::vector<FinishedTest>& tests) {
  for (std::size_t i = 1; i < tests.size(); ++i) {
    gaps.push_back(tests[i].end - tests[i - 1].end);
  }
}

std::int64_t medianGap(const std::vector<FinishedTest>& tests) {
  std::vector<std::int64_t> gaps;
  appendGaps(gaps, tests);
  return medianOf(std::move(gaps));
}

bool endsBefore(const FinishedTest& a, const FinishedTest& b) { return a.end < b.end; }

}  // namespace

FinishedTest finishedOf(const TestRecord& test) {
  return {test.player,   secondsOf(test.end), test.bound, test.right,
          test.problems, test.percent,        test.grade, test.score};
}

void Lesson::Student::add(FinishedTest test) {
  if (inOrder_ == tests_.size() && (tests_.empty() || !endsBefore(test, tests_.back()))) {
    ++inOrder_;
  }
  tests_.push_back(std::move(test));
}

const std::vector<FinishedTest>& Lesson::Student::ordered() const {
  if (inOrder_ < tests_.size()) {
    // Stable both: of tests that end alike, the one that came first stays first.
    const auto late = tests_.begin() + static_cast<std::ptrdiff_t>(inOrder_);
    std::stable_sort(late, tests_.end(), endsBefore);
    std::inplace_merge(tests_.begin(), late, tests_.end(), endsBefore);
    inOrder_ = tests_.size();
  }
  return tests_;
}

Lesson::Lesson(const std::vector<std::string>& roster, bool foldNames, LessonRules rules)
    : fold_(foldNames), rules_(rules) {
  for (const std::string& name : roster) {
    roster_.try_emplace(nameKey(name, fold_), name);
  }
}

void Lesson::add(const TestRecord& test) {
  if (!test.end.known) {
    return;
  }
  auto [place, added] = students_.try_emplace(nameKey(test.player, fold_));
  Student& student = place->second;
  FinishedTest finished = finishedOf(test);
  if (added) {
    const auto onRoster = roster_.find(place->first);
    student.name = onRoster != roster_.end() ? onRoster->second : test.player;
    student.firstLength =
        test.start.known ? std::max<std::int64_t>(0, finished.end - secondsOf(test.start)) : 0;
  }
  finished.name = student.name;
  student.add(std::move(finished));
  ++tests_;
}

std::optional<Need> Lesson::needOf(const Student& student, std::int64_t now,
                                   std::int64_t classGap) const {
  const auto& ended = student.ordered();
  const std::size_t count = ended.size();
  if (count >= 2 && ended[count - 1].percent < rules_.lowBelow &&
      ended[count - 2].percent < rules_.lowBelow) {
    Need need{student.name, NeedKind::lowTwice};
    need.lastPercents = {ended[count - 2].percent, ended[count - 1].percent};
    return need;
  }
  // One test alone gives no pace of the student's own: the class's stands in.
  const std::int64_t usual = count >= 2 ? medianGap(ended) : classGap;
  const std::int64_t quiet = now - ended.back().end;
  if (quiet >= std::max(rules_.quietTimes * usual, rules_.quietAtLeast)) {
    Need need{student.name, count >= 2 ? NeedKind::quiet : NeedKind::quietAfterOne};
    need.quietFor = quiet;
    need.usualGap = usual;
    return need;
  }
  return std::nullopt;
}

// How long a test takes the class: the median gap between the ends of a
// student's tests, over all students; while nobody has two tests, the
// median time a test took.
std::int64_t Lesson::classGap() const {
  std::vector<std::int64_t> gaps;
  for (const auto& [key, student] : students_) {
    appendGaps(gaps, student.ordered());
  }
  if (gaps.empty()) {
    for (const auto& [key, student] : students_) {
      gaps.push_back(student.firstLength);
    }
  }
  return medianOf(std::move(gaps));
}

// Those on the roster without a test, each with the names off the roster
// spelt close to theirs, as the report offers them.
void Lesson::addNotStarted(LessonView& view) const {
  std::vector<std::string> absent;
  for (const auto& [key, name] : roster_) {
    if (!students_.contains(key)) {
      absent.push_back(name);
    }
  }
  std::vector<std::string> unmatched;
  for (const auto& [key, student] : students_) {
    if (!roster_.contains(key)) {
      unmatched.push_back(student.name);
    }
  }
  const std::vector<std::vector<std::size_t>> close =
      unmatched.empty() ? std::vector<std::vector<std::size_t>>(absent.size())
                        : closeNames(absent, unmatched);
  for (std::size_t i = 0; i < absent.size(); ++i) {
    Need need{absent[i], NeedKind::notStarted};
    for (std::size_t k = 0; k < std::min(close[i].size(), MostHints); ++k) {
      need.didYouMean.push_back(unmatched[close[i][k]]);
    }
    view.needs.push_back(std::move(need));
  }
  view.rosterSize = roster_.size();
  view.notStarted = absent.size();
}

std::vector<FinishedTest> Lesson::latest() const {
  std::vector<FinishedTest> all;
  for (const auto& [key, student] : students_) {
    const auto& ended = student.ordered();
    const std::size_t from = ended.size() - std::min(ended.size(), rules_.latestShown);
    all.insert(all.end(), ended.begin() + static_cast<std::ptrdiff_t>(from), ended.end());
  }
  const std::size_t shown = std::min(all.size(), rules_.latestShown);
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown), all.end(),
                    [](const FinishedTest& a, const FinishedTest& b) {
                      return a.end != b.end ? a.end > b.end : a.name < b.name;
                    });
  all.resize(shown);
  return all;
}

LessonView Lesson::viewAt(std::int64_t now) const {
  LessonView view;
  view.now = now;
  view.atWorkWithin = rules_.atWorkWithin;
  view.tests = tests_;
  const std::int64_t gap = classGap();
  for (const auto& [key, student] : students_) {
    const auto& ended = student.ordered();
    const FinishedTest& last = ended.back();
    const std::int64_t percents = std::accumulate(
        ended.begin(), ended.end(), std::int64_t{0},
        [](std::int64_t total, const FinishedTest& test) { return total + test.percent; });
    view.students.push_back({student.name, last.bound, ended.size(), last.percent,
                             meanTenths(percents, static_cast<std::int64_t>(ended.size())),
                             last.end});
    if (now - last.end <= rules_.atWorkWithin && last.end <= now + rules_.atWorkWithin) {
      ++view.atWork;
    }
    if (auto need = needOf(student, now, gap)) {
      view.needs.push_back(std::move(*need));
    }
  }
  if (!roster_.empty()) {
    addNotStarted(view);
  }
  std::stable_sort(view.needs.begin(), view.needs.end(),
                   [](const Need& a, const Need& b) { return a.kind < b.kind; });
  view.latest = latest();
  return view;
}

}  // namespace history
