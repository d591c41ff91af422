#include "history/live.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "history/inputs.h"
#include "history/lesson.h"
#include "history/live_screen.h"
#include "history/live_writers.h"
#include "history/messages.h"
#include "history/output_file.h"
#include "history/timestamp.h"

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

// Now, as seconds of the local time that entries show.
std::int64_t nowSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return secondsOf({true, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec});
}

// The records files of the arguments, each followed from where it was
// read to; files that appear in a folder later are followed too.
class Follower {
 public:
  Follower(const LiveRequest& request, Lesson& lesson)
      : arguments_(request.arguments), state_(request.selection, true), lesson_(lesson) {
    state_.windowFirst = true;  // the lesson's tests alone are remembered
  }

  // Reads what each file gained; true when the lesson or the files changed.
  bool check() {
    bool changed = discover();
    for (auto& [path, followed] : files_) {
      changed = follow(path, followed) || changed;
    }
    return changed;
  }

  // The tests that came since the last call, in the order of their ends.
  std::vector<FinishedTest> takeFresh() {
    std::stable_sort(fresh_.begin(), fresh_.end(),
                     [](const FinishedTest& a, const FinishedTest& b) { return a.end < b.end; });
    return std::exchange(fresh_, {});
  }

  [[nodiscard]] LiveHeader header() const {
    LiveHeader header;
    header.sinceDay = state_.selection.sinceDay.value_or(0);
    header.files = files_.size();
    header.filesGone = static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f.second.gone; }));
    return header;
  }

  // What went wrong with a file, each said once.
  std::vector<std::string> takeProblems() { return std::exchange(problems_, {}); }

  // True when no file could be followed at all.
  [[nodiscard]] bool followedNone() const { return !followedAny_; }

 private:
  struct Followed {
    std::unique_ptr<RecordsFile> file;
    bool gone = false;
    bool said = false;  // its problem was said
  };

  bool discover() {
    // Every second: the folders that stand as they were are not listed again.
    Inputs inputs = expandInputs(arguments_, &listings_);
    for (std::string& problem : inputs.problems) {
      sayOnce(std::move(problem));
    }
    bool added = false;
    for (std::string& path : inputs.files) {
      if (!files_.contains(path)) {
        auto file = std::make_unique<RecordsFile>(path);
        Followed followed{std::move(file)};
        followed.said = saidMissing(path);
        files_.emplace(std::move(path), std::move(followed));
        added = true;
      }
    }
    return added;
  }

  // A folder that cannot be read is met at every check: said the first time.
  void sayOnce(std::string problem) {
    if (said_.insert(problem).second) {
      problems_.push_back(std::move(problem));
    }
  }

  // Says, as the report would, that a file named is not there; true if so.
  bool saidMissing(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
      return false;
    }
    problems_.push_back("cannot read '" + safeText(path, Display{}) + "': " + std::strerror(errno));
    return true;
  }

  bool follow(const std::string& path, Followed& followed) {
    struct stat info {};
    const bool there = stat(path.c_str(), &info) == 0;
    if (there == followed.gone) {
      followed.gone = !there;
      if (!there) {
        return true;  // its tests stay; the view says it is gone
      }
    } else if (!there) {
      return false;
    }
    const std::uint64_t before = lesson_.tests();
    const ReadResult result = followed.file->read(
        state_, [&](const TestRecord& test, TestOrder) { return take(test); }, false);
    followedAny_ = followedAny_ || result.status == ReadStatus::read;
    if (result.status != ReadStatus::read && !followed.said) {
      followed.said = true;
      problems_.push_back(problemOf(path, result));
    }
    return lesson_.tests() != before;
  }

  // A test of the lesson, not a copy (the reading state passes those over).
  bool take(const TestRecord& test) {
    lesson_.add(test);
    fresh_.push_back(finishedOf(test));
    return true;
  }

  static std::string problemOf(const std::string& path, const ReadResult& result) {
    const std::string name = safeText(path, Display{});
    if (result.status == ReadStatus::cannotOpen) {
      return "cannot read '" + name + "': " + std::strerror(result.error);
    }
    return result.status == ReadStatus::outOfMemory ? "out of memory reading '" + name + "'"
                                                    : "error reading '" + name + "'";
  }

  std::vector<std::string> arguments_;
  KeptListings listings_;
  ReadingState state_;
  Lesson& lesson_;
  std::map<std::string, Followed> files_;  // by path: a fixed order
  std::vector<FinishedTest> fresh_;
  std::vector<std::string> problems_;
  std::set<std::string> said_;
  bool followedAny_ = false;
};

// Replaces the page at `path` whole, as -o replaces a report, so that a
// browser reloading it never reads half of it. False, with errno set, when
// it cannot.
bool replacePage(const std::string& path, const LessonView& view, const LiveHeader& header) {
  const int fd = openReplacement(path);
  if (fd < 0) {
    return false;
  }
  // A stream of its own: the file stays open for placeReplacement to name.
  const int copy = dup(fd);
  std::FILE* out = copy < 0 ? nullptr : fdopen(copy, "w");
  if (out == nullptr && copy >= 0) {
    close(copy);
  }
  bool whole = out != nullptr;
  if (whole) {
    writeLessonPage(out, view, header, LivePageRefreshSeconds);
    whole = std::fflush(out) == 0 && std::ferror(out) == 0;
    whole = std::fclose(out) == 0 && whole;
  }
  return placeReplacement(fd, whole);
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
        lesson_(request.roster, request.selection.foldNames),
        follower_(request, lesson_) {}

  // One check of the files, the page replaced when something changed or
  // its figures may have moved on (each refresh).
  bool check() {
    const bool changed = follower_.check();
    const std::vector<std::string> more = follower_.takeProblems();
    problems_.insert(problems_.end(), more.begin(), more.end());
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
    return changed;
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
      check();
      for (const std::string& problem : std::exchange(problems_, {})) {
        complain("%s", problem.c_str());
      }
      for (const FinishedTest& test : follower_.takeFresh()) {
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
      pause(LiveCheckMilliseconds);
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
    const bool drawn = runScreen(
        [&](std::size_t columns, std::size_t rows) { return run.screen(columns, rows); },
        [&] { return run.check(); }, [] { return stopSignal != 0; }, LiveCheckMilliseconds);
    if (drawn) {
      run.sayProblems();
      return run.failed() ? 1 : 0;
    }
  }
  const bool written = run.writeLines();
  return written && !run.failed() ? 0 : 1;
}

}  // namespace history
