// The summary after a test: on the screen, and as an entry in records.txt.
#pragma once

#include <cstdint>

#include "console/clock.h"

namespace drill {

/// Prints the nine summary lines of a test and appends its nine-line entry to
/// records.txt. A file that cannot be opened or written changes nothing on
/// the screen and shows no message.
void writeTestSummary(const char* playerName, std::int32_t addendLimit, std::int32_t rightCount,
                      console::CalendarTime startTime, console::CalendarTime endTime);

}  // namespace drill
