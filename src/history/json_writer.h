// The --json report: the class's students, their figures per bound, their
// flags and the class line, as one JSON document (RFC 8259) for programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "history/model.h"
#include "history/students.h"

namespace history {

/// The days the report was made for, as the command line gave them.
struct JsonWindow {
  std::optional<std::int64_t> sinceDay;
  std::optional<std::int64_t> untilDay;
};

/// Writes `report` over `groups` (in the model's order, which the students'
/// group indices name) as one JSON document and a newline. Each group's
/// tests go in too where the groups hold them (with --player).
void writeJson(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const JsonWindow& window);

}  // namespace history
