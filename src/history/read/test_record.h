// One finished test, as the entry that plinkor appended records it.
// Stage: read; includes base.
#pragma once

#include <cstdint>
#include <string>

#include "history/base/timestamp.h"

namespace history {

/// One finished test, as its entry records it.
struct TestRecord {
  std::string player;  // bytes exactly as written
  Timestamp start;
  Timestamp end;
  double elapsedSeconds = 0;
  std::int32_t problems = 0;
  std::int32_t bound = 0;
  std::int32_t right = 0;
  std::int32_t percent = 0;
  std::string grade;
  std::int32_t score = 0;
};

/// Where a test stands among the others: by its start time, and by the order
/// read where the start is unknown or the same. A test whose start is unknown
/// takes the time of the test read before it in the same file.
struct TestOrder {
  std::int64_t when = 0;       // seconds of the local time the entry shows
  std::uint64_t sequence = 0;  // how many tests were read before it
  friend bool operator<(const TestOrder& a, const TestOrder& b) {
    return a.when != b.when ? a.when < b.when : a.sequence < b.sequence;
  }
};

}  // namespace history
