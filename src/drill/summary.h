// The summary after a test: on the screen, and as an entry in records.txt.
#pragma once

#include <cstdint>

#include "console/clock.h"

namespace drill {

/// The publisher's address, shown in the banner and in every summary header.
constexpr const char* PublisherAddress = "quillfen.example.org";

/// The file in the working directory that every finished test is appended to.
constexpr const char* RecordsFileName = "records.txt";

/// Prints the nine summary lines of a test and appends its nine-line entry to
/// records.txt. The entry leaves the program in one write to the file opened
/// for appending, so concurrent players never interleave lines. A file that
/// cannot be opened or written changes nothing on the screen and shows no
/// message.
void writeTestSummary(const char* playerName, std::int32_t addendLimit, std::int32_t rightCount,
                      console::CalendarTime startTime, console::CalendarTime endTime);

}  // namespace drill
