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

#include <cstdint>
#include <string>
#include <vector>

#include "history/model/model.h"
#include "history/read/reading.h"
#include "history/read/roster.h"

namespace history {

/// How readIntoModel reads.
struct ParallelReading {
  unsigned jobs = 1;  // threads; 1 reads as readTests does, on this thread
  // About how many bytes of a file a chunk holds: a cut falls at the first
  // entry boundary from there on. On the class file (136 MB), least of 15
  // runs with 4 and 15 threads: 114 and 78 ms in chunks of 1 MB, 116 and 78
  // in 2 MB, 119 and 89 in 4 MB, 126 and 101 in 8 MB.
  std::uint64_t chunkBytes = std::uint64_t{1} << 20U;
};

/// Reads the tests of `files` ("-" is standard input) that `selection`
/// takes into `model`, which holds no tests yet, each under the pupil's
/// name where `renaming` (if any) gives one for its drill name: with the
/// outcomes and messages, and the model, that readTests and Model::add give
/// on one thread. Throws OutOfMemoryReading as readTests does.
std::vector<FileOutcome> readIntoModel(const std::vector<std::string>& files,
                                       const Selection& selection, const DrillAliases* renaming,
                                       Model& model, const ParallelReading& how);

}  // namespace history
