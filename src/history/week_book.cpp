/*
 * Sums tests into one tally per student, week and bound, and draws a week's figure from one
 * student's tallies. add() finds the student by nameKey(), as talliesOf() does, so both meet at
 * the same entry; weekFigure() then picks the week's most used bound.
 */
#include "history/week_book.h"

#include <algorithm>
#include <bit>

#include "history/figures.h"
#include "history/model.h"

namespace history {

std::int64_t mondayOf(std::int64_t day) {
  // 1970-01-01 was a Thursday: day 0 is the week's day 3.
  constexpr std::int64_t Week = 7;
  // The second remainder keeps days before 1970 right: day -4 gives -1, then 6, a Sunday, whose
  // Monday is day -10.
  const std::int64_t weekday = ((day + 3) % Week + Week) % Week;
  return day - weekday;
}

std::optional<WeekFigure> weekFigure(const std::vector<WeekBoundTally>& tallies,
                                     std::int64_t monday) {
  const WeekBoundTally* most = nullptr;
  unsigned days = 0;
  for (const WeekBoundTally& tally : tallies) {
    if (tally.monday != monday) {
      continue;
    }
    // Joined over all bounds, so a day with tests at two bounds counts once.
    days |= tally.days;
    if (most == nullptr || tally.tests > most->tests ||
        (tally.tests == most->tests && tally.bound > most->bound)) {
      most = &tally;
    }
  }
  if (most == nullptr) {
    return std::nullopt;
  }
  return WeekFigure{most->bound, meanTenths(most->percentTotal, most->tests), std::popcount(days)};
}

void WeekBook::add(const TestRecord& test) {
  if (!test.start.known) {
    return;
  }
  const std::int64_t day = dayOf(test.start);
  const std::int64_t monday = mondayOf(day);
  weeks_.insert(monday);
  auto found = students_.find(nameKey(test.player, foldNames_));
  if (found == students_.end()) {
    found = students_.try_emplace(nameKey(test.player, foldNames_)).first;
  }
  std::vector<WeekBoundTally>& tallies = found->second;
  // A student's tests come mostly in order: their week is near the end.
  auto tally = std::find_if(tallies.rbegin(), tallies.rend(), [&](const WeekBoundTally& t) {
    return t.monday == monday && t.bound == test.bound;
  });
  if (tally == tallies.rend()) {
    tallies.push_back({monday, test.bound});
    // push_back() may move the elements, so the iterator is taken anew; the new tally is last.
    tally = tallies.rbegin();
  }
  ++tally->tests;
  tally->percentTotal += test.percent;
  // The shift is 0 to 6, as `monday` starts the week of `day`.
  tally->days |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(day - monday));
}

const std::vector<WeekBoundTally>& WeekBook::talliesOf(std::string_view name) const {
  static const std::vector<WeekBoundTally> none;
  const auto found = students_.find(nameKey(name, foldNames_));
  return found == students_.end() ? none : found->second;
}

}  // namespace history
