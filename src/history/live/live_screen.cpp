#include "history/live/live_screen.h"

#ifdef QUILLFEN_HAVE_CURSES
#include <curses.h>
#endif

#include <chrono>
#include <cstdio>
#include <thread>

namespace history {

#ifdef QUILLFEN_HAVE_CURSES

namespace {

using Clock = std::chrono::steady_clock;

// Keys are looked at this often, so that q and a resize answer at once.
constexpr int KeyWaitMilliseconds = 100;

// The colour pair of the alerts, red on the terminal's background.
constexpr short AlertPair = 1;

// `coloured`: the terminal has colours and AlertPair is set up.
void draw(const ScreenContent& content, bool coloured) {
  const auto columns = static_cast<std::size_t>(COLS > 0 ? COLS : 0);
  const auto rows = static_cast<std::size_t>(LINES > 0 ? LINES : 0);
  erase();
  int row = 0;
  for (const ScreenLine& line : content(columns, rows)) {
    const bool alert = line.look == ScreenLine::Look::alert;
    // attr_set takes the pair from its second argument, not from the attributes.
    attr_set(line.look == ScreenLine::Look::plain ? A_NORMAL : A_BOLD,
             alert && coloured ? AlertPair : 0, nullptr);
    mvaddnstr(row++, 0, line.text.c_str(), static_cast<int>(line.text.size()));
  }
  attr_set(A_NORMAL, 0, nullptr);
  refresh();
}

// Waits out the rest of a key's wait begun at `asked`: getch returns at once
// when standard input is at its end, and the loop must not spin then.
void waitOutKeyWait(Clock::time_point asked) {
  std::this_thread::sleep_until(asked + std::chrono::milliseconds(KeyWaitMilliseconds));
}

bool canPlaceCursor();

}  // namespace

bool canDrawScreen() { return true; }

bool runScreen(const ScreenContent& content, const std::function<bool()>& check,
               const std::function<bool()>& stopRequested, int checkMilliseconds) {
  if (!canPlaceCursor()) {
    return false;
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    return false;
  }
  cbreak();
  noecho();
  keypad(stdscr, true);
  curs_set(0);
  const bool coloured =
      has_colors() && start_color() == OK &&
      (use_default_colors() == OK ? init_pair(AlertPair, COLOR_RED, -1)
                                  : init_pair(AlertPair, COLOR_RED, COLOR_BLACK)) == OK;
  timeout(KeyWaitMilliseconds);
  bool more = check();
  draw(content, coloured);
  auto lastCheck = Clock::now();
  while (!stopRequested()) {
    const auto asked = Clock::now();
    const int key = getch();
    if (key == ERR) {
      waitOutKeyWait(asked);
    }
    if (key == 'q' || key == 'Q') {
      break;
    }
    const bool due =
        more || Clock::now() - lastCheck >= std::chrono::milliseconds(checkMilliseconds);
    if (due) {
      lastCheck = Clock::now();
      more = check();  // the clock and the quiet times move on even when no test came
    }
    if (due || key == KEY_RESIZE) {
      draw(content, coloured);
    }
  }
  endwin();
  delscreen(screen);
  return true;
}

#endif

}  // namespace history

#ifdef QUILLFEN_HAVE_CURSES
// Last in the file: term.h's capability macros (lines, columns, ...) would
// rename the names above.
#include <term.h>
#include <unistd.h>

namespace history {
namespace {

// True when standard output's terminal can place the cursor; one that cannot
// (TERM=dumb) would show the screen as one run-on line, and gets lines
// instead. Asked before the screen is taken, so that nothing is sent to it.
bool canPlaceCursor() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    return false;
  }
  const char* place = tigetstr("cup");
  // NOLINTNEXTLINE(*-reinterpret-cast, performance-no-int-to-ptr): terminfo's "cancelled"
  const bool can = place != nullptr && place != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return can;
}

}  // namespace
}  // namespace history

#else

namespace history {

bool canDrawScreen() { return false; }

bool runScreen(const ScreenContent& /*content*/, const std::function<bool()>& /*check*/,
               const std::function<bool()>& /*stopRequested*/, int /*checkMilliseconds*/) {
  return false;
}

}  // namespace history

#endif
