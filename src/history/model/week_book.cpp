/*
 * Tallies each student's tests by week and bound, and boils a week down to one figure. Adding a
 * test finds its student by name key, then grows the tally of that Monday and bound; the figures
 * are worked out from those tallies on request, so nothing derived is stored. Adding and looking
 * up must fold names alike, or a student would not be found again.
 */
#include "history/model/week_book.h"

#include <algorithm>
#include <bit>
#include <span>

#include "history/base/figures.h"
#include "history/base/names.h"
#include "history/model/model.h"

namespace history {

std::int64_t mondayOf(std::int64_t day) {
  // 1970-01-01 was a Thursday: day 0 is the week's day 3.
  constexpr std::int64_t Week = 7;
  // The remainder of a negative number is negative in C++, so 7 is added and the remainder taken
  // again: day -4, a Sunday, gives -1, then 6, and so Monday -10.
  const std::int64_t weekday = ((day + 3) % Week + Week) % Week;
  return day - weekday;
}

namespace {

// The figure of one week's tallies (at least one), each of another bound.
WeekFigure figureOf(std::span<const WeekBoundTally> week) {
  const WeekBoundTally* most = &week.front();
  unsigned days = 0;
  for (const WeekBoundTally& tally : week) {
    days |= tally.days;
    // Equal counts go to the higher bound, so the result does not hang on the order of the
    // tallies, which the sort by Monday leaves open within a week.
    if (tally.tests > most->tests || (tally.tests == most->tests && tally.bound > most->bound)) {
      most = &tally;
    }
  }
  // The mean is of the chosen bound's tests alone, but the days are of all bounds: masks 0b011 and
  // 0b110 join to three days, not four.
  return {most->bound, meanTenths(most->percentTotal, most->tests), std::popcount(days)};
}

}  // namespace

std::vector<std::pair<std::int64_t, WeekFigure>> WeekBook::figures(const StudentWeeks& student) {
  std::vector<WeekBoundTally> tallies = student.tallies;
  std::sort(tallies.begin(), tallies.end(),
            [](const WeekBoundTally& a, const WeekBoundTally& b) { return a.monday < b.monday; });
  std::vector<std::pair<std::int64_t, WeekFigure>> byWeek;
  for (auto start = tallies.begin(); start != tallies.end();) {
    // The run holds at least its own first tally, so figureOf never gets an empty span and the
    // loop moves on.
    const auto end = std::find_if(start, tallies.end(), [&](const WeekBoundTally& tally) {
      return tally.monday != start->monday;
    });
    byWeek.emplace_back(start->monday, figureOf(std::span(start, end)));
    start = end;
  }
  return byWeek;
}

std::optional<WeekFigure> WeekBook::figure(const StudentWeeks& student, std::int64_t monday) {
  const auto byWeek = figures(student);
  const auto found = std::find_if(byWeek.begin(), byWeek.end(),
                                  [monday](const auto& week) { return week.first == monday; });
  return found != byWeek.end() ? std::optional(found->second) : std::nullopt;
}

void WeekBook::add(const TestRecord& test, std::int64_t when) {
  std::string key = nameKey(test.player, foldNames_);
  auto found = students_.find(key);
  if (found == students_.end()) {
    found = students_.try_emplace(std::move(key)).first;
  }
  StudentWeeks& student = found->second;
  // Spelt as the model spells a group's player: with folded names, trimmed.
  const std::string_view spelling = foldNames_ ? trimmedName(test.player) : test.player;
  // Counted before the start is checked: a test without a known start still names its student, but
  // enters no week.
  countSpelling(student.spellings, spelling, 1, when, MostSpellings);
  if (!test.start.known) {
    return;
  }
  const std::int64_t day = dayOf(test.start);
  const auto monday = static_cast<std::int32_t>(mondayOf(day));
  weeks_.insert(monday);
  // A student's tests come mostly in order: their week is near the end.
  auto tally = std::find_if(
      student.tallies.rbegin(), student.tallies.rend(),
      [&](const WeekBoundTally& t) { return t.monday == monday && t.bound == test.bound; });
  if (tally == student.tallies.rend()) {
    student.tallies.push_back({monday, test.bound});
    // Taken afresh, as push_back may have moved the tallies and left the old iterator dangling.
    tally = student.tallies.rbegin();
  }
  ++tally->tests;
  tally->percentTotal +=
      static_cast<std::uint32_t>(test.percent);  // reading checks it is not negative
  // The difference is 0 to 6, so a Wednesday sets bit 2.
  tally->days |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(day - monday));
}

const StudentWeeks* WeekBook::studentOf(std::string_view name) const {
  const auto found = students_.find(nameKey(name, foldNames_));
  return found == students_.end() ? nullptr : &found->second;
}

std::vector<std::string> WeekBook::names() const {
  std::vector<std::pair<std::string_view, std::string_view>> byKey;
  byKey.reserve(students_.size());
  for (const auto& [key, student] : students_) {
    byKey.emplace_back(key, shownSpelling(student.spellings).name);
  }
  std::sort(byKey.begin(), byKey.end());
  std::vector<std::string> names(byKey.size());
  std::transform(byKey.begin(), byKey.end(), names.begin(),
                 [](const auto& entry) { return std::string(entry.second); });
  return names;
}

}  // namespace history
