// Each student's practice week by week (Monday to Sunday), for a gradebook:
// per student, week and bound the tests, their percents' total and the
// days with a test, kept as tests are read. A test adds to a tally rather
// than being kept, so a class of 20,000 players over a year and a half
// adds a few megabytes to the report (see bench/RESULTS.md).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "history/group_index.h"
#include "history/test_record.h"

namespace history {

/// The Monday of the week of `day` (both as days from 1970-01-01).
std::int64_t mondayOf(std::int64_t day);

/// One student's tests at one bound in one week.
struct WeekBoundTally {
  std::int64_t monday = 0;
  std::int32_t bound = 0;
  std::uint32_t tests = 0;
  std::int64_t percentTotal = 0;  // tests' percents are 0 to 100
  std::uint8_t days = 0;          // bit i: a test started on the week's day i (0 Monday)
};

/// What a gradebook gives a student for a week.
struct WeekFigure {
  std::int32_t bound = 0;          // the bound of most of the week's tests (the higher of two)
  std::int64_t percentTenths = 0;  // the mean percent of the week's tests at it
  std::int64_t days = 0;           // days with a test, at any bound
};

/// The week's figure of `tallies` (one student's): nothing for a week
/// without a test.
std::optional<WeekFigure> weekFigure(const std::vector<WeekBoundTally>& tallies,
                                     std::int64_t monday);

class WeekBook {
 public:
  /// `foldNames`: students as the model groups them (nameKey).
  explicit WeekBook(bool foldNames) : foldNames_(foldNames) {}

  /// Adds a test; one of unknown start belongs to no week.
  void add(const TestRecord& test);

  /// The tallies of the student whose name (any spelling of it) is `name`.
  [[nodiscard]] const std::vector<WeekBoundTally>& talliesOf(std::string_view name) const;

  /// The Mondays of the weeks that hold a test, in order.
  [[nodiscard]] const std::set<std::int64_t>& weeks() const { return weeks_; }

 private:
  bool foldNames_;
  NameMap<std::vector<WeekBoundTally>> students_;  // names come from files: keyed hash
  std::set<std::int64_t> weeks_;
};

}  // namespace history
