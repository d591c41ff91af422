// Rows of a report made in ranges on several threads and written in order.
// Stage: write; includes base, read, model, class.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace history {

/// Makes row i of [0, rows) with `append(text, i)`, in ranges of rows, on at
/// most `threads` threads, and hands each range's text to `put` in the
/// order of the rows. On one thread each range goes out as soon as it is
/// made, in one string whose room is reused.
void makeRowsInRanges(std::size_t rows, unsigned threads,
                      const std::function<void(std::string&, std::size_t)>& append,
                      const std::function<void(std::string_view)>& put);

}  // namespace history
