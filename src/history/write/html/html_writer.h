// The HTML report: one self-contained page that says first who needs attention, who improved
// and who stopped, then the class line and a row per student, then (for a class small enough
// to open quickly) each student's charts of percent and score and their latest tests.
// Stage: write (write/html); includes base, read, model, class.
//
// A report card is one student's page of the same, made to print on one sheet. The page is
// written in html_page_writer.cpp, the card in html_card_writer.cpp, the charts' score axes in
// html_chart_writer.cpp, the options and escaped text in html_parts.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/class/students.h"
#include "history/model/model.h"
#include "history/write/html/chart.h"

namespace history {

/// Above this many students the class page holds the answer and the
/// overview alone: 20,000 students' charts made a page Chromium could not
/// open; 300 students' open in about a second (see bench/RESULTS.md).
constexpr std::size_t StudentsWithCharts = 300;

/// A chart's tests stand by their order, at most this many drawn (about one
/// point per two pixels of the plot); more are thinned.
constexpr std::size_t ChartPoints = 260;

/// A group's table shows its latest this many tests.
constexpr std::size_t TableTests = 20;

/// What the page shows besides the groups.
struct HtmlOptions {
  /// The page's title and heading; any bytes, shown safely.
  std::string title = "Progress in plinkor";
  /// Only the students' sections, without the answer and the overview (for one player).
  bool sectionsOnly = false;
  /// The most students whose charts the page holds.
  std::size_t chartsUpTo = StudentsWithCharts;
  /// With report cards: each student's card file, in the order of the
  /// report's students and then its off-roster ones. The overview links to
  /// them and the page holds no charts.
  const std::vector<std::string>* cards = nullptr;
};

/// The options for the whole class, or for one player's sections alone,
/// titled by `player` (the name the table shows them by).
HtmlOptions htmlOptionsFor(const std::optional<std::string>& player);

/// Writes one HTML5 document for the class `report` made of `groups` (built
/// with KeepTests::yes; a group without its tests gets its figures but no
/// charts): inline CSS and SVG, no script and no external resource, under a
/// Content-Security-Policy that forbids loading any. Names are shown as the
/// other reports show them (shownName, with Unicode), HTML-escaped. Its size
/// grows with the students, not with their tests.
void writeHtml(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const HtmlOptions& options);

/// The score axis of each bound: from 0 to a nice bound above the best score
/// of any student at that bound, so that their charts compare.
using ScoreAxes = std::map<std::int32_t, chart::Axis>;
ScoreAxes scoreAxesOf(const std::vector<Group>& groups);

/// Writes the report card of `student`, one of `report`'s, as a page of its
/// own that links back to `classPage` and prints on one A4 or Letter sheet;
/// `scoreAxes` are those of `groups`.
void writeCard(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const ScoreAxes& scoreAxes, const Student& student, std::string_view classPage);

/// `raw` as HTML text, fit for element content and quoted attribute values:
/// safeText with Unicode shown, then & < > " ' as character references.
std::string htmlText(std::string_view raw);

}  // namespace history
