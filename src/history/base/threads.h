// Work shared out on threads of the standard library.
// Stage: base; includes no other stage.
#pragma once

#include <cstddef>
#include <functional>

namespace history {

// Runs `work` on `threads` threads, this one among them; where the system
// gives fewer threads, the ones there are run it.
void onThreads(unsigned threads, const std::function<void()>& work);

// Calls `each(part)` once for every part of [0, parts), on at most
// `threads` threads, this one among them, each taking the next part not yet
// taken. The first exception thrown stops the parts not yet begun and is
// thrown again here, once every thread has stopped.
void forEachPart(std::size_t parts, unsigned threads, const std::function<void(std::size_t)>& each);

/// The parts a thread is given work in, so that a slow one holds none up.
constexpr std::size_t PartsPerThread = 4;

/// How many parts to cut `items` into for `threads` threads: a few for
/// each, so that a slow one holds none up, of at least `least` items each
/// (a part's start then costs nothing beside its work); 1 on one thread.
std::size_t partsFor(std::size_t items, unsigned threads, std::size_t least);

}  // namespace history
