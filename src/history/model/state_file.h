// A report's state (--state FILE): what a run learnt, kept for the next run,
// which then reads only what was appended to the files since.
// Stage: model; includes base, read.
//
// What it holds: the model's groups, the tests read, and of each file its
// name, identity, size, last entry boundary, the marks of the bytes before
// it, what its reading counted, and the keys of the groups its tests went to.
//
// When it is used: a state of this version and these options, whose files
// are all still named in the same order (new ones may come among them),
// each the same file (device and inode) with the same bytes before its
// boundary (marks, as the live view tells a rewrite). The files' new bytes
// are read from there on; then each group the new tests went to must be of
// one file alone (no other file, old or new, holds its key): such tests can
// be no copy of another file's, and go after the group's earlier tests, as
// a reading from the start gives them. Anything else (a file that shrank,
// was replaced or rewritten, a name that two files now hold) reads every
// file anew. Either way the model, and what each file's reading counted,
// are exactly a reading's from the start.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/model/model.h"
#include "history/model/parallel_reading.h"
#include "history/read/reading.h"
#include "history/read/roster.h"

namespace history {

/// What a state is of: the program's version, the options that shape the
/// figures (the tests taken, names folded or not, the roster's drill names,
/// a day that leaves later tests out), as text, and the report's day.
struct StateLabel {
  std::string version;
  std::string options;
  std::int64_t day = 0;  // the report's, days from 1970-01-01: the week counted ends there
};

/// A reading that went on from a state, and the state that follows it.
struct StateReading {
  std::vector<FileOutcome> files;
  // The new state's bytes; empty when none can be kept (a file that could
  // not be read through, or that is no regular file), or when they would be
  // the state given (`unchanged`).
  std::string next;
  bool unchanged = false;
  // Why the state given was not used, when it could not be ("it is
  // damaged"); empty when it was, or none was given.
  std::string ignored;
};

/// Where a live view of the lesson from a day on may start reading the files
/// of a state: past entries that all started before that day.
class LessonStarts {
 public:
  /// The starts of the state in `saved`, of `label`'s version (any options),
  /// for a lesson from `day` (days from 1970-01-01) on; none when it is no
  /// such state, or one made for a later day.
  static std::optional<LessonStarts> of(std::string_view saved, const StateLabel& label,
                                        std::int64_t day);
  /// Where to start reading `name`: 0 unless it is the file the state read,
  /// with the same bytes before its boundary, and an entry ends there.
  [[nodiscard]] std::uint64_t startOf(const std::string& name) const;

 private:
  std::map<std::string, FileReach> files_;
};

/// The sum that seals a state: its last eight bytes are this sum of the
/// bytes before them, which a damaged state fails. A keyed hash of each
/// piece of the bytes, worked out on up to `threads` threads, and of those;
/// the same for any `threads`.
std::uint64_t stateSum(std::string_view bytes, unsigned threads = 1);

/// Reads `files` into `model` (of no tests yet) as readIntoModel does, going
/// on from `saved` (a state's bytes; none when there is no state yet) where
/// it can. A state of an earlier day goes on with the week counted anew,
/// from the bytes of each file from that state's week on.
StateReading readGoingOn(const std::vector<std::string>& files, const Selection& selection,
                         const DrillAliases* renaming, Model& model, const ParallelReading& how,
                         const StateLabel& label, std::optional<std::string_view> saved);

}  // namespace history
