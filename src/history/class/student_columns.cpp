/*
 * Ties a student's figures to the places that show them: a constant table pairs a function that
 * reads one figure from a Student with the headings, keys and places of the forms. A reader gives
 * back a FigureValue, empty where the student has no such figure, and figureText() turns that
 * value into words by the row's kind. Rows whose value is null (flags, hints, bounds, sparkline)
 * have no such reader, so a caller must branch on the kind before calling it. The table's own
 * order serves studentColumns(), while pageColumns() and cardColumns() hand out pointers to the
 * same rows, sorted by place.
 */
#include "history/class/student_columns.h"

#include <algorithm>
#include <array>

#include "history/base/figures.h"
#include "history/base/timestamp.h"
#include "history/class/student_marks.h"

namespace history {
namespace {

// A missing figure stays empty and does not become 0, so figureText() writes "" for it but "0" for
// a real zero.
FigureValue number(std::optional<std::int64_t> value) {
  return value ? FigureValue(*value) : FigureValue();
}

// Readers of plain, non-optional fields ask this first: a student made by absentStudent() holds
// only defaults there, which would otherwise show as real figures. The tests column does without
// it, since 0 tests is true of such a student.
bool played(const Student& s) { return (s.flags & NoTests) == 0; }

// FigureValue has no bool among its types, so the answer travels as 1 or 0, and only
// FigureKind::yesNo turns it back into words.
FigureValue yesNo(bool yes) { return FigureValue(std::int64_t{yes ? 1 : 0}); }

// "3d 45m": days with a test and minutes, in the 7 days to the as-of day.
FigureValue weekText(const Student& s) {
  // Someone on the roster without a test gets no text, while one who has played, but not in these
  // 7 days, gets "0d 0m".
  if (!played(s)) {
    return {};
  }
  return FigureValue(std::to_string(s.weekDays) + "d " + std::to_string(s.weekMinutes) + "m");
}

// Places on the page and the card leave room between them for new figures.
constexpr std::array<StudentColumn, 19> Columns{{
    {.kind = FigureKind::whole,
     .value =
         [](const Student& s) { return played(s) ? FigureValue(s.latestBound) : FigureValue(); },
     .heading = "bound",
     .width = 5,
     .grows = true,
     .jsonKey = "latest_bound"},
    {.kind = FigureKind::whole,
     .value = [](const Student& s) { return FigureValue(static_cast<std::int64_t>(s.tests)); },
     .heading = "tests",
     .width = 5,
     .grows = true,
     .jsonKey = "tests",
     .pagePlace = 50,
     .pageHeading = "Tests",
     .narrowLabel = "Tests",
     .track = "3.5rem",
     .cardPlace = 30,
     .cardLabel = "Tests"},
    {.kind = FigureKind::day,
     .value = [](const Student& s) { return s.last.known ? FigureValue(s.last) : FigureValue(); },
     .heading = "last test",
     .width = 10,
     .jsonKey = "last_day",
     .pagePlace = 60,
     .pageHeading = "Last test",
     .narrowLabel = "Last test",
     .track = "6.5rem",
     .cardPlace = 40,
     .cardLabel = "Last test"},
    {.kind = FigureKind::tenths,
     .value = [](const Student& s) { return number(s.recentTenths); },
     .heading = "recent",
     .width = 6,
     .jsonKey = "recent_percent",
     .pagePlace = 20,
     .pageHeading = "Recent %",
     .narrowLabel = "Recent %",
     .track = "4.5rem",
     .cardPlace = 10,
     .cardLabel = "Recent percent",
     .cardUnit = "%"},
    {.kind = FigureKind::signedTenths,
     .value = [](const Student& s) { return number(s.trendTenths); },
     .jsonKey = "trend",
     .cardPlace = 20,
     .cardLabel = "Trend"},
    {.kind = FigureKind::signedTenths,
     .value = [](const Student& s) { return number(s.growthTenths); },
     .heading = "growth",
     .width = 6,
     .jsonKey = "growth",
     .pagePlace = 35,
     .pageHeading = "Growth",
     .narrowLabel = "Growth",
     .track = "4rem",
     .cardPlace = 25,
     .cardLabel = "Growth",
     .cardUnit = " points"},
    {.kind = FigureKind::whole,
     .value =
         [](const Student& s) {
           // Tests whether growth was worked out, not its size: a growth of 0 tenths still shows
           // its bound, and without growth the bound was never set.
           return s.growthTenths ? FigureValue(std::int64_t{s.growthBound}) : FigureValue();
         },
     .jsonKey = "growth_bound"},
    {.kind = FigureKind::whole,
     .value = [](const Student& s) { return number(s.idleDays); },
     .heading = "idle",
     .width = 4,
     .jsonKey = "idle_days",
     .pagePlace = 40,
     .pageHeading = "Idle days",
     .narrowLabel = "Idle days",
     .track = "4rem"},
    {.kind = FigureKind::words,
     .value = weekText,
     .heading = "week",
     .width = 7,
     .grows = true,
     .whereRoom = true,
     .pagePlace = 45,
     .pageHeading = "This week",
     .narrowLabel = "This week",
     .track = "4.5rem",
     .cardPlace = 35,
     .cardLabel = "This week"},
    {.kind = FigureKind::whole,
     .value = [](const Student& s) { return played(s) ? FigureValue(s.weekDays) : FigureValue(); },
     .jsonKey = "week_days"},
    {.kind = FigureKind::whole,
     .value =
         [](const Student& s) { return played(s) ? FigureValue(s.weekMinutes) : FigureValue(); },
     .jsonKey = "week_minutes"},
    {.kind = FigureKind::yesNo,
     .value = [](const Student& s) { return s.metGoal ? yesNo(*s.metGoal) : FigureValue(); },
     .jsonKey = "met_goal"},
    {.kind = FigureKind::flags,
     .value = nullptr,
     .heading = "attention",
     .width = 18,
     .jsonKey = "flags",
     .pagePlace = 10,
     .pageHeading = "Attention",
     .narrowLabel = "Attention",
     .cellClass = "flags",
     .headingClassed = true,
     .track = "8.5rem",
     .cardPlace = 50,
     .cardLabel = "Attention"},
    {.kind = FigureKind::yesNo,
     .value = [](const Student& s) { return yesNo(s.improved); },
     .jsonKey = "improved"},
    {.kind = FigureKind::words,
     .value =
         [](const Student& s) {
           // adviceWord() gives "" and not null for no advice, so the view can be made before the
           // test. The word is copied because FigureValue holds a std::string.
           const std::string_view word = adviceWord(s);
           return word.empty() ? FigureValue() : FigureValue(std::string(word));
         },
     .jsonKey = "advice"},
    {.kind = FigureKind::whole,
     .value =
         [](const Student& s) {
           // A 0 covers both no advice and advice without a bound to name, so "advice" can be
           // "ready" while "advice_bound" has no value.
           const std::int32_t bound = adviceBound(s);
           return bound != 0 ? FigureValue(std::int64_t{bound}) : FigureValue();
         },
     .jsonKey = "advice_bound"},
    {.kind = FigureKind::hints, .value = nullptr, .jsonKey = "did_you_mean"},
    {.kind = FigureKind::bounds,
     .value = nullptr,
     .jsonKey = "bounds",
     .pagePlace = 70,
     .pageHeading = "Bounds",
     .narrowLabel = "Bounds",
     .cellClass = "bounds",
     .headingClassed = true,
     .track = "minmax(8rem,1fr)"},
    {.kind = FigureKind::sparkline,
     .value = nullptr,
     .pagePlace = 80,
     .pageHeading = "Latest percents",
     .narrowLabel = "Latest",
     .cellClass = "spark",
     .track = "7.5rem"},
}};

// The member pointer picks which form's places are read, so one function serves both page and
// card. The pointers returned lead into Columns, which lasts as long as the program.
std::vector<const StudentColumn*> byPlace(int StudentColumn::*place) {
  std::vector<const StudentColumn*> placed;
  for (const StudentColumn& column : Columns) {
    // A place of 0 means the form leaves the column out; kept, it would sort to the front.
    if (column.*place != 0) {
      placed.push_back(&column);
    }
  }
  // Places need only be in ascending order, not consecutive: growth at 35 falls between recent at
  // 20 and idle days at 40. Columns sharing a place keep the table's order, as the sort is stable.
  std::stable_sort(placed.begin(), placed.end(),
                   [place](const auto* a, const auto* b) { return a->*place < b->*place; });
  return placed;
}

}  // namespace

// The type held in the value decides first; the kind matters only for whole numbers, where 763 is
// "763" as whole but "76.3" as tenths.
std::string figureText(FigureKind kind, const FigureValue& value) {
  if (const auto* time = std::get_if<Timestamp>(&value)) {
    std::string text;
    appendIsoText(text, *time, ' ');
    // The cut relies on the separator passed to appendIsoText() just above, so the two must change
    // together: were no space found, resize() would be given npos and throw.
    text.resize(text.find(' '));  // the day alone
    return text;
  }
  if (const auto* words = std::get_if<std::string>(&value)) {
    return *words;
  }
  const auto* number = std::get_if<std::int64_t>(&value);
  // Times and words have returned by now, so what is not a number here is the empty value.
  if (number == nullptr) {
    return "";
  }
  switch (kind) {
    case FigureKind::yesNo:
      return *number != 0 ? "yes" : "no";
    case FigureKind::tenths:
      return tenthsText(*number);
    case FigureKind::signedTenths:
      return signedTenthsText(*number);
    default:
      return std::to_string(*number);
  }
}

// The span views the static table, so callers may keep it and pointers to its rows.
std::span<const StudentColumn> studentColumns() { return Columns; }

// Sorted at the first call and kept, so later calls return the same vector; C++ makes this first
// use by several threads at once run the sort only once.
const std::vector<const StudentColumn*>& pageColumns() {
  static const std::vector<const StudentColumn*> columns = byPlace(&StudentColumn::pagePlace);
  return columns;
}

const std::vector<const StudentColumn*>& cardColumns() {
  static const std::vector<const StudentColumn*> columns = byPlace(&StudentColumn::cardPlace);
  return columns;
}

}  // namespace history
