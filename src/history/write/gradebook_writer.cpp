/*
 * Builds a gradebook as CSV rows, for Canvas or for Moodle, with a percent column per week and, if
 * asked, a column of days practised. writeGradebookRows picks the form; both forms fill one row
 * buffer and hand each finished row to the caller's function. Pupils and tallies are matched by
 * place in the roster, and weeks by their Monday's day number. The weeks must be in rising order,
 * as gradebookWeeks gives them when its own input is.
 */
#include "history/write/gradebook_writer.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "history/base/figures.h"
#include "history/base/text.h"
#include "history/base/timestamp.h"
#include "history/model/model.h"

namespace history {
namespace {

constexpr std::int64_t Week = 7;

// The two kinds of column get different titles, or one week's percent and days would share a
// heading.
std::string weekTitle(std::int64_t monday, bool days) {
  return std::string(days ? "Quillfen days in week of " : "Quillfen week of ") + dayText(monday);
}

// A name as Canvas sorts it, "Berg, Ada": kept where it has a comma, else
// turned at its last blank.
std::string canvasName(std::string_view name) {
  // "Ada Maria Berg" becomes "Berg, Ada Maria"; a single word has no blank to turn at and stays
  // whole.
  const std::string_view trimmed = trimmedName(name);
  const std::size_t blank = trimmed.find_last_of(" \t");
  if (trimmed.find(',') != std::string_view::npos || blank == std::string_view::npos) {
    return std::string(trimmed);
  }
  return std::string(trimmedName(trimmed.substr(blank + 1))) + ", " +
         std::string(trimmedName(trimmed.substr(0, blank)));
}

// A row at a time, each handed on as it ends: a class's gradebook is never
// held whole.
class Rows {
 public:
  explicit Rows(const GradebookRow& put) : put_(put) {}
  std::string& text() { return row_; }
  // The row is cleared as soon as put_ returns, so a receiver must copy what it wants to keep. The
  // string itself stays the same object, which lets callers hold the reference from text() across
  // rows.
  void end() {
    row_ += "\r\n";
    put_(row_);
    row_.clear();
  }

 private:
  const GradebookRow& put_;
  std::string row_;
};

void appendCells(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out += i == 0 ? "" : ",";
    appendCsvName(out, cells[i]);
  }
}

// Each heading brings its own comma, as it follows the student columns. The order, percent then
// days, must match appendWeekCells.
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

// Walks the student's figures and the asked weeks side by side, both in rising order. With figures
// for days 4 and 18 and weeks 4, 11 and 18, the middle cell stays empty. An empty cell means no
// tests, which a 0 would turn into a mark; a null student gets empty cells throughout.
void appendWeekCells(std::string& out, const StudentWeeks* student,
                     const GradebookRequest& request) {
  using Figures = std::vector<std::pair<std::int64_t, WeekFigure>>;
  const Figures figures = student != nullptr ? WeekBook::figures(*student) : Figures{};
  auto next = figures.begin();
  for (const std::int64_t monday : request.weeks) {
    while (next != figures.end() && next->first < monday) {
      ++next;
    }
    const WeekFigure* figure =
        next != figures.end() && next->first == monday ? &next->second : nullptr;
    out += ',';
    out += figure != nullptr ? tenthsText(figure->percentTenths) : "";
    if (request.daysColumn) {
      out += ',';
      out += figure != nullptr ? std::to_string(figure->days) : "";
    }
  }
}

// Canvas's student columns, for a roster that is no export of Canvas's.
std::vector<std::string> plainCanvasHeadings() {
  return {"Student", "ID", "SIS User ID", "SIS Login ID", "Section"};
}

void appendCanvas(Rows& rows, const Roster& roster, const PupilTallies& talliesOf,
                  const GradebookRequest& request) {
  std::string& out = rows.text();
  // A roster that came from Canvas gets its own headings and cells back as they were read; any
  // other gets the five plain columns with only the name filled in.
  const bool export_ = roster.form == Roster::Form::canvas;
  appendCells(out, export_ ? roster.canvasHeadings : plainCanvasHeadings());
  appendWeekHeadings(out, request);
  rows.end();
  const std::size_t studentColumns = export_ ? roster.canvasHeadings.size() : 5;
  out += "Points Possible";
  // The label fills the first student column and the commas make the others: 4 commas for 5
  // columns. The week cells then line up under their headings.
  out.append(studentColumns - 1, ',');
  for (std::size_t i = 0; i < request.weeks.size(); ++i) {
    out += request.daysColumn ? ",100,7" : ",100";
  }
  rows.end();
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    const RosterPupil& entry = roster.pupils[pupil];
    if (export_) {
      appendCells(out, entry.canvasCells);
    } else {
      appendCsvName(out, canvasName(entry.name));
      out += ",,,,";
    }
    appendWeekCells(out, talliesOf[pupil], request);
    rows.end();
  }
}

void appendMoodle(Rows& rows, const Roster& roster, const PupilTallies& talliesOf,
                  const GradebookRequest& request) {
  const std::optional<MoodleId> id = moodleIdOf(roster);
  // Without a field to know pupils by, no row is put at all, not even the headings.
  if (!id) {
    return;
  }
  std::string& out = rows.text();
  appendCsvName(out, id->heading);
  appendWeekHeadings(out, request);
  rows.end();
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    const std::string& value = roster.pupils[pupil].*(id->field);
    // Pupils without the chosen value are left out. The index still counts them, so the tallies of
    // those after them do not shift.
    if (!value.empty()) {
      appendCsvName(out, value);
      appendWeekCells(out, talliesOf[pupil], request);
      rows.end();
    }
  }
}

}  // namespace

// The order of the array is the order of preference, and one pupil with a value is enough to
// choose a field. If no pupil has an ID number but one has an email, "Email address" is chosen for
// the whole roster.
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
  // No week after the as-of day's own is given, whatever dates are asked for.
  const std::int64_t lastWeek = mondayOf(asOfDay);
  std::vector<std::int64_t> weeks;
  if (!sinceDay && !untilDay) {
    std::copy_if(weeksWithTests.begin(), weeksWithTests.end(), std::back_inserter(weeks),
                 [lastWeek](std::int64_t monday) { return monday <= lastWeek; });
    return weeks;
  }
  // A missing date is filled in from the first or last week with tests, so with none there is
  // nothing to take; when both dates are given the list may be empty.
  if (weeksWithTests.empty() && (!sinceDay || !untilDay)) {
    return weeks;
  }
  const std::int64_t from = sinceDay ? mondayOf(*sinceDay) : weeksWithTests.front();
  const std::int64_t to =
      std::min(untilDay ? mondayOf(*untilDay) : weeksWithTests.back(), lastWeek);
  // With a date given, weeks without tests are listed too: from Wednesday 2024-12-04 to Friday
  // 2024-12-20 the Mondays are the 2nd, 9th and 16th. A start after the end gives no weeks.
  for (std::int64_t monday = from; monday <= to; monday += Week) {
    weeks.push_back(monday);
  }
  return weeks;
}

void writeGradebookRows(const Roster& roster, const PupilTallies& talliesOf,
                        const GradebookRequest& request, const GradebookRow& put) {
  Rows rows(put);
  if (request.form == GradebookForm::canvas) {
    appendCanvas(rows, roster, talliesOf, request);
  } else {
    appendMoodle(rows, roster, talliesOf, request);
  }
}

std::string gradebookText(const Roster& roster, const PupilTallies& talliesOf,
                          const GradebookRequest& request) {
  std::string text;
  writeGradebookRows(roster, talliesOf, request, [&text](std::string_view row) { text += row; });
  return text;
}

}  // namespace history
