#include "history/kept_tests.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "history/base/byte_record.h"
#include "history/base/group_index.h"
#include "history/base/messages.h"
#include "history/base/names.h"
#include "history/base/text.h"
#include "history/base/threads.h"
#include "history/base/timestamp.h"
#include "history/model/parallel_reading.h"
#include "history/model/state_file.h"
#include "history/read/shared_names.h"
#include "history/write/html/html_writer.h"
#include "history/write/output_file.h"

namespace history {
namespace {

// The threads of -j, or one for each CPU the process may use.
unsigned jobsOf(const Options& options) { return options.jobs.value_or(usableThreads()); }

ClassRequest classRequestFor(const Options& options,
                             std::optional<std::vector<std::string>> roster) {
  ClassRequest request;
  request.asOfDay = options.asOfDay ? *options.asOfDay : today();
  request.window = {options.sinceDay, options.untilDay};
  request.roster = std::move(roster);
  request.foldNames = options.foldNames;
  request.sort = options.sort;
  request.attentionOnly = options.attentionOnly;
  request.rules.goal = options.goal;
  request.threads = jobsOf(options);
  return request;
}

// A CSV roster's matching (takePupilNames); how the names matched is said
// once.
std::function<void(Students&)> rosterMatcher(const Roster& roster) {
  auto said = std::make_shared<bool>(false);
  return [&roster, said](Students& found) {
    std::vector<std::string> names;
    const RosterMatch match = takePupilNames(roster, found, names);
    if (!*said) {
      sayHowNamesMatched(roster, names, match);
      *said = true;
    }
  };
}

ClassRequest classRequestFor(const Options& options, const std::optional<Roster>& roster) {
  ClassRequest request =
      classRequestFor(options, roster ? std::optional(rosterNames(*roster)) : std::nullopt);
  if (roster && roster->form != Roster::Form::names) {
    request.matchRoster = rosterMatcher(*roster);
  }
  return request;
}

// Each test under a drill name of the roster's "Drill name" column as a test
// of the pupil's name, so that a pupil's several names make one student.
TestUse underRosterNames(const DrillAliases* aliases, TestUse use) {
  if (aliases == nullptr || aliases->empty()) {
    return use;
  }
  return [aliases, use = std::move(use), renamed = TestRecord{}](const TestRecord& test,
                                                                 TestOrder order) mutable {
    const std::string* name = aliases->pupilNameOf(test.player);
    if (name == nullptr) {
      return use(test, order);
    }
    renamed = test;
    renamed.player = *name;
    return use(renamed, order);
  };
}

ModelSettings modelSettingsFor(const Run& run, KeepTests keep) {
  return {keep, run.options.foldNames, run.request.asOfDay, run.aliases ? &*run.aliases : nullptr,
          run.jobs()};
}

// What shapes the figures of a run's model, as text: a state kept under
// other options is not used.
std::string figureOptions(const Run& run) {
  std::string text;
  ByteWriter out(text);
  const Selection& taken = run.selection;
  out.put(taken.player.value_or(std::string(1, '\0')));
  out.put(taken.foldNames);
  out.put(taken.sinceDay.value_or(INT64_MIN));
  out.put(taken.untilDay.value_or(INT64_MIN));
  // A report of a later day goes on from an earlier day's state, counting
  // the week anew; one that leaves later tests out had none of them.
  out.put(taken.leaveOutLater ? run.request.asOfDay : INT64_MIN);
  for (const RosterPupil& pupil :
       run.aliases && !run.aliases->empty() ? run.roster->pupils : decltype(run.roster->pupils){}) {
    out.put(pupil.name);
    for (const std::string& drillName : pupil.drillNames) {
      out.put(drillName);
    }
    out.put(std::string_view("\n"));
  }
  return text;
}

// A state file's bytes, read into memory not cleared first: a district's
// state of 70 MB took 150 ms in blocks appended one by one (bench/RESULTS.md),
// 42 to 61 ms into a string cleared first, 36 to 53 ms so in one read.
struct SavedBytes {
  std::unique_ptr<char[]> bytes;  // NOLINT(*-avoid-c-arrays): filled by read(), not cleared
  std::size_t size = 0;
  [[nodiscard]] std::string_view view() const { return {bytes.get(), size}; }
};

// Reads [from, until) of `fd` into `bytes` at the same places; how many of
// them came before a read failed or the file ended.
std::size_t readPiece(int fd, char* bytes, std::size_t from, std::size_t until) {
  std::size_t at = from;
  while (at < until) {
    const ssize_t part = pread(fd, bytes + at, until - at, static_cast<off_t>(at));
    if (part < 0 && errno == EINTR) {
      continue;
    }
    if (part <= 0) {
      break;
    }
    at += static_cast<std::size_t>(part);
  }
  return at - from;
}

// The bytes of the state file at `path`; none when there is none yet, or it
// is no regular file (writing it then says why). It is read in pieces on
// `threads` threads, each faulting its own pages in: a district's 76 MB in
// 17 to 28 ms on 15 threads, where one read took 36 to 45. What came before
// a read that failed, or a file cut meanwhile, is no state.
std::optional<SavedBytes> savedStateAt(const std::string& path, unsigned threads) {
  constexpr std::size_t Piece = std::size_t{4} << 20U;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  SavedBytes saved{std::make_unique_for_overwrite<char[]>(size), 0};  // NOLINT(*-avoid-c-arrays)
  std::vector<std::size_t> got(size / Piece + 1);
  forEachPart(got.size(), threads, [&](std::size_t piece) {
    got[piece] =
        readPiece(fd, saved.bytes.get(), piece * Piece, std::min(size, (piece + 1) * Piece));
  });
  close(fd);
  for (std::size_t piece = 0; piece < got.size(); ++piece) {
    saved.size += got[piece];
    if (got[piece] < std::min(size, (piece + 1) * Piece) - piece * Piece) {
      break;  // what came after a gap is no part of the state
    }
  }
  return saved;
}

std::optional<std::string_view> viewOf(const std::optional<SavedBytes>& saved) {
  return saved ? std::optional(saved->view()) : std::nullopt;
}

// Puts the state `bytes` in place of the file at `path`, whole or not at
// all; false after saying why it could not.
bool keepState(const std::string& path, const std::string& bytes) {
  SafeOutput out;
  int error = out.open(path);
  if (error == 0) {
    std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
    error = out.commit();
  }
  if (error != 0) {
    complain("cannot keep the state in '%s': %s", safeText(path, Display{}).c_str(),
             std::strerror(error));
  }
  return error == 0;
}

// The model read on from the state of --state, which then keeps the new one.
ModelReading readModelGoingOn(const Run& run, const ModelSettings& settings, bool& kept) {
  const std::string& path = *run.options.state;
  ModelReading reading{Model(settings.keep, settings.foldNames), {}};
  reading.model.countWeekTo(settings.weekTo);
  const std::optional<SavedBytes> saved = savedStateAt(path, run.jobs());
  StateReading going = readGoingOn(
      run.options.files, run.selection, settings.aliases, reading.model, {.jobs = settings.jobs},
      {QUILLFEN_VERSION, figureOptions(run), run.request.asOfDay}, viewOf(saved));
  if (!going.ignored.empty()) {
    complain("ignoring the state in '%s': %s; every file is read",
             safeText(path, Display{}).c_str(), going.ignored.c_str());
  }
  kept = going.next.empty() || keepState(path, going.next);
  reading.files = std::move(going.files);
  return reading;
}

// Each group's figures, the groups sorted.
Kept keepFigures(const Run& run) {
  Kept kept;
  const ModelSettings settings = modelSettingsFor(run, KeepTests::no);
  ModelReading reading = run.options.state ? readModelGoingOn(run, settings, kept.stateKept)
                                           : readModel(run.options.files, run.selection, settings);
  reading.model.sortGroups(run.jobs());
  kept.files = std::move(reading.files);
  kept.model.emplace(std::move(reading.model));
  return kept;
}

// Each group with its every test, oldest first.
Kept keepEveryTest(const Run& run) {
  ModelReading reading =
      readModel(run.options.files, run.selection, modelSettingsFor(run, KeepTests::yes));
  Kept kept;
  kept.files = std::move(reading.files);
  kept.groups = std::move(reading.model).groups();
  return kept;
}

// The tests a page reads. Its charts need every test, but the page of a
// class of more than StudentsWithCharts students holds none: once more
// players than that are seen, the tests are let go, and the rest is read as
// fast as the terminal report reads (400,000 tests by 20,000 players: 0.8 s
// kept, 0.3 s let go; see bench/RESULTS.md).
class PageTests {
 public:
  PageTests(bool foldNames, std::int64_t weekEndDay)
      : figures_(KeepTests::no, foldNames),
        tests_(std::in_place, KeepTests::yes, foldNames),
        foldNames_(foldNames) {
    figures_.countWeekTo(weekEndDay);
    tests_->countWeekTo(weekEndDay);
  }

