/*
 * Builds a gradebook as CSV text in Canvas's or Moodle's layout, one row per pupil and one or two
 * columns per week. gradebookText picks the layout and passes on talliesOf, which runs parallel to
 * roster.pupils: entry i of one belongs to entry i of the other. Headings and cells step through
 * request.weeks in the same way, which keeps the columns in line. A week is known by the day
 * number of its Monday, and gradebookWeeks works out such a list from the weeks with tests and the
 * limits on days.
 */
#include "history/gradebook_writer.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "history/figures.h"
#include "history/model.h"
#include "history/text.h"
#include "history/timestamp.h"

namespace history {
namespace {

constexpr std::int64_t Week = 7;

std::string weekTitle(std::int64_t monday, bool days) {
  return std::string(days ? "Quillfen days in week of " : "Quillfen week of ") + dayText(monday);
}

// A name as Canvas sorts it, "Berg, Ada": kept where it has a comma, else
// turned at its last blank.
std::string canvasName(std::string_view name) {
  const std::string_view trimmed = trimmedName(name);
  const std::size_t blank = trimmed.find_last_of(" \t");
  // "Ada Maria Berg" becomes "Berg, Ada Maria"; a single word has no blank to turn at and stays
  // whole.
  if (trimmed.find(',') != std::string_view::npos || blank == std::string_view::npos) {
    return std::string(trimmed);
  }
  return std::string(trimmedName(trimmed.substr(blank + 1))) + ", " +
         std::string(trimmedName(trimmed.substr(0, blank)));
}

void endRow(std::string& out) { out += "\r\n"; }

void appendCells(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // No comma before the first cell, as the row starts here. The week functions put one before
    // each of theirs, so they must follow a cell already written.
    out += i == 0 ? "" : ",";
    appendCsvName(out, cells[i]);
  }
}

void appendWeekHeadings(std::string& out, const GradebookRequest& request) {
  for (const std::int64_t monday : request.weeks) {
    out += ',';
    appendCsvName(out, weekTitle(monday, false));
    if (request.daysColumn) {
      out += ',';
      appendCsvName(out, weekTitle(monday, true));
    }
  }
}

void appendWeekCells(std::string& out, const std::vector<WeekBoundTally>* tallies,
                     const GradebookRequest& request) {
  for (const std::int64_t monday : request.weeks) {
    // A pupil without tallies, or without a figure for this week, gets empty cells rather than
    // zeros. The commas are still written, so later weeks stay under their headings.
    const std::optional<WeekFigure> figure =
        tallies != nullptr ? weekFigure(*tallies, monday) : std::nullopt;
    out += ',';
    out += figure ? tenthsText(figure->percentTenths) : "";
    if (request.daysColumn) {
      out += ',';
      out += figure ? std::to_string(figure->days) : "";
    }
  }
}

// Canvas's student columns, for a roster that is no export of Canvas's.
std::vector<std::string> plainCanvasHeadings() {
  return {"Student", "ID", "SIS User ID", "SIS Login ID", "Section"};
}

void appendCanvas(std::string& out, const Roster& roster,
                  const std::vector<const std::vector<WeekBoundTally>*>& talliesOf,
                  const GradebookRequest& request) {
  const bool export_ = roster.form == Roster::Form::canvas;
  appendCells(out, export_ ? roster.canvasHeadings : plainCanvasHeadings());
  appendWeekHeadings(out, request);
  endRow(out);
  // The 5 must match the count of plainCanvasHeadings.
  const std::size_t studentColumns = export_ ? roster.canvasHeadings.size() : 5;
  out += "Points Possible";
  // The row's title fills the first student column and a comma opens each of the others: 5 columns
  // take 4 commas. Each week then adds 100 for its percent and, with the days column, 7 for its
  // days.
  out.append(studentColumns - 1, ',');
  for (std::size_t i = 0; i < request.weeks.size(); ++i) {
    out += request.daysColumn ? ",100,7" : ",100";
  }
  endRow(out);
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    const RosterPupil& entry = roster.pupils[pupil];
    if (export_) {
      appendCells(out, entry.canvasCells);
    } else {
      appendCsvName(out, canvasName(entry.name));
      // Leaves the four columns after Student empty.
      out += ",,,,";
    }
    appendWeekCells(out, talliesOf[pupil], request);
    endRow(out);
  }
}

