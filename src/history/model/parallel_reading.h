// Reading records files on several threads into one Model, with exactly the
// result of reading them one after another on one thread.
// Stage: model; includes base, read.
//
// How: the files are cut into chunks (a file of many megabytes into several)
// at entry boundaries, numbered in the order of the inputs. Parser threads
// read chunks into lists of tests, one list per shard: a test's shard is a
// hash of its group's key, so that every spelling of a player's name is in
// one shard. Each shard has a Model of its own and takes the chunks' lists
// strictly in order, so that every group sees its tests in the order a
// sequential reading gives them, with the same place in that order. At the
// end the shards' models, of different players, are absorbed into one.
//
// A cut falls only just after a line that is a whole rating line (the last
// line of an entry) and begins after a line end: whatever came before it,
// the reader is then between entries, as a reader of the chunk after it
// starts. A test of unknown start before a chunk's first known start takes
// the last known start of the chunks before it in the same file.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "history/model/model.h"
#include "history/read/reading.h"
#include "history/read/roster.h"
#include "history/read/shared_names.h"

namespace history {

/// Where the reading of a file goes on from, in a model that holds the
/// tests of the file's bytes before there.
struct FileStart {
  std::uint64_t from = 0;
  std::optional<std::uint64_t> until = std::nullopt;  // where to stop; the file's end without
  // The last known start before `from` (as TestOrder::when), which a test of
  // unknown start takes; the least number where there is none.
  std::int64_t when = std::numeric_limits<std::int64_t>::min();
  // The marks of the bytes before `from`, where the caller knows them: a
  // file with no new entry needs them read no second time.
  std::optional<FileMarks> marks = std::nullopt;
};

/// What the reading of a regular file reached, for a later reading to go on
/// from (FileStart).
struct FileReach {
  bool regular = false;  // a regular file, opened; nothing else holds without it
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;      // as it was opened
  std::uint64_t goOnFrom = 0;  // the last entry boundary of the file
  std::int64_t whenBefore = std::numeric_limits<std::int64_t>::min();  // FileStart::when there
  FileMarks marks;                  // of the bytes before goOnFrom
  std::uint64_t skippedBefore = 0;  // lines skipped from where the reading began to goOnFrom
  bool testsAfter = false;          // tests read after goOnFrom: no reading can go on from it
  // With ParallelReading::markedDays, for each day the entry boundary before
  // which no test read started on that day or later; none where none did.
  std::array<std::optional<std::uint64_t>, 2> fromDay{};
  // Hashes (groupKeyMark) of the keys of the groups its tests went to, and
  // its players' names, ascending, each once.
  std::vector<std::uint64_t> keys;
  std::vector<std::string> names;
};

/// How readIntoModel reads.
struct ParallelReading {
  unsigned jobs = 1;  // threads; 1 reads as readTests does, on this thread
  // About how many bytes of a file a chunk holds: a cut falls at the first
  // entry boundary from there on. On the class file (136 MB), least of 15
  // runs with 4 and 15 threads: 114 and 78 ms in chunks of 1 MB, 116 and 78
  // in 2 MB, 119 and 89 in 4 MB, 126 and 101 in 8 MB.
  std::uint64_t chunkBytes = std::uint64_t{1} << 20U;
  // Going on: where each file starts (by file; null: each at its start),
  // the tests read before (of every player; the model's tests are of
  // them), and whether copies may be among the tests read (false only
  // where the caller knows that no two files share a name).
  const std::vector<FileStart>* starts = nullptr;
  std::uint64_t testsBefore = 0;
  bool copiesPossible = true;
  // The names only whose tests may be copies, where the caller knows them;
  // else they are looked for in the files.
  const SharedNames* copiedNames = nullptr;
  // Each test only adds to its group's week (Model::addToWeek): the model
  // holds the tests already, and counts the week anew.
  bool weekOnly = false;
  // Going on, where the caller knows them: the only groups that tests go
  // to, by groupKeyMark (a test of another group leaves the model
  // unusable); or one thread alone adds the tests to the model, which is
  // then not shared out among the threads.
  const std::unordered_set<std::uint64_t>* touchedKeys = nullptr;
  bool oneShard = false;
  // Filled when given: what the reading of each file reached (by file),
  // and the tests read with those before.
  std::vector<FileReach>* reach = nullptr;
  std::uint64_t* testsRead = nullptr;
  // Days from 1970-01-01 for FileReach::fromDay.
  std::array<std::optional<std::int64_t>, 2> markedDays{};
};

/// Whether `at` is an entry boundary of `fd` that reading may start from: its
/// start, or just after a whole rating line that starts after a line end.
bool isEntryBoundary(int fd, std::uint64_t at);

/// A hash of a group's key (Model::groupKey) that is the same in every run.
std::uint64_t groupKeyMark(std::string_view key);

/// Reads the tests of `files` ("-" is standard input) that `selection`
/// takes into `model`, which holds no tests yet (or, going on, those before
/// each file's start), each under the pupil's
/// name where `renaming` (if any) gives one for its drill name: with the
/// outcomes and messages, and the model, that readTests and Model::add give
/// on one thread. Throws OutOfMemoryReading as readTests does.
std::vector<FileOutcome> readIntoModel(const std::vector<std::string>& files,
                                       const Selection& selection, const DrillAliases* renaming,
                                       Model& model, const ParallelReading& how);

}  // namespace history