  void add(const TestRecord& test, TestOrder order) {
    if (!tests_) {
      figures_.add(test, order);
      return;
    }
    tests_->add(test, order);
    figures_.add(test, order);
    players_.insert(nameKey(test.player, foldNames_));
    if (players_.size() > StudentsWithCharts) {
      tests_.reset();
      players_.clear();
    }
  }

  std::vector<Group> groups() && {
    return tests_ ? std::move(*tests_).groups() : std::move(figures_).groups();
  }

 private:
  Model figures_;
  std::optional<Model> tests_;
  NameSet players_;  // names come from files: keyed hash
  bool foldNames_;
};

Kept keepPageTests(const Run& run) {
  PageTests tests(run.options.foldNames, run.request.asOfDay);
  Kept kept;
  kept.files = readTests(run.options.files, run.selection,
                         underRosterNames(run.aliases ? &*run.aliases : nullptr,
                                          [&](const TestRecord& test, TestOrder order) {
                                            tests.add(test, order);
                                            return true;
                                          }),
                         run.jobs());
  kept.groups = std::move(tests).groups();
  return kept;
}

// The week tallies alone, not the model: on the class benchmark the
// gradebook takes less memory than --students (bench/RESULTS.md).
Kept keepWeeks(const Run& run) {
  Kept kept;
  WeekBook& book = kept.weeks.emplace(run.options.foldNames);
  kept.files = readTests(run.options.files, run.selection,
                         underRosterNames(run.aliases ? &*run.aliases : nullptr,
                                          [&](const TestRecord& test, TestOrder order) {
                                            book.add(test, order.when);
                                            return true;
                                          }),
                         run.jobs());
  return kept;
}

// The tests' CSV rows, each naming its student as the class report does:
// with --exact-names and no CSV roster the entry's spelling is the
// student's, and rows go as read; with folded names, or a CSV roster's
// matching, that takes every test first, so the rows are held beside the
// figures that name them, read through the roster's drill names as every
// model is.
Kept keepRows(const Run& run) {
  Kept kept;
  writeCsvHeader(run.out);
  const Display* terminal = run.terminal();
  if (run.options.foldNames || run.request.matchRoster) {
    kept.model.emplace(KeepTests::no, run.options.foldNames);
    kept.heldRows = std::make_unique<HeldCsv>(terminal, run.options.foldNames);
  }
  const TestRecord* read = nullptr;  // the test as read, whose row keeps its player's bytes
  TestUse hold = underRosterNames(run.aliases ? &*run.aliases : nullptr,
                                  [&](const TestRecord& grouped, TestOrder order) {
                                    kept.model->add(grouped, order);
                                    kept.heldRows->add(*read, grouped.player);
                                    return true;
                                  });
  kept.files = readTests(
      run.options.files, run.selection,
      [&](const TestRecord& test, TestOrder order) {
        if (!kept.heldRows) {
          writeCsvRow(run.out, test, test.player, terminal);
          return std::ferror(run.out) == 0;
        }
        read = &test;
        return hold(test, order);
      },
      run.jobs());
  if (kept.model) {
    kept.model->sortGroups(run.jobs());
  }
  return kept;
}

}  // namespace

Run::Run(const Options& asked, std::FILE* stream, Display shown,
         const std::optional<Roster>& classRoster)
    : options(asked),
      out(stream),
      display(shown),
      roster(classRoster),
      selection(selectionFor(asked)),
      request(classRequestFor(asked, classRoster)),
      aliases(classRoster ? std::optional<DrillAliases>(*classRoster) : std::nullopt) {}

unsigned Run::jobs() const { return jobsOf(options); }

const Display* Run::terminal() const { return isatty(fileno(out)) != 0 ? &display : nullptr; }

ModelReading readModel(const std::vector<std::string>& files, const Selection& selection,
                       const ModelSettings& settings) {
  ModelReading reading{Model(settings.keep, settings.foldNames), {}};
  reading.model.countWeekTo(settings.weekTo);
  reading.files =
      readIntoModel(files, selection, settings.aliases, reading.model, {.jobs = settings.jobs});
  return reading;
}

Kept keepTests(Keeping keeping, const Run& run) {
  switch (keeping) {
    case Keeping::figures:
      return keepFigures(run);
    case Keeping::everyTest:
      return keepEveryTest(run);
    case Keeping::pageTests:
      return keepPageTests(run);
    case Keeping::weekTallies:
      return keepWeeks(run);
    case Keeping::rowsInOrder:
      return keepRows(run);
    case Keeping::followed:
      break;
  }
  return {};
}

std::optional<LessonStarts> lessonStartsFor(const Options& options, std::int64_t day) {
  if (!options.state) {
    return std::nullopt;
  }
  const std::optional<SavedBytes> saved = savedStateAt(*options.state, jobsOf(options));
  return saved ? LessonStarts::of(saved->view(), {QUILLFEN_VERSION, {}}, day) : std::nullopt;
}

std::int64_t today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// A report is made on the --as-of day, and tests that started after it are
// left out; on today, they are kept.
Selection selectionFor(const Options& options) {
  Selection selection{options.player, options.foldNames, options.sinceDay, options.untilDay};
  selection.reportDay = options.asOfDay ? *options.asOfDay : today();
  selection.leaveOutLater = options.asOfDay.has_value();
  return selection;
}

}  // namespace history