void appendMoodle(std::string& out, const Roster& roster,
                  const std::vector<const std::vector<WeekBoundTally>*>& talliesOf,
                  const GradebookRequest& request) {
  const std::optional<MoodleId> id = moodleIdOf(roster);
  // With no identifier in the whole roster the text stays empty, without even a heading row.
  if (!id) {
    return;
  }
  appendCsvName(out, id->heading);
  appendWeekHeadings(out, request);
  endRow(out);
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    const std::string& value = roster.pupils[pupil].*(id->field);
    // A pupil who lacks the chosen identifier gets no row; the index still moves on, so talliesOf
    // stays in step.
    if (!value.empty()) {
      appendCsvName(out, value);
      appendWeekCells(out, talliesOf[pupil], request);
      endRow(out);
    }
  }
}

}  // namespace

// Picks one identifier for the whole roster: the first in this order that at least one pupil
// holds. If one pupil has an ID number and the rest only email addresses, ID number wins and
// appendMoodle leaves the rest out.
std::optional<MoodleId> moodleIdOf(const Roster& roster) {
  const std::array<MoodleId, 3> ids{MoodleId{"ID number", &RosterPupil::idNumber},
                                    MoodleId{"Email address", &RosterPupil::email},
                                    MoodleId{"Username", &RosterPupil::username}};
  const auto* const held = std::find_if(ids.begin(), ids.end(), [&](const MoodleId& id) {
    return std::any_of(roster.pupils.begin(), roster.pupils.end(),
                       [&](const RosterPupil& pupil) { return !(pupil.*(id.field)).empty(); });
  });
  return held != ids.end() ? std::optional(*held) : std::nullopt;
}

std::vector<std::int64_t> gradebookWeeks(const std::vector<std::int64_t>& weeksWithTests,
                                         std::optional<std::int64_t> sinceDay,
                                         std::optional<std::int64_t> untilDay,
                                         std::int64_t asOfDay) {
  const std::int64_t lastWeek = mondayOf(asOfDay);
  std::vector<std::int64_t> weeks;
  // Without limits only weeks that have tests are listed. With a limit the weeks between the ends
  // are listed too, tests or not.
  if (!sinceDay && !untilDay) {
    std::copy_if(weeksWithTests.begin(), weeksWithTests.end(), std::back_inserter(weeks),
                 [lastWeek](std::int64_t monday) { return monday <= lastWeek; });
    return weeks;
  }
  // An open end is taken from the tests, so without tests there is nothing to take it from.
  if (weeksWithTests.empty() && (!sinceDay || !untilDay)) {
    return weeks;
  }
  // front and back stand for the first and last week, so weeksWithTests must be in ascending
  // order.
  const std::int64_t from = sinceDay ? mondayOf(*sinceDay) : weeksWithTests.front();
  const std::int64_t to =
      std::min(untilDay ? mondayOf(*untilDay) : weeksWithTests.back(), lastWeek);
  // With tests in the weeks of days 4 and 25, a sinceDay in the week of day 11 and lastWeek 25,
  // this gives 11, 18 and 25. A start after the end gives none.
  for (std::int64_t monday = from; monday <= to; monday += Week) {
    weeks.push_back(monday);
  }
  return weeks;
}

std::string gradebookText(const Roster& roster,
                          const std::vector<const std::vector<WeekBoundTally>*>& talliesOf,
                          const GradebookRequest& request) {
  std::string out;
  if (request.form == GradebookForm::canvas) {
    appendCanvas(out, roster, talliesOf, request);
  } else {
    appendMoodle(out, roster, talliesOf, request);
  }
  return out;
}

}  // namespace history
