// The parts of the HTML report that the class page and the report card share: the head,
// names, flags and their reasons, each bound's figures (html_parts.cpp), and the charts and
// table of tests of a group or of a student across their bounds (html_chart_writer.cpp).
// Stage: write (write/html); includes base, read, model, class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/class/students.h"
#include "history/model/model.h"
#include "history/write/html/chart.h"
#include "history/write/html/html_sink.h"
#include "history/write/html/html_writer.h"

namespace history::html {

/// A name as the reports show it (quoted where blanks or quotes at its ends
/// would hide a difference), as HTML text.
Escaped htmlName(std::string_view raw);

/// The document up to its body: the title, the policy and the style sheet
/// (the page's, or with `card` the report card's).
void writeHead(Sink& sink, const std::string& title, bool card = false);

/// The marks of `flags`, each a colour and a symbol beside the word.
void writeFlags(Sink& sink, unsigned flags);

/// What made the student improved or falling: "growth +35.0 at bound 10",
/// "trend -20.0".
void writeChange(Sink& sink, const Student& student);

/// The flags' marks, "too hard" with the bound to go back to, then the
/// marks of good news: improved, ready for the next bound.
void writeStanding(Sink& sink, const Student& student);

/// Why a student is flagged, with the figures that made it so, after
/// `lead` (": " after the marks on a line of the page's answer).
void writeReasons(Sink& sink, const Student& student, const char* lead = ": ");

/// Each bound's tests and average percent: "10: 12 tests, 73.2%".
void writeBounds(Sink& sink, const std::vector<Group>& groups, const Student& student);

/// What differs between the two charts of a group (html_chart_writer.cpp).
struct ChartSeries;

/// What a group's or a student's charts draw: one student's tests, oldest
/// first, at one bound or at several, with the figures of them all.
struct ChartedTests {
  std::vector<const OrderedTest*> tests;
  std::vector<std::int32_t> bounds;  // ascending, each once
  Timestamp first;                   // the earliest known start
  Timestamp last;                    // the latest known end
  std::int32_t bestPercent = 0;
  std::int32_t bestScore = 0;
  chart::Axis scoreAxis;
  bool namesBounds = false;  // whether the summaries say the bounds (a card's do)
};

/// The tests of `group`, as the class page charts them.
ChartedTests chartedOf(const Group& group, const ScoreAxes& scoreAxes);

/// Every test of `student` at every bound of `groups`, as the card charts
/// them; the score axis is the widest of their bounds'.
ChartedTests chartedOf(const std::vector<Group>& groups, const Student& student,
                       const ScoreAxes& scoreAxes);

/// Bounds in words: "bound 10", "bounds 10 and 20", "bounds 5, 10 and 20";
/// with `capital`, "Bound 10" and so on.
struct BoundWords {
  const std::vector<std::int32_t>& bounds;
  bool capital = false;
};
Sink& operator<<(Sink& sink, BoundWords words);

/// A group's or a student's charts of percent and score and table of latest tests.
class ChartWriter {
 public:
  ChartWriter(Sink& sink, const ScoreAxes& scoreAxes) : sink_(sink), scoreAxes_(scoreAxes) {}

  /// The charts of `group` (the `number`th of the model's order) of the
  /// student shown as `name`; none where the group holds no tests.
  void groupCharts(const Group& group, std::size_t number, const Escaped& name);
  /// The charts of `tests`, named after `number` as groupCharts does: one
  /// line each, with a dashed rule and a label at each move to another
  /// bound; none where there are no tests.
  void charts(const ChartedTests& tests, std::size_t number, const Escaped& name);
  /// The latest `latest` tests of `group` (all of a group read without
  /// them: its count and bests).
  void testsTable(const Group& group, std::size_t number, std::size_t latest);
  /// The latest `latest` of `tests`, each with its bound where they span several.
  void testsTable(const ChartedTests& tests, std::size_t number, std::size_t latest);
  /// How many older tests the table leaves out, and the command that lists them.
  void olderTests(const Group& group, std::size_t latest);

 private:
  using Series = ChartSeries;
  void findMoves(const ChartedTests& tests);
  void chart(const ChartedTests& tests, std::size_t number, const Series& series);
  void valueGrid(const chart::Axis& axis, const chart::Scale& y);
  void gradeLines(const chart::Scale& y);
  void orderGrid(const chart::Scale& x);
  void moveMarks(const chart::Scale& x);
  void points(const ChartedTests& tests, const Series& series, const chart::Scale& x,
              const chart::Scale& y);
  void summary(const ChartedTests& tests, std::size_t number, const Series& series);
  void moveWords();

  Sink& sink_;
  const ScoreAxes& scoreAxes_;
  const Escaped* name_ = nullptr;  // the current student's name, as shown
  std::vector<chart::Point> line_;
  std::vector<std::int64_t> times_;  // the current charts' tests' starts
  std::vector<double> values_;       // and their values
  std::vector<std::size_t> kept_;    // the ones drawn
  // The moves between the tests drawn: their labels (with the first
  // bound's, at the start), where those stand, and the number of the
  // first test after each move.
  std::vector<chart::MarkLabel> marks_;
  std::vector<chart::LabelPlace> labelPlaces_;
  std::vector<std::size_t> movedAt_;
  double band_ = 0;  // the height of the band of move labels above the plot
};

}  // namespace history::html
