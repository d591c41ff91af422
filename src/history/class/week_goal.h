// The week's practice a teacher asks of each student (--goal).
// Stage: class; includes base, read, model.
#pragma once

#include <cstdint>

namespace history {

/// Days with a test, and minutes, in the 7 days that end on the report's day.
struct WeekGoal {
  std::int64_t days = 0;
  std::int64_t minutes = 0;
};

}  // namespace history
