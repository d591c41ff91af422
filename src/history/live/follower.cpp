#include "history/live/follower.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <iterator>
#include <utility>

#include "history/base/group_index.h"
#include "history/read/inputs.h"

namespace history {

Follower::Follower(std::vector<std::string> arguments, Selection selection, Lesson& lesson,
                   std::uint64_t sliceBytes, const LessonStarts* starts)
    : arguments_(std::move(arguments)),
      sliceBytes_(sliceBytes),
      starts_(starts),
      state_(std::move(selection)),
      lesson_(lesson) {}

Follower::Outcome Follower::check(const std::function<bool()>& interrupted) {
  using Clock = std::chrono::steady_clock;
  Outcome outcome;
  const auto started = Clock::now();
  if (started >= nextLook_) {
    // Looking through thousands of folders costs more than following their
    // files: it is done as often as keeps it at WalkShare of the time.
    const std::int64_t before = cpuNanoseconds();
    outcome.changed = discover();
    nextLook_ = started + std::chrono::nanoseconds((cpuNanoseconds() - before) * WalkShare);
  }
  for (auto& [path, followed] : files_) {
    for (bool more = true; more;) {
      bool read = false;
      outcome.changed = follow(path, followed, more, read) || outcome.changed;
      // A file that was read gives the loop its turn to look at keys and signals.
      if (read && (interrupted() ||
                   Clock::now() - started >= std::chrono::milliseconds(CheckMilliseconds))) {
        outcome.more = true;
        return outcome;
      }
    }
  }
  return outcome;
}

std::int64_t Follower::cpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The fresh tests by their end, those of one end in the order met, each
// named as the table shows the student. Each name is looked up once, and the
// ends are sorted with their places rather than the tests moved about: a
// lesson of 750,000 tests by 50,000 students, read from a state, took 0.35
// to 0.40 s here (the students judged once among it) where a lookup a test
// and a stable sort of the tests took 0.60 to 0.65.
std::vector<FinishedTest> Follower::takeFresh() {
  NameMap<std::string> shown;
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(fresh_.size());
  for (std::size_t at = 0; at < fresh_.size(); ++at) {
    FinishedTest& test = fresh_[at];
    auto [place, added] = shown.try_emplace(test.name);
    if (added) {
      place->second = lesson_.shownNameOf(test.name);
    }
    test.name = place->second;
    order.emplace_back(test.end, at);
  }
  std::sort(order.begin(), order.end());
  std::vector<FinishedTest> sorted;
  sorted.reserve(fresh_.size());
  for (const auto& [end, at] : order) {
    sorted.push_back(std::move(fresh_[at]));
  }
  fresh_.clear();
  return sorted;
}

LiveHeader Follower::header() const {
  LiveHeader header;
  header.sinceDay = state_.selection.sinceDay.value_or(0);
  header.files = files_.size();
  header.filesGone = static_cast<std::size_t>(
      std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f.second.gone; }));
  header.shrunk = shrunk_;
  return header;
}

bool Follower::discover() {
  // The folders that stand as they were listed are not listed again.
  Inputs inputs = expandInputs(arguments_, &listings_);
  for (std::string& problem : inputs.problems) {
    sayOnce(std::move(problem));
  }
  bool added = false;
  for (std::string& path : inputs.files) {
    if (!files_.contains(path)) {
      const auto placed = files_.emplace(std::piecewise_construct, std::forward_as_tuple(path),
                                         std::forward_as_tuple(path, ++numbers_));
      placed.first->second.said = saidMissing(path);
      if (starts_ != nullptr) {
        placed.first->second.file->skipTo(starts_->startOf(path));
      }
      added = true;
    }
  }
  return added;
}

// A folder that cannot be read is met at every look: said the first time.
void Follower::sayOnce(std::string problem) {
  if (said_.insert(problem).second) {
    problems_.push_back(std::move(problem));
  }
}

// Says, as the report would, that a file named is not there; true if so.
bool Follower::saidMissing(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    return false;
  }
  problems_.push_back(readingProblem(path, {.status = ReadStatus::cannotOpen, .error = errno}));
  return true;
}

// One slice of the file; `more` when it has more to read, `read` when it was
// opened and read.
bool Follower::follow(const std::string& path, Followed& followed, bool& more, bool& read) {
  std::vector<TestRecord> tests;
  const ReadResult result = followed.file->read(
      state_,
      [&](const TestRecord& test, TestOrder) {
        tests.push_back(test);
        return true;
      },
      false, sliceBytes_);
  more = result.more;
  followedAny_ = followedAny_ || result.status == ReadStatus::read;
  read = result.bytes > 0 || result.restarted;
  if (result.status == ReadStatus::cannotOpen &&
      (result.error == ENOENT || result.error == ENOTDIR)) {
    return !std::exchange(followed.gone, true);  // its tests stay; the view says it is gone
  }
  const bool back = std::exchange(followed.gone, false);
  if (result.status != ReadStatus::read && !followed.said) {
    followed.said = true;
    problems_.push_back(readingProblem(path, result));
  }
  const bool readable = result.status == ReadStatus::read || result.status == ReadStatus::readError;
  return (readable && take(path, followed, tests, result)) || back;
}

// The tests one slice of a file gave; true when the lesson changed. A file
// read anew changes the lesson once its reading is through.
bool Follower::take(const std::string& path, Followed& followed, std::vector<TestRecord>& tests,
                    const ReadResult& result) {
  if (result.restarted && !followed.before) {
    followed.before = std::make_unique<std::vector<TestRecord>>(std::move(followed.tests));
    followed.tests.clear();
  }
  followed.shrank = followed.shrank || result.shrank;
  if (followed.before) {
    followed.tests.insert(followed.tests.end(), std::make_move_iterator(tests.begin()),
                          std::make_move_iterator(tests.end()));
    if (result.more) {
      return false;
    }
    const std::size_t before = std::exchange(followed.before, nullptr)->size();
    if (std::exchange(followed.shrank, false) && before > followed.tests.size()) {
      sayShrunk(path, before - followed.tests.size());
    }
    return rebuild();
  }
  for (TestRecord& test : tests) {
    add(followed.number, test);
    followed.tests.push_back(std::move(test));
  }
  return !tests.empty();
}

void Follower::add(std::uint32_t file, const TestRecord& test) {
  if (copies_.isNew(test, file)) {
    lesson_.add(test);
    shown_.push_back(test);
    fresh_.push_back(finishedOf(test));
  }
}

// The lesson made anew from every file's tests, as a view started now would
// make it; what it did not hold before is fresh.
bool Follower::rebuild() {
  CopyFilter copies(true);
  Lesson lesson = lesson_.anew();
  std::vector<TestRecord> shown;
  for (const auto& [path, followed] : files_) {
    for (const TestRecord& test : followed.before ? *followed.before : followed.tests) {
      if (copies.isNew(test, followed.number)) {
        lesson.add(test);
        shown.push_back(test);
      }
    }
  }
  CopyFilter difference(true);
  for (const TestRecord& test : shown_) {
    difference.isNew(test, 1);
  }
  for (const TestRecord& test : shown) {
    if (difference.isNew(test, 2)) {
      fresh_.push_back(finishedOf(test));
    }
  }
  copies_ = std::move(copies);
  lesson_ = std::move(lesson);
  shown_ = std::move(shown);
  return true;
}

void Follower::sayShrunk(const std::string& path, std::size_t went) {
  std::string said = "'";
  said += safeText(path, Display{});
  said += "' shrank: ";
  said += std::to_string(went);
  said += " of its tests went";
  shrunk_.push_back(said);
  problems_.push_back(std::move(said));
}

}  // namespace history
