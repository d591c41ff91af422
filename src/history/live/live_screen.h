// The live view's full screen on a terminal.
// Stage: live; includes base, read, model, class, write.
#pragma once

#include <functional>

#include "history/live/live_writers.h"

namespace history {

/// True when this build can draw a full screen (it was built with ncursesw).
bool canDrawScreen();

/// What the screen asks of the view: its lines for a size, `columns` wide
/// and at most `rows` high, made anew for each drawing.
using ScreenContent = std::function<std::vector<ScreenLine>(std::size_t columns, std::size_t rows)>;

/// Takes the terminal on standard output (and keys from standard input) and
/// draws `content` after each call of `check`, and on resize, with `check`
/// called every `checkMilliseconds`, and at once again after a call that
/// returns true (it has more to read).
/// Ends on `q`, or once `stopRequested` returns true (a signal came); the
/// terminal is left as it was found. False when the terminal could not be
/// taken.
bool runScreen(const ScreenContent& content, const std::function<bool()>& check,
               const std::function<bool()>& stopRequested, int checkMilliseconds);

}  // namespace history
