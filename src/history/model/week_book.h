// Each student's practice week by week (Monday to Sunday), for a gradebook:
// per student, week and bound the tests, their percents' total and the
// days with a test, kept as tests are read; and a week's figure (the digest's too).
// Stage: model; includes base, read.
//
// A test adds to a tally rather than being kept, so a class of 20,000
// players over a year and a half adds a few megabytes to the report (see
// bench/RESULTS.md).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/base/group_index.h"
#include "history/model/model.h"
#include "history/read/test_record.h"

namespace history {

/// The Monday of the week of `day` (both as days from 1970-01-01).
std::int64_t mondayOf(std::int64_t day);

/// One student's tests at one bound in one week: 20 bytes.
struct WeekBoundTally {
  std::int32_t monday = 0;  // as days from 1970-01-01
  std::int32_t bound = 0;
  std::uint32_t tests = 0;
  std::uint32_t percentTotal = 0;  // of percents 0 to 100: room for 42 million tests
  std::uint8_t days = 0;           // bit i: a test started on the week's day i (0 Monday)
};

/// One student's weeks, and the spellings of their name.
struct StudentWeeks {
  std::vector<WeekBoundTally> tallies;
  // Each spelling's tests and latest start, as the model counts them (at
  // most MostSpellings); one alone without folded names.
  std::vector<SpellingUse> spellings;
};

/// What a gradebook gives a student for a week.
struct WeekFigure {
  std::int32_t bound = 0;          // the bound of most of the week's tests (the higher of two)
  std::int64_t percentTenths = 0;  // the mean percent of the week's tests at it
  std::int64_t days = 0;           // days with a test, at any bound
};

class WeekBook {
 public:
  /// The most spellings of one student counted, as in the model.
  static constexpr std::size_t MostSpellings = 16;

  /// `foldNames`: students as the model groups them (nameKey).
  explicit WeekBook(bool foldNames) : foldNames_(foldNames) {}

  /// Adds a test that started at `when` (as TestOrder::when); one of
  /// unknown start belongs to no week, but its name is counted.
  void add(const TestRecord& test, std::int64_t when);

  /// The student whose name (any spelling of it) is `name`; null for none.
  [[nodiscard]] const StudentWeeks* studentOf(std::string_view name) const;

  /// Each student's name as every report shows it (shownSpelling() of their
  /// spellings), in the order of their keys, as the model sorts them.
  [[nodiscard]] std::vector<std::string> names() const;

  /// The student's figure for each week with a test, by its Monday, in order.
  [[nodiscard]] static std::vector<std::pair<std::int64_t, WeekFigure>> figures(
      const StudentWeeks& student);

  /// The student's figure for the week of `monday`: nothing for a week
  /// without a test.
  [[nodiscard]] static std::optional<WeekFigure> figure(const StudentWeeks& student,
                                                        std::int64_t monday);

  /// The Mondays of the weeks that hold a test, in order.
  [[nodiscard]] const std::set<std::int64_t>& weeks() const { return weeks_; }

 private:
  bool foldNames_;
  NameMap<StudentWeeks> students_;  // names come from files: keyed hash
  std::set<std::int64_t> weeks_;
};

}  // namespace history
