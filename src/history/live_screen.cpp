/*
 * Shows the live view on a terminal through curses, looping over a key wait, a check when due and
 * a redraw until q or a stop request. The content is asked for anew at each draw with the current
 * size, so a resize needs only another draw. Without QUILLFEN_HAVE_CURSES both public functions
 * just return false.
 */
#include "history/live_screen.h"

#ifdef QUILLFEN_HAVE_CURSES
#include <curses.h>
#endif

#include <chrono>
#include <cstdio>

namespace history {

#ifdef QUILLFEN_HAVE_CURSES

namespace {

using Clock = std::chrono::steady_clock;

// Keys are looked at this often, so that q and a resize answer at once.
constexpr int KeyWaitMilliseconds = 100;

void draw(const ScreenContent& content) {
  const auto columns = static_cast<std::size_t>(COLS > 0 ? COLS : 0);
  const auto rows = static_cast<std::size_t>(LINES > 0 ? LINES : 0);
  erase();
  int row = 0;
  for (const ScreenLine& line : content(columns, rows)) {
    const attr_t look = line.look == ScreenLine::Look::heading ? A_BOLD
                        : line.look == ScreenLine::Look::alert
                            ? A_BOLD | static_cast<attr_t>(COLOR_PAIR(1))
                            : A_NORMAL;
    attr_set(look, 0, nullptr);
    mvaddnstr(row++, 0, line.text.c_str(), static_cast<int>(line.text.size()));
  }
  attr_set(A_NORMAL, 0, nullptr);
  refresh();
}

}  // namespace

bool canDrawScreen() { return true; }

bool runScreen(const ScreenContent& content, const std::function<bool()>& check,
               const std::function<bool()>& stopRequested, int checkMilliseconds) {
  // newterm returns null when it cannot set up the terminal, where initscr would end the program;
  // the caller then gets false.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    return false;
  }
  cbreak();
  noecho();
  keypad(stdscr, true);
  curs_set(0);
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    init_pair(1, COLOR_RED, -1);
  }
  // getch gives up after this wait, so stopRequested is asked again even when no key comes.
  timeout(KeyWaitMilliseconds);
  bool more = check();
  draw(content);
  auto lastCheck = Clock::now();
  while (!stopRequested()) {
    const int key = getch();
    if (key == 'q' || key == 'Q') {
      break;
    }
    // When the last check returned true, the next is due after one key wait at most, not after
    // checkMilliseconds.
    const bool due =
        more || Clock::now() - lastCheck >= std::chrono::milliseconds(checkMilliseconds);
    if (due) {
      lastCheck = Clock::now();
      more = check();  // the clock and the quiet times move on even when no test came
    }
    if (due || key == KEY_RESIZE) {
      draw(content);
    }
  }
  // endwin restores the terminal and must come before delscreen frees the screen.
  endwin();
  delscreen(screen);
  return true;
}

#else

bool canDrawScreen() { return false; }

bool runScreen(const ScreenContent& /*content*/, const std::function<bool()>& /*check*/,
               const std::function<bool()>& /*stopRequested*/, int /*checkMilliseconds*/) {
  return false;
}

#endif

}  // namespace history
