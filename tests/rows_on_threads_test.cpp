/*
 * Compares the text makeRowsInRanges hands over, range by range, with the same rows made in a
 * plain loop.
 */
#include "history/write/rows_on_threads.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

TEST(RowsInRanges, EveryRowOnceInOrderWhateverTheThreads) {
  struct Case {
    std::size_t rows;
    unsigned threads;
  };
  for (const Case& c : {Case{0, 1}, Case{0, 4}, Case{1, 4}, Case{255, 3}, Case{1283, 1},
                        Case{1283, 3}, Case{20000, 16}}) {
    std::string expected;
    for (std::size_t row = 0; row < c.rows; ++row) {
      expected += std::to_string(row) + '\n';
    }
    std::string written;
    // The row maker writes only to the text it is given. The second callback appends to one shared
    // string without a lock, so its calls must not overlap and must come in row order.
    history::makeRowsInRanges(
        c.rows, c.threads,
        [](std::string& text, std::size_t row) { text += std::to_string(row) + '\n'; },
        [&](std::string_view range) { written += range; });
    EXPECT_EQ(written, expected) << c.rows << " rows, " << c.threads << " threads";
  }
}

}  // namespace
