// Messages to the user, each on standard error behind the program's name.
// Stage: base; includes no other stage.
#pragma once

namespace history {

/// Prints "plinkor-history: " and the formatted message, then a newline, to
/// standard error.
[[gnu::format(printf, 1, 2)]] void complain(const char* format, ...);

}  // namespace history
