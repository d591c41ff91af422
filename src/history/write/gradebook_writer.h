// A gradebook (--gradebook canvas|moodle): a CSV file that Canvas's or
// Moodle's grade import takes as it is, a column per week with each
// pupil's figure for the week (see WeekBook::figure).
// Stage: write; includes base, read, model, class.
//
// Canvas: the student columns of the roster's own Canvas export, exactly as
// it had them (Student, ID, SIS User ID, SIS Login ID, Section), so that
// Canvas matches its students by their ids; from any other roster, the
// pupil's name in Student ("Last, First") and the other four empty, so that
// Canvas matches by name. Then a "Points Possible" row.
// Moodle: the roster's id column, headed as Moodle's own export heads it
// ("ID number", else "Email address", else "Username"), then the weeks.
//
// A week's column is titled "Quillfen week of YYYY-MM-DD" (its Monday), the
// same every time, so that importing next week's file updates the column
// rather than adding another. With `daysColumn`, a column of the days
// practised ("Quillfen days in week of YYYY-MM-DD") follows each.
// Cells are made safe as the --csv report makes its names (appendCsvName).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/model/week_book.h"
#include "history/read/roster.h"

namespace history {

enum class GradebookForm { canvas, moodle };

/// What a gradebook holds.
struct GradebookRequest {
  GradebookForm form = GradebookForm::canvas;
  std::vector<std::int64_t> weeks;  // their Mondays, in order
  bool daysColumn = false;
};

/// The Moodle id of a roster: the heading Moodle's export gives it and
/// each pupil's value; nothing for a roster without ids.
struct MoodleId {
  const char* heading = "";
  std::string RosterPupil::*field = nullptr;
};
std::optional<MoodleId> moodleIdOf(const Roster& roster);

/// The Mondays of the weeks a gradebook has a column for: every week from
/// `sinceDay`'s to `untilDay`'s where either is given (the other end taken
/// from `weeksWithTests`), else each of `weeksWithTests`; none after the
/// week of `asOfDay`.
std::vector<std::int64_t> gradebookWeeks(const std::vector<std::int64_t>& weeksWithTests,
                                         std::optional<std::int64_t> sinceDay,
                                         std::optional<std::int64_t> untilDay,
                                         std::int64_t asOfDay);

/// Per pupil of a roster, their student in the book; null for a pupil who
/// never played.
using PupilTallies = std::vector<const StudentWeeks*>;

/// Receives each row of a gradebook, with its CR LF.
using GradebookRow = std::function<void(std::string_view)>;

/// The gradebook's rows, each handed to `put` as it is made: the headings
/// (and Canvas's points), then a row per pupil of `roster`, in its order,
/// with the week figures of `talliesOf`. With the Moodle form, pupils
/// without an id are left out: the caller refuses first where that would
/// lose a grade.
void writeGradebookRows(const Roster& roster, const PupilTallies& talliesOf,
                        const GradebookRequest& request, const GradebookRow& put);

/// writeGradebookRows's rows as one text.
std::string gradebookText(const Roster& roster, const PupilTallies& talliesOf,
                          const GradebookRequest& request);

}  // namespace history
