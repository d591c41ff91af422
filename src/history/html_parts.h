// The parts of the HTML report that the class page and the report card
// share: the document's head, names, flags and their reasons, each bound's
// figures, and a group's charts and table of tests (ChartWriter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/chart.h"
#include "history/html_sink.h"
#include "history/html_writer.h"
#include "history/model.h"
#include "history/students.h"

namespace history::html {

/// A name as the reports show it (quoted where blanks or quotes at its ends
/// would hide a difference), as HTML text.
Escaped htmlName(std::string_view raw);

/// The document up to its body: the title, the policy and the style sheet.
void writeHead(Sink& sink, const std::string& title);

/// The marks of `flags`, each a colour and a symbol beside the word.
void writeFlags(Sink& sink, unsigned flags);

/// What made the student improved or falling: "growth +35.0 at bound 10",
/// "trend -20.0".
void writeChange(Sink& sink, const Student& student);

/// The flags' marks, "too hard" with the bound to go back to, then the
/// marks of good news: improved, ready for the next bound.
void writeStanding(Sink& sink, const Student& student);

/// Why a student is flagged, with the figures that made it so.
void writeReasons(Sink& sink, const Student& student);

/// Each bound's tests and average percent: "10: 12 tests, 73.2%".
void writeBounds(Sink& sink, const std::vector<Group>& groups, const Student& student);

/// What differs between the two charts of a group (html_chart_writer.cpp).
struct ChartSeries;

/// A group's charts of percent and score and its table of latest tests.
class ChartWriter {
 public:
  ChartWriter(Sink& sink, const ScoreAxes& scoreAxes) : sink_(sink), scoreAxes_(scoreAxes) {}

  /// The charts of `group` (the `number`th of the model's order) of the
  /// student shown as `name`; none where the group holds no tests.
  void groupCharts(const Group& group, std::size_t number, const Escaped& name);
  /// The latest `latest` tests of `group` (all of a group read without
  /// them: its count and bests).
  void testsTable(const Group& group, std::size_t number, std::size_t latest);
  /// How many older tests the table leaves out, and the command that lists them.
  void olderTests(const Group& group, std::size_t latest);

 private:
  using Series = ChartSeries;
  void chart(const Group& group, std::size_t number, const Series& series);
  void valueGrid(const chart::Axis& axis, const chart::Scale& y);
  void gradeLines(const chart::Scale& y);
  void orderGrid(const chart::Scale& x);
  void points(const Group& group, const Series& series, const chart::Scale& x,
              const chart::Scale& y);
  void summary(const Group& group, std::size_t number, const Series& series);

  Sink& sink_;
  const ScoreAxes& scoreAxes_;
  const Escaped* name_ = nullptr;  // the current student's name, as shown
  std::vector<chart::Point> line_;
  std::vector<std::int64_t> times_;  // the current chart's tests' starts
  std::vector<double> values_;       // and their values
  std::vector<std::size_t> kept_;    // the ones drawn
};

}  // namespace history::html
