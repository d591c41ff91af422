#include "history/write/rows_on_threads.h"

#include <algorithm>
#include <vector>

#include "history/base/threads.h"

namespace history {
namespace {

// Enough rows that a range's start costs nothing; on one thread each range
// of so many goes out as soon as it is made.
constexpr std::size_t LeastRows = 256;

// The rows of the range r of `ranges`, appended to `text`.
void appendRange(std::string& text, std::size_t rows, std::size_t r, std::size_t ranges,
                 const std::function<void(std::string&, std::size_t)>& append) {
  for (std::size_t row = r * rows / ranges; row < (r + 1) * rows / ranges; ++row) {
    append(text, row);
  }
}

}  // namespace

void makeRowsInRanges(std::size_t rows, unsigned threads,
                      const std::function<void(std::string&, std::size_t)>& append,
                      const std::function<void(std::string_view)>& put) {
  const std::size_t ranges = threads <= 1 ? std::max<std::size_t>(rows / LeastRows, 1)
                                          : partsFor(rows, threads, LeastRows);
  if (threads <= 1) {
    std::string text;
    for (std::size_t r = 0; r < ranges; ++r) {
      text.clear();
      appendRange(text, rows, r, ranges, append);
      put(text);
    }
    return;
  }
  std::vector<std::string> texts(ranges);
  forEachPart(ranges, threads,
              [&](std::size_t r) { appendRange(texts[r], rows, r, ranges, append); });
  for (const std::string& text : texts) {
    put(text);
  }
}

}  // namespace history
