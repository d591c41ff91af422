/*
 * Keeps the finished tests of a lesson and turns them into the view shown at a given moment. Each
 * test taken is filed twice: as a whole record, from which the class report is rebuilt, and as a
 * short entry under its student's name key, from which gaps, quiet times and the latest tests are
 * read. Both the report and the sorting of entries wait until a look needs them, so const methods
 * may refill mutable caches. A view joins the two sides by name key, so both must fold names and
 * resolve drill names alike.
 */
#include "history/live/lesson.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "drill/grading.h"
#include "history/base/figures.h"
#include "history/base/name_hints.h"
#include "history/base/names.h"
#include "history/base/timestamp.h"
#include "history/class/students.h"
#include "history/model/model.h"

namespace history {
namespace {

// The median of `values`, the lower middle one of an even count; 0 of none.
std::int64_t medianOf(std::vector<std::int64_t> values) {
  if (values.empty()) {
    return 0;
  }
  // With 5 values this is index 2, with 4 it is index 1. nth_element reorders the vector, which is
  // harmless because the parameter is the function's own copy.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The gaps between the ends of `tests` (in order), appended to `gaps`.
void appendGaps(std::vector<std::int64_t>& gaps, const std::vector<FinishedTest>& tests) {
  // Starting at 1 means that no test, or one alone, adds no gap.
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

// The tests in a model as a report reads them: ordered by their starts, a
// test of unknown start at the one before it.
Model modelOf(const std::vector<TestRecord>& tests, bool fold) {
  Model model(KeepTests::no, fold);
  // Tests of unknown start that come before any known one keep this minimum. Later ones inherit:
  // starts of 100, unknown, 90 give 100, 100, 90 with sequences 0, 1, 2.
  TestOrder order{std::numeric_limits<std::int64_t>::min(), 0};
  for (const TestRecord& test : tests) {
    order.when = test.start.known ? secondsOf(test.start) : order.when;
    model.add(test, order);
    ++order.sequence;
  }
  model.sortGroups();
  return model;
}

}  // namespace

FinishedTest finishedOf(const TestRecord& test) {
  // Only a local buffer for the letter: the result holds its grade in a string of its own.
  drill::GradeText grade{};
  return {test.player,
          secondsOf(test.end),
          test.bound,
          test.right,
          test.problems,
          test.percent,
          drill::gradeLetter(test.percent, grade),
          test.score};
}

void Lesson::EndedTests::add(FinishedTest test) {
  // The ordered prefix grows only while nothing waits behind it. Ends of 10, 20, 15, 30 leave
  // inOrder_ at 2: 30 is later than 20, but it stands after the waiting 15.
  if (inOrder_ == tests_.size() && (tests_.empty() || !endsBefore(test, tests_.back()))) {
    ++inOrder_;
  }
  tests_.push_back(std::move(test));
}

const std::vector<FinishedTest>& Lesson::EndedTests::ordered() const {
  // Only the tail is sorted, then merged into the prefix: 10, 20 and 15, 30 become 10, 15, 20, 30.
  // With no late test the call costs nothing.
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
    : fold_(foldNames), rules_(rules), rosterNames_(roster) {
  for (const std::string& name : roster) {
    // Of roster names with the same key the first stays, so roster_ can be smaller than
    // rosterNames_.
    roster_.try_emplace(nameKey(name, fold_), name);
  }
}

Lesson Lesson::ofClass(const Roster& roster, bool foldNames, LessonRules rules) {
  Lesson lesson(rosterNames(roster), foldNames, rules);
  if (roster.form != Roster::Form::names) {
    // Held by pointer because the aliases refer to the roster beside them: moving the lesson, or
    // sharing the class with a new one, leaves that roster in place.
    lesson.class_ = std::make_shared<const Class>(roster);
  }
  return lesson;
}

Lesson Lesson::anew() const {
  Lesson lesson(rosterNames_, fold_, rules_);
  lesson.class_ = class_;
  return lesson;
}

// The name a player's tests are grouped under: a drill name's pupil's.
std::string_view Lesson::groupedAs(std::string_view player) const {
  // The result points either into class_ or into the caller's `player`, so it must not outlive
  // them.
  const std::string* pupil = class_ ? class_->aliases.pupilNameOf(player) : nullptr;
  return pupil != nullptr ? std::string_view(*pupil) : player;
}

void Lesson::add(const TestRecord& read) {
  // Returning before anything is stored keeps a rule others lean on: each entry of students_ holds
  // at least one test, so ended.back() is valid.
  if (!read.end.known) {
    return;
  }
  TestRecord test = read;
  test.player = groupedAs(read.player);
  auto [place, added] = students_.try_emplace(nameKey(test.player, fold_));
  EndedTests& student = place->second;
  FinishedTest finished = finishedOf(test);
  if (added) {
    // Taken from the first test to arrive, not the earliest to end. An unknown start, or one after
    // the end, counts as 0.
    student.firstLength =
        test.start.known ? std::max<std::int64_t>(0, finished.end - secondsOf(test.start)) : 0;
  }
  student.add(std::move(finished));
  records_.push_back(std::move(test));
  judgedAll_ = false;
  ++tests_;
}

// The report's students, made as --json makes them of the same tests: a
// lesson is small, and an idle check makes none.
const std::map<std::string, history::Student>& Lesson::judged() const {
  if (judgedAll_) {
    return judged_;
  }
  ClassRequest request;
  if (!rosterNames_.empty()) {
    request.roster = rosterNames_;
  }
  if (!rosterNames_.empty() && class_) {
    request.matchRoster = [this](Students& found) {
      std::vector<std::string> names;  // the reports say how they matched; the view does not
      takePupilNames(class_->roster, found, names);
    };
  }
  request.foldNames = fold_;
  // Must live until both loops below are done, as they look up the group keys in it.
  const Model model = modelOf(records_, fold_);
  ClassReport report = buildClass(model, request);
  judged_.clear();
  absent_.clear();
  offRoster_.clear();
  for (history::Student& student : report.students) {
    // A student without groups has no key to be filed under, only a roster name. The others are
    // filed by the key of their first group.
    if (student.groups.empty()) {
      absent_.push_back(student.name);
    } else {
      judged_.insert_or_assign(std::string(model.keyAt(student.groups.first)), std::move(student));
    }
  }
  for (history::Student& student : report.offRoster) {
    std::string key(model.keyAt(student.groups.first));
    // Copied into the set first, since the next line moves the key away.
    offRoster_.insert(key);
    judged_.insert_or_assign(std::move(key), std::move(student));
  }
  std::sort(absent_.begin(), absent_.end(), [this](const std::string& a, const std::string& b) {
    return nameKey(a, fold_) < nameKey(b, fold_);
  });
  judgedAll_ = true;
  return judged_;
}

// at() throws for an unknown key, so callers pass keys of students_. The reference holds until the
// report is rebuilt after another add.
const std::string& Lesson::shownName(const std::string& key) const { return judged().at(key).name; }

std::string Lesson::shownNameOf(std::string_view player) const {
  const auto found = judged().find(nameKey(groupedAs(player), fold_));
  return found != judged_.end() ? found->second.name : std::string(player);
}

std::optional<Need> Lesson::needOf(const std::string& key, const EndedTests& student,
                                   std::int64_t now, std::int64_t classGap) const {
  const auto& ended = student.ordered();
  const std::size_t count = ended.size();
  // Low results are tested first, so a student who is also quiet is listed once, as lowTwice. With
  // the default limit, 59 and 59 qualify, 59 and 60 do not. The count check guards the index count
  // - 2.
  if (count >= 2 && ended[count - 1].percent < rules_.lowBelow &&
      ended[count - 2].percent < rules_.lowBelow) {
    Need need{shownName(key), NeedKind::lowTwice};
    need.lastPercents = {ended[count - 2].percent, ended[count - 1].percent};
    return need;
  }
  // One test alone gives no pace of the student's own: the class's stands in.
  const std::int64_t usual = count >= 2 ? medianGap(ended) : classGap;
  const std::int64_t quiet = now - ended.back().end;
  // With the default rules a usual gap of 300 seconds asks for 900 of quiet; one of 120 would give
  // 360, so the floor of 600 applies.
  if (quiet >= std::max(rules_.quietTimes * usual, rules_.quietAtLeast)) {
    Need need{shownName(key), count >= 2 ? NeedKind::quiet : NeedKind::quietAfterOne};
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
    // Gaps of all students go into one pool: ends of 0, 100, 300 and of 0, 50 give 100, 200, 50,
    // whose median is 100.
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
  static_cast<void>(judged());  // fills absent_ and offRoster_
  const std::vector<std::string>& absent = absent_;
  std::vector<std::string> unmatched;
  for (const auto& [key, student] : students_) {
    if (offRoster_.contains(key)) {
      unmatched.push_back(shownName(key));
    }
  }
  // close[i] belongs to absent[i] and holds indexes into `unmatched`. Without unmatched names it
  // still needs one empty list per absent student, for the loop below reads close[i] regardless.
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
    // No student can fill more than latestShown places of the final list, so older tests are left
    // out early: with 14 tests and a limit of 10, copying starts at index 4.
    const std::size_t from = ended.size() - std::min(ended.size(), rules_.latestShown);
    for (auto test = ended.begin() + static_cast<std::ptrdiff_t>(from); test != ended.end();
         ++test) {
      all.push_back(*test);
      // Set before the sort, which settles equal ends by the shown name.
      all.back().name = shownName(key);
    }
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
  const std::map<std::string, history::Student>& reported = judged();
  const std::int64_t gap = classGap();
  for (const auto& [key, student] : students_) {
    const auto& ended = student.ordered();
    const FinishedTest& last = ended.back();
    const std::int64_t percents = std::accumulate(
        ended.begin(), ended.end(), std::int64_t{0},
        [](std::int64_t total, const FinishedTest& test) { return total + test.percent; });
    const history::Student& judgedStudent = reported.at(key);
    view.students.push_back({judgedStudent.name, last.bound, ended.size(), last.percent,
                             meanTenths(percents, static_cast<std::int64_t>(ended.size())),
                             last.end, judgedStudent.recentTenths, judgedStudent.flags});
    // The window is open on both sides: a test that ends slightly ahead of `now` still counts, but
    // one further ahead than atWorkWithin does not.
    if (now - last.end <= rules_.atWorkWithin && last.end <= now + rules_.atWorkWithin) {
      ++view.atWork;
    }
    if (auto need = needOf(key, student, now, gap)) {
      view.needs.push_back(std::move(*need));
    }
  }
  if (!roster_.empty()) {
    addNotStarted(view);
  }
  // Sorts by the order of the NeedKind values. Being stable, it leaves students of one kind in
  // name key order, as they were added.
  std::stable_sort(view.needs.begin(), view.needs.end(),
                   [](const Need& a, const Need& b) { return a.kind < b.kind; });
  view.latest = latest();
  return view;
}

}  // namespace history
