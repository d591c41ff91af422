// One finished test, as the entry that plinkor appended records it.
#pragma once

#include <cstdint>
#include <string>

#include "history/timestamp.h"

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

}  // namespace history
