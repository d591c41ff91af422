// A student's figures and their columns, described once: the terminal class
// table, the students' CSV, --json, the page's overview, the report card and
// the page's style sheet are all made from StudentColumns.
// Stage: class; includes base, read, model.
//
// Adding a figure to a student: its field in Student, how
// StudentMaker::addGroup() or StudentMaker::finish() (students.cpp) works it
// out, and one line in the table in student_columns.cpp (its kind, its value,
// and where each form shows it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "history/class/students.h"

namespace history {

/// How a figure is written.
enum class FigureKind {
  whole,         // 12
  tenths,        // 76.3
  signedTenths,  // +8.0 and -1.5 (in JSON, a number: 8.0)
  day,           // 2024-09-20, of a known time
  yesNo,         // yes or no (in JSON, true or false)
  words,         // a text: "3d 45m", "ready" (in JSON, a string)
  flags,         // the attention words (table), list (JSON) or marks (page, card)
  bounds,        // each bound's figures (JSON, page)
  sparkline,     // the latest percents at the latest bound (page)
  hints,         // the names "did you mean" offers (JSON: a list)
};

/// A figure of one student: none, a number, a time, or words.
using FigureValue = std::variant<std::monostate, std::int64_t, Timestamp, std::string>;

/// One figure and where each form shows it; a null text or a place of 0
/// leaves it out of that form.
struct StudentColumn {
  FigureKind kind;
  FigureValue (*value)(const Student&);  // for every kind but flags, bounds and sparkline
  // The terminal table, in the table's order: heading, least width, and
  // whether the widest value widens the column.
  const char* heading = nullptr;
  std::size_t width = 0;
  bool grows = false;
  bool whereRoom = false;  // shown only where the row has room for it
  // --json, in the table's order.
  const char* jsonKey = nullptr;
  // The page's overview, by place: heading, label on a narrow screen, the
  // cell's class (and whether the heading bears it), the grid track.
  int pagePlace = 0;
  const char* pageHeading = nullptr;
  const char* narrowLabel = nullptr;
  const char* cellClass = nullptr;
  bool headingClassed = false;
  const char* track = nullptr;
  // The report card, by place: label and what follows a value.
  int cardPlace = 0;
  const char* cardLabel = nullptr;
  const char* cardUnit = "";
};

/// A figure as the table, the page and the card write it: "12", "76.3",
/// "+8.0", "2024-09-20", "yes", "3d 45m"; "" for none. For every kind but
/// flags, bounds and sparkline.
std::string figureText(FigureKind kind, const FigureValue& value);

/// Every column, in the order of the terminal table and --json.
std::span<const StudentColumn> studentColumns();

/// The columns of the page's overview, in their order there.
const std::vector<const StudentColumn*>& pageColumns();

/// The figures of the report card, in their order there.
const std::vector<const StudentColumn*>& cardColumns();

}  // namespace history
