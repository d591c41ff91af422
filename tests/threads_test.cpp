/*
 * Runs history::forEachPart with callbacks that count their calls in atomics, since several
 * threads may make them. The counts are read after it returns or throws.
 */
#include "history/base/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace {

TEST(ForEachPart, CallsEveryPartOnceWhateverTheThreads) {
  struct Case {
    std::size_t parts;
    unsigned threads;
  };
  // No parts must mean no call, as calls is then empty; zero threads must still run all 3 parts.
  for (const Case& c : {Case{0, 4}, Case{1, 8}, Case{3, 0}, Case{1000, 1}, Case{1000, 7}}) {
    std::vector<std::atomic<int>> calls(c.parts);
    history::forEachPart(c.parts, c.threads, [&](std::size_t part) { ++calls[part]; });
    for (std::size_t part = 0; part < c.parts; ++part) {
      EXPECT_EQ(calls[part].load(), 1) << c.parts << " parts, " << c.threads << " threads";
    }
  }
}

TEST(ForEachPart, ThrowsAFailureAgainOnceEveryThreadStopped) {
  for (const unsigned threads : {1U, 4U}) {
    std::atomic<std::size_t> begun = 0;
    EXPECT_THROW(history::forEachPart(1000, threads,
                                      [&](std::size_t part) {
                                        ++begun;
                                        if (part == 10) {
                                          throw std::runtime_error("part 10");
                                        }
                                      }),
                 std::runtime_error);
    // One thread takes parts 0 to 10 in order, so 11 begin; with four the count depends on timing
    // and is not checked.
    if (threads == 1) {
      EXPECT_EQ(begun.load(), 11U);  // the parts after it are not begun
    }
  }
}

}  // namespace
