// What a report's form keeps of the tests while they are read, and one
// function per kind of keeping that reads them.
// Stage: top; includes base, read, model, class, write, live.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/base/text.h"
#include "history/class/students.h"
#include "history/model/model.h"
#include "history/model/state_file.h"
#include "history/model/week_book.h"
#include "history/options.h"
#include "history/read/reading.h"
#include "history/read/roster.h"
#include "history/write/writers.h"

namespace history {

/// What a form keeps of the tests while they are read; the memory a form
/// takes is its keeping's.
enum class Keeping {
  figures,      // each group's figures: memory by groups, not by tests
  everyTest,    // each group's tests as well
  pageTests,    // every test until more than StudentsWithCharts players, then figures
  weekTallies,  // each student's weeks (WeekBook), no model
  rowsInOrder,  // each test's CSV row as read; with folded names or a CSV roster
                // held, beside the figures
  followed,     // none here: the live view reads as tests finish
};

/// One report's run: what was asked for, where it goes, and the class it is of.
struct Run {
  /// `roster` is the one read for the run, and outlives it.
  Run(const Options& asked, std::FILE* stream, Display shown,
      const std::optional<Roster>& classRoster);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  /// The display names are escaped for when `out` is a terminal; null when it is not.
  [[nodiscard]] const Display* terminal() const;
  /// The threads that read the files: -j's, or one per CPU the process may use.
  [[nodiscard]] unsigned jobs() const;

  const Options& options;
  std::FILE* out;
  Display display;
  const std::optional<Roster>& roster;
  Selection selection;
  ClassRequest request;
  std::optional<DrillAliases> aliases;  // with a roster: its drill names as its pupils'
};

/// What the reading kept, by the form's keeping, and how each file went.
struct Kept {
  std::vector<FileOutcome> files;
  // Figures: sorted, read group by group. Mutable: the bounds table sorts
  // it again (writeTable), which a sorted model takes as done.
  mutable std::optional<Model> model;
  std::vector<Group> groups;          // every test, and the page's tests
  std::optional<WeekBook> weeks;      // the week tallies
  std::unique_ptr<HeldCsv> heldRows;  // rows in order, with folded names or a CSV roster
  bool stateKept = true;              // --state's file, where asked for, was written
};

/// How the model of a run is built.
struct ModelSettings {
  KeepTests keep = KeepTests::no;
  bool foldNames = true;
  std::int64_t weekTo = 0;                // the last day of the week counted
  const DrillAliases* aliases = nullptr;  // the roster's drill names, read as its pupils'
  unsigned jobs = 1;                      // threads that read the files (-j)
};

/// A model and how each file went.
struct ModelReading {
  Model model;
  std::vector<FileOutcome> files;
};

/// The files' selected tests in one model: the one road by which every form
/// that keeps figures or every test reads.
ModelReading readModel(const std::vector<std::string>& files, const Selection& selection,
                       const ModelSettings& settings);

/// Reads the run's files, keeping what `keeping` asks for (not followed).
/// Rows in order are written to the run's output as they are read.
Kept keepTests(Keeping keeping, const Run& run);

/// Where the live view of a lesson from `day` on may start reading each
/// file, by the state of --state; none without one, or where it cannot tell.
std::optional<LessonStarts> lessonStartsFor(const Options& options, std::int64_t day);

/// Today in local time, as days from 1970-01-01.
std::int64_t today();

/// The tests the options ask for, on the --as-of day or today.
Selection selectionFor(const Options& options);

}  // namespace history
