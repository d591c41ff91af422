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

}  // namespace history
