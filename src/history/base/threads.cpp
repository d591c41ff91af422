/*
 * Runs the same work on several threads and, on top of that, deals out numbered parts through a
 * shared atomic counter, so that a thread done early takes the next part.
 */
#include "history/base/threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace history {

void onThreads(unsigned threads, const std::function<void()>& work) {
  std::vector<std::jthread> helpers;
  for (unsigned started = 1; started < threads; ++started) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are do the work
    }
  }
  work();
}  // the helpers join here

void forEachPart(std::size_t parts, unsigned threads,
                 const std::function<void(std::size_t)>& each) {
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> stopped = false;
  std::exception_ptr first;
  std::mutex firstGuard;
  const auto used = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::max(threads, 1U)));
  onThreads(used, [&] {
    for (std::size_t part = next++; part < parts && !stopped; part = next++) {
      // An exception leaving a helper thread would end the program, so it is kept and carried back
      // to the caller.
      try {
        each(part);
      } catch (...) {
        const std::lock_guard lock(firstGuard);
        if (!first) {
          first = std::current_exception();
        }
        stopped = true;
      }
    }
  });
  // Read without the lock, as onThreads has joined its helpers by now.
  if (first) {
    std::rethrow_exception(first);
  }
}

std::size_t partsFor(std::size_t items, unsigned threads, std::size_t least) {
  // For 4 threads and at least 10 items a part, 100 items make 10 parts and 1000 make 16, the cap.
  return threads <= 1 ? 1
                      : std::clamp<std::size_t>(items / std::max<std::size_t>(least, 1), 1,
                                                PartsPerThread * threads);
}

}  // namespace history
