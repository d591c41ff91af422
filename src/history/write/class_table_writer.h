// The default report of plinkor-history: one row per student for a teacher,
// with the flags that ask for attention and the class line under it.
// Stage: write; includes base, read, model, class.
#pragma once

#include <cstddef>
#include <cstdio>

#include "history/base/text.h"
#include "history/class/students.h"

namespace history {

/// How wide names may be: at most `columns` for the whole row on a terminal;
/// never cut into a pipe or a file (columns 0).
struct TableWidth {
  std::size_t columns = 0;
};

/// Writes the report's students, one row each: name, the bound of the
/// latest test, tests at every bound, the last test's day, the recent
/// percent, the trend, idle days and the attention words; then those not on
/// the roster, and the class line.
void writeClassTable(std::FILE* out, const ClassReport& report, Display display, TableWidth width);

}  // namespace history
