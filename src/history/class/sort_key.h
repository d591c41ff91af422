// The orders a class's students can be shown in.
// Stage: class; includes base, read, model.
#pragma once

namespace history {

/// Orders of the students; all but name put the worst first.
enum class SortKey { name, recent, trend, idle, tests, growth };

}  // namespace history
