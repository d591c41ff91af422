#include "history/live/live.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "history/base/messages.h"
#include "history/base/timestamp.h"
#include "history/live/follower.h"
#include "history/live/lesson.h"
#include "history/live/live_screen.h"
#include "history/live/live_writers.h"
#include "history/write/output_file.h"

namespace history {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

void noteStop(int /*signal*/) { stopSignal = 1; }

// Ctrl-C, SIGTERM and SIGHUP end the view the way q does. Set before the
// screen is taken, so that the terminal library keeps these and does not
// end the program itself.
void catchStops() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

// True when a key waits on standard input: a long reading gives way to it.
bool keyWaits() {
  pollfd keys{STDIN_FILENO, POLLIN, 0};
  return poll(&keys, 1, 0) > 0;
}

// Now, as seconds of the local time that entries show.
std::int64_t nowSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return secondsOf({true, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec});
}

// Replaces the page at `path` whole, as -o replaces a report, so that a
// browser reloading it never reads half of it. False, with errno set, when
// it cannot.
bool replacePage(const std::string& path, const LessonView& view, const LiveHeader& header) {
  SafeOutput page;
  int error = page.open(path);
  if (error == 0) {
    writeLessonPage(page.stream(), view, header, LivePageRefreshSeconds);
    error = page.commit();
  }
  errno = error;
  return error == 0;
}

// Sleeps for `milliseconds`, or less when a signal comes.
void pause(int milliseconds) {
  const timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  nanosleep(&wait, nullptr);
}

class LiveRun {
 public:
  explicit LiveRun(const LiveRequest& request)
      : request_(request),
        lesson_(Lesson::ofClass(request.roster, request.selection.foldNames)),
        follower_(request.arguments, request.selection, lesson_, Follower::SliceBytes,
                  request.starts ? &*request.starts : nullptr) {}

  // One check of the files, the page replaced when something changed or
  // its figures may have moved on (each refresh). True when reading stopped
  // before the end, for `interrupted` or its time: the next check is due at
  // once.
  bool check(const std::function<bool()>& interrupted) {
    const auto [changed, more] = follower_.check(interrupted);
    const std::vector<std::string> said = follower_.takeProblems();
    problems_.insert(problems_.end(), said.begin(), said.end());
    if (request_.page &&
        (changed || ++checksSincePage_ * LiveCheckMilliseconds >= LivePageRefreshSeconds * 1000)) {
      checksSincePage_ = 0;
      if (!replacePage(*request_.page, lesson_.viewAt(nowSeconds()), follower_.header()) &&
          !pageFailed_) {
        pageFailed_ = true;
        problems_.push_back("cannot write '" + safeText(*request_.page, Display{}) +
                            "': " + std::strerror(errno));
      }
    }
    return more;
  }

  std::vector<ScreenLine> screen(std::size_t columns, std::size_t rows) {
    std::vector<ScreenLine> shown =
        screenLines(lesson_.viewAt(nowSeconds()), follower_.header(), request_.display, columns,
                    rows > problems_.size() ? rows - problems_.size() : 0);
    for (const std::string& problem : problems_) {
      shown.insert(shown.end() - 1, {fitToWidth(problem, columns), ScreenLine::Look::alert});
    }
    return shown;
  }

  // A line per test into a pipe or file until a signal; false on a write error.
  bool writeLines() {
    while (stopSignal == 0) {
      const bool more = check([] { return stopSignal != 0; });
      for (const std::string& problem : std::exchange(problems_, {})) {
        complain("%s", problem.c_str());
      }
      // What a reading in several slices gave is written once it is whole,
      // in the order of the tests' ends, as one reading would have written it.
      for (const FinishedTest& test : more ? std::vector<FinishedTest>{} : follower_.takeFresh()) {
        const std::string line =
            request_.json ? testJsonLine(test) : testLine(test, request_.display);
        // A reader that stopped reading holds the writes up: a signal then
        // ends the run, not only the one write it cut short.
        if (stopSignal != 0 || std::fputs(line.c_str(), stdout) == EOF) {
          break;
        }
      }
      if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return false;
      }
      if (!more) {
        pause(LiveCheckMilliseconds);
      }
    }
    return true;
  }

  // The problems the screen showed, on standard error once it is given back.
  void sayProblems() const {
    for (const std::string& problem : problems_) {
      complain("%s", problem.c_str());
    }
  }

  // The page could not be written, or no file could be followed.
  [[nodiscard]] bool failed() const { return pageFailed_ || follower_.followedNone(); }

 private:
  const LiveRequest& request_;
  Lesson lesson_;
  Follower follower_;
  std::vector<std::string> problems_;
  int checksSincePage_ = 0;
  bool pageFailed_ = false;
};

}  // namespace

int followLive(const LiveRequest& request) {
  catchStops();
  LiveRun run(request);
  if (isatty(STDOUT_FILENO) != 0 && !request.json && canDrawScreen()) {
    const bool drawn =
        runScreen([&](std::size_t columns, std::size_t rows) { return run.screen(columns, rows); },
                  [&] { return run.check([] { return stopSignal != 0 || keyWaits(); }); },
                  [] { return stopSignal != 0; }, LiveCheckMilliseconds);
    if (drawn) {
      run.sayProblems();
      return run.failed() ? 1 : 0;
    }
  }
  const bool written = run.writeLines();
  return written && !run.failed() ? 0 : 1;
}

}  // namespace history
