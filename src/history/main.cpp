// plinkor-history: players' progress from the records plinkor keeps.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>

#include "console/standard_streams.h"
#include "drill/records_file.h"
#include "history/base/messages.h"
#include "history/base/timestamp.h"
#include "history/class/students.h"
#include "history/live/live.h"
#include "history/model/model.h"
#include "history/model/parallel_reading.h"
#include "history/model/week_book.h"
#include "history/options.h"
#include "history/read/inputs.h"
#include "history/read/reading.h"
#include "history/read/roster.h"
#include "history/write/class_table_writer.h"
#include "history/write/digest_writer.h"
#include "history/write/gradebook_writer.h"
#include "history/write/html/html_cards.h"
#include "history/write/html/html_writer.h"
#include "history/write/json_writer.h"
#include "history/write/output_file.h"
#include "history/write/writers.h"

namespace {

using history::Options;

constexpr int FileError = 1;
constexpr int UsageError = 2;
constexpr std::size_t OutputBlockSize = 1 << 16;

// How much of the report went out.
struct Outcome {
  bool filesRead = true;
  bool written = true;
};

// Names show their own letters wherever the locale's text is UTF-8: on a
// terminal, in a pipe and in a file alike.
history::Display displayFor() {
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  return {codeset == "UTF-8" || codeset == "utf8"};
}

std::size_t terminalColumns(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return history::DefaultColumns;
}

// Notes on damaged files: after a report on the screen, or on standard error
// beside a CSV, so that the CSV stays clean.
void noteSkippedLines(std::FILE* out, const std::vector<history::FileOutcome>& files,
                      bool onScreen) {
  for (const history::FileOutcome& file : files) {
    if (file.skippedLines == 0) {
      continue;
    }
    const auto lines = static_cast<unsigned long long>(file.skippedLines);
    const std::string name = history::safeText(file.name, history::Display{});
    const char* format = lines == 1
                             ? "Skipped %llu line of '%s' that is not part of a whole entry."
                             : "Skipped %llu lines of '%s' that are not part of a whole entry.";
    if (onScreen) {
      std::fprintf(out, format, lines, name.c_str());
      std::fputc('\n', out);
    } else {
      history::complain(format, lines, name.c_str());
    }
  }
}

// Tests that two files hold, on standard error whatever the form: a file of
// the class was copied, and the teacher may want to tidy the folder. Which
// of the two is the copy the tests cannot tell (either may have gone on), so
// the note names both, the one read first first, and calls neither the copy.
void noteCopies(const std::vector<history::FileOutcome>& files) {
  for (const history::FileOutcome& file : files) {
    const std::string name = history::safeText(file.name, history::Display{});
    for (const auto& [holder, count] : file.copiesAlsoIn) {
      const auto tests = static_cast<unsigned long long>(count);
      const std::string other = history::safeText(holder, history::Display{});
      history::complain(tests == 1 ? "%llu test is in both '%s' and '%s': counted once"
                                   : "%llu tests are in both '%s' and '%s': counted once",
                        tests, other.c_str(), name.c_str());
    }
  }
}

// The files that `files` name, folders standing for the records files in
// them; false, after saying why, when a folder could not be looked through
// or holds none.
bool expandFolders(std::vector<std::string>& files) {
  history::Inputs inputs = history::expandInputs(files);
  for (const std::string& problem : inputs.problems) {
    history::complain("%s", problem.c_str());
  }
  for (const std::string& folder : inputs.emptyFolders) {
    history::complain("no records file (records*.txt) in folder '%s'",
                      history::safeText(folder, history::Display{}).c_str());
  }
  files = std::move(inputs.files);
  return inputs.problems.empty() && inputs.emptyFolders.empty();
}

// Today in local time, as days from 1970-01-01: the day a report is made for
// unless --as-of says otherwise.
std::int64_t today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return history::daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The tests the options ask for. A report is made on the --as-of day, and
// tests that started after it are left out; on today, they are kept.
history::Selection selectionFor(const Options& options) {
  history::Selection selection{options.player, options.foldNames, options.sinceDay,
                               options.untilDay};
  selection.reportDay = options.asOfDay ? *options.asOfDay : today();
  selection.leaveOutLater = options.asOfDay.has_value();
  return selection;
}

// The threads that read the files: -j's, or one per CPU the process may use.
history::ParallelReading readingFor(const Options& options) {
  return {.jobs = options.jobs.value_or(history::usableCpus())};
}

// Tests started after the day the report is made on: with --as-of, how many
// were left out; else which files hold them (the tests count; a clock ran
// ahead).
void noteLater(const std::vector<history::FileOutcome>& files, const Options& options) {
  if (options.asOfDay) {
    const auto tests = static_cast<unsigned long long>(std::accumulate(
        files.begin(), files.end(), std::uint64_t{0},
        [](std::uint64_t sum, const history::FileOutcome& file) { return sum + file.later; }));
    if (tests > 0) {
      history::complain(tests == 1 ? "left out %llu test started after %s (--as-of)"
                                   : "left out %llu tests started after %s (--as-of)",
                        tests, history::dayText(*options.asOfDay).c_str());
    }
    return;
  }
  for (const history::FileOutcome& file : files) {
    if (file.later == 0) {
      continue;
    }
    const auto tests = static_cast<unsigned long long>(file.later);
    const std::string name = history::safeText(file.name, history::Display{});
    history::complain(tests == 1
                          ? "'%s' holds %llu test dated after today; its clock may run ahead"
                          : "'%s' holds %llu tests dated after today; its clock may run ahead",
                      name.c_str(), tests);
  }
}

bool allRead(const std::vector<history::FileOutcome>& files) {
  return std::all_of(files.begin(), files.end(), [](const auto& file) { return file.read; });
}

bool anyRead(const std::vector<history::FileOutcome>& files) {
  return std::any_of(files.begin(), files.end(), [](const auto& file) { return file.read; });
}

// The tests' CSV. Each row names its student as the class report does:
// with folded names that takes every test first, so the rows are held; with
// --exact-names the entry's spelling is the student's, and rows go as read.
Outcome writeCsv(std::FILE* out, const Options& options, history::Display display) {
  std::optional<std::vector<std::string>> roster;
  if (options.roster && !(roster = history::readRoster(*options.roster))) {
    return {false, true};  // said why, as the report does
  }
  const history::Display* terminal = isatty(fileno(out)) != 0 ? &display : nullptr;
  history::writeCsvHeader(out);
  history::Model model(history::KeepTests::no, options.foldNames);
  history::HeldCsv held(terminal);
  const auto files =
      history::readTests(options.files, selectionFor(options),
                         [&](const history::TestRecord& test, history::TestOrder order) {
                           if (!options.foldNames) {
                             history::writeCsvRow(out, test, test.player, terminal);
                             return std::ferror(out) == 0;
                           }
                           model.add(test, order);
                           held.add(test);
                           return true;
                         });
  if (options.foldNames) {
    model.sortGroups();
    history::ClassRequest names;  // every student, named as the report names them
    names.asOfDay = options.asOfDay ? *options.asOfDay : today();
    names.roster = std::move(roster);
    names.foldNames = true;
    held.write(out, history::buildClass(model, names));
  }
  noteSkippedLines(out, files, false);
  noteCopies(files);
  noteLater(files, options);
  return {allRead(files), std::ferror(out) == 0};
}

// The days of --since and --until in words: "from 2026-12-07 to 2026-12-13".
std::string windowText(const Options& options) {
  if (options.sinceDay && options.untilDay) {
    return "from " + history::dayText(*options.sinceDay) + " to " +
           history::dayText(*options.untilDay);
  }
  return options.sinceDay ? "from " + history::dayText(*options.sinceDay) + " on"
                          : "up to " + history::dayText(*options.untilDay);
}

std::uint64_t outsideWindow(const std::vector<history::FileOutcome>& files) {
  return std::accumulate(files.begin(), files.end(), std::uint64_t{0},
                         [](std::uint64_t tests, const history::FileOutcome& file) {
                           return tests + file.outsideWindow;
                         });
}

// Tests were found, but none within --since and --until.
void sayNoneInWindow(std::FILE* out, const Options& options, std::uint64_t outside,
                     history::Display display) {
  const std::string whose =
      options.player ? " of player " + history::shownName(*options.player, display) : "";
  const auto count = static_cast<unsigned long long>(outside);
  if (count == 1) {
    std::fprintf(out, "No tests%s %s; the one test found lies outside these days.\n", whose.c_str(),
                 windowText(options).c_str());
  } else {
    std::fprintf(out, "No tests%s %s; all %llu tests found lie outside these days.\n",
                 whose.c_str(), windowText(options).c_str(), count);
  }
}

void sayNothingFound(std::FILE* out, const Options& options,
                     const std::vector<history::FileOutcome>& files, history::Display display) {
  if (const std::uint64_t outside = outsideWindow(files); outside > 0) {
    sayNoneInWindow(out, options, outside, display);
  } else if (options.player) {
    std::fprintf(out, "No finished tests for player %s.\n",
                 history::shownName(*options.player, display).c_str());
  } else if (options.files.size() == 1) {
    std::fprintf(out, "No finished tests in '%s'.\n",
                 history::safeText(options.files[0], display).c_str());
  } else {
    std::fprintf(out, "No finished tests in these %zu files.\n", options.files.size());
  }
}

history::ClassRequest classRequestFor(const Options& options,
                                      std::optional<std::vector<std::string>> roster) {
  history::ClassRequest request;
  request.asOfDay = options.asOfDay ? *options.asOfDay : today();
  request.window = {options.sinceDay, options.untilDay};
  request.roster = std::move(roster);
  request.foldNames = options.foldNames;
  request.sort = options.sort;
  request.attentionOnly = options.attentionOnly;
  request.rules.goal = options.goal;
  return request;
}

// Room for the class table's rows: a terminal's width; into a pipe or a file
// COLUMNS where it is set, else no limit, so that no name is cut.
history::TableWidth tableWidthFor(std::FILE* out) {
  if (isatty(fileno(out)) != 0) {
    return {terminalColumns(out)};
  }
  const char* columns = std::getenv("COLUMNS");
  const long value = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
  return {value > 0 ? static_cast<std::size_t>(value) : 0};
}

// --html -o FOLDER/: a report card per student beside the class page.
bool cardFolder(const Options& options) {
  return options.format == Options::Format::html && options.output && !options.player &&
         history::namesCardFolder(*options.output);
}

// The tests a page reads. Its charts need every test, but the page of a
// class of more than StudentsWithCharts students holds none: once more
// players than that are seen, the tests are let go, and the rest is read as
// fast as the terminal report reads (400,000 tests by 20,000 players: 0.8 s
// kept, 0.3 s let go; see bench/RESULTS.md).
class PageTests {
 public:
  PageTests(bool foldNames, bool keepAll, std::int64_t weekEndDay)
      : figures_(history::KeepTests::no, foldNames),
        tests_(std::in_place, history::KeepTests::yes, foldNames),
        foldNames_(foldNames),
        keepAll_(keepAll) {
    figures_.countWeekTo(weekEndDay);
    tests_->countWeekTo(weekEndDay);
  }

  void add(const history::TestRecord& test, history::TestOrder order) {
    if (!tests_) {
      figures_.add(test, order);
      return;
    }
    tests_->add(test, order);
    if (keepAll_) {
      return;
    }
    figures_.add(test, order);
    players_.insert(history::nameKey(test.player, foldNames_));
    if (players_.size() > history::StudentsWithCharts) {
      tests_.reset();
      players_.clear();
    }
  }

  std::vector<history::Group> groups() && {
    return tests_ ? std::move(*tests_).groups() : std::move(figures_).groups();
  }

 private:
  history::Model figures_;
  std::optional<history::Model> tests_;
  history::NameSet players_;  // names come from files: keyed hash
  bool foldNames_;
  bool keepAll_;
};

// The files a run reads, which -o never writes over: the records and the
// roster.
std::vector<std::string> filesRead(const Options& options) {
  std::vector<std::string> files = options.files;
  if (options.roster) {
    files.push_back(*options.roster);
  }
  return files;
}

// Each test under a drill name of the roster's "Drill name" column as a test
// of the pupil's name, so that a pupil's several names make one student.
history::TestUse underRosterNames(const history::DrillAliases* aliases, history::TestUse use) {
  if (aliases == nullptr || aliases->empty()) {
    return use;
  }
  return [aliases, use = std::move(use), renamed = history::TestRecord{}](
             const history::TestRecord& test, history::TestOrder order) mutable {
    const std::string* name = aliases->pupilNameOf(test.player);
    if (name == nullptr) {
      return use(test, order);
    }
    renamed = test;
    renamed.player = *name;
    return use(renamed, order);
  };
}

// --html: the class page, one player's sections, or a folder of cards.
Outcome writePage(std::FILE* out, const Options& options, const history::ClassRequest& request,
                  const history::DrillAliases* aliases) {
  const bool cards = cardFolder(options);
  PageTests tests(options.foldNames, cards || options.player, request.asOfDay);
  const auto files = history::readTests(
      options.files, selectionFor(options),
      underRosterNames(aliases, [&](const history::TestRecord& test, history::TestOrder order) {
        tests.add(test, order);
        return true;
      }));
  const std::vector<history::Group> groups = std::move(tests).groups();
  const history::ClassReport report = history::buildClass(groups, request);
  noteSkippedLines(out, files, false);
  noteCopies(files);
  noteLater(files, options);
  if (cards) {
    // A card that cannot be written is named with its error: the status is 1.
    const bool written =
        history::writeCardFolder(*options.output, groups, report, filesRead(options));
    return {allRead(files) && written, true};
  }
  const auto player = options.player
                          ? std::optional(history::playerName(groups, request, *options.player))
                          : std::nullopt;
  history::writeHtml(out, groups, report, history::htmlOptionsFor(player));
  return {allRead(files), std::ferror(out) == 0};
}

// The names of the students found.
std::vector<std::string> namesOf(const history::Students& students) {
  std::vector<std::string> names(students.size());
  std::transform(students.begin(), students.end(), names.begin(),
                 [](const history::Student& student) { return student.name; });
  return names;
}

// A CSV roster's matching (matchDrillNames): each student found who is a
// pupil of it takes the pupil's name; how the names matched is said once.
std::function<void(history::Students&)> rosterMatcher(const history::Roster& roster) {
  auto said = std::make_shared<bool>(false);
  return [&roster, said](history::Students& found) {
    const std::vector<std::string> names = namesOf(found);
    const history::RosterMatch match = history::matchDrillNames(roster, names);
    if (!*said) {
      history::sayHowNamesMatched(roster, names, match);
      *said = true;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (match.pupilOf[i]) {
        found[i].name = roster.pupils[*match.pupilOf[i]].name;
      }
    }
  };
}

// Whether a Moodle gradebook can be written: Moodle stops its whole import
// at a user it cannot find, so every student found must be a pupil with an
// id. Says why not.
bool moodleCanTake(const history::Roster& roster, const history::RosterMatch& match,
                   const history::PupilTallies& talliesOf) {
  const std::optional<history::MoodleId> id = history::moodleIdOf(roster);
  if (!id) {
    history::complain(
        "no gradebook written: the roster has no ID number, email or username, "
        "by which Moodle finds its users");
    return false;
  }
  if (!match.unmatched.empty()) {
    history::complain(
        "no gradebook written: Moodle would stop its import at the drill names "
        "of no pupil on the roster");
    return false;
  }
  std::string lacking;
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    if (talliesOf[pupil] != nullptr && (roster.pupils[pupil].*(id->field)).empty()) {
      lacking.append(lacking.empty() ? "" : ", ")
          .append(history::shownName(roster.pupils[pupil].name, history::Display{}));
    }
  }
  if (!lacking.empty()) {
    history::complain("no gradebook written: these pupils have tests but no %s on the roster: %s",
                      id->heading, lacking.c_str());
  }
  return lacking.empty();
}

history::GradebookRequest gradebookRequestFor(const Options& options, const history::WeekBook& book,
                                              std::int64_t asOfDay) {
  history::GradebookRequest request;
  request.form = *options.gradebook == Options::Gradebook::canvas ? history::GradebookForm::canvas
                                                                  : history::GradebookForm::moodle;
  const std::vector<std::int64_t> weeks(book.weeks().begin(), book.weeks().end());
  request.weeks = history::gradebookWeeks(weeks, options.sinceDay, options.untilDay, asOfDay);
  request.daysColumn = options.goal.has_value();
  return request;
}

// --gradebook: the roster's pupils and their weeks, for Canvas or Moodle.
// The week tallies alone are kept, not the model: on the class benchmark
// the gradebook takes less memory than --students (bench/RESULTS.md).
Outcome writeGradebook(std::FILE* out, const Options& options, const history::Roster& roster,
                       std::int64_t asOfDay) {
  history::WeekBook book(options.foldNames);
  const history::DrillAliases aliases(roster);
  const auto files = history::readTests(
      options.files, selectionFor(options),
      underRosterNames(&aliases, [&](const history::TestRecord& test, history::TestOrder order) {
        book.add(test, order.when);
        return true;
      }));
  const std::vector<std::string> names = book.names();
  const history::RosterMatch match = history::matchDrillNames(roster, names);
  history::sayHowNamesMatched(roster, names, match);
  noteSkippedLines(out, files, false);
  noteCopies(files);
  noteLater(files, options);
  history::PupilTallies talliesOf(roster.pupils.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (match.pupilOf[i]) {
      talliesOf[*match.pupilOf[i]] = book.studentOf(names[i]);
    }
  }
  const history::GradebookRequest request = gradebookRequestFor(options, book, asOfDay);
  if (request.form == history::GradebookForm::moodle && !moodleCanTake(roster, match, talliesOf)) {
    return {false, true};
  }
  if (request.form == history::GradebookForm::canvas &&
      roster.form != history::Roster::Form::canvas) {
    history::complain(
        "the roster is no Canvas export: the gradebook gives each pupil's name "
        "(\"Last, First\") and no ids, and Canvas matches its students by name");
  }
  history::writeGradebookRows(roster, talliesOf, request, [out](std::string_view row) {
    std::fwrite(row.data(), 1, row.size(), out);
  });
  return {allRead(files), std::ferror(out) == 0};
}

// --digest -o FOLDER/: a letter per pupil, written beside no report.
bool letterFolder(const Options& options) { return options.digest == Options::Digest::letters; }

// --digest: each pupil's week, from every test of the week and the one
// before, in the form -o asks for.
Outcome writeDigest(std::FILE* out, const Options& options, const history::ClassRequest& request,
                    const std::optional<history::Roster>& roster,
                    const history::DrillAliases* aliases, history::Display display) {
  history::Model model(history::KeepTests::yes, options.foldNames);
  model.countWeekTo(request.asOfDay);
  const auto files = history::readIntoModel(options.files, selectionFor(options), aliases, model,
                                            readingFor(options));
  const std::vector<history::Group> groups = std::move(model).groups();
  const history::ClassReport report = history::buildClass(groups, request);
  noteSkippedLines(out, files, false);
  noteCopies(files);
  noteLater(files, options);
  const history::Digest digest = history::digestOf(groups, report);
  bool written = true;
  if (options.digest == Options::Digest::letters) {
    written = history::writeLetterFolder(*options.output, digest, filesRead(options));
  } else if (options.digest == Options::Digest::mbox) {
    written = history::writeDigestMbox(out, digest, *roster, *options.from);
  } else if (options.digest == Options::Digest::markdown) {
    history::writeDigestMarkdown(out, digest);
  } else {
    history::writeDigestText(out, digest, display);
  }
  return {allRead(files) && written, std::ferror(out) == 0};
}

// The roster's parents' addresses, by pupil, for the JSON.
history::ParentEmails parentEmailsOf(const std::optional<history::Roster>& roster) {
  history::ParentEmails emails;
  for (const history::RosterPupil& pupil : roster ? roster->pupils : decltype(roster->pupils){}) {
    if (!pupil.parentEmail.empty()) {
      emails.try_emplace(pupil.name, pupil.parentEmail);
    }
  }
  return emails;
}

// The reports of the model's groups: the table, --bounds, --player, the
// JSON and the students' CSV.
Outcome writeModelReport(std::FILE* out, const Options& options,
                         const history::ClassRequest& request,
                         const history::DrillAliases* renaming,
                         const history::ParentEmails& parents, history::Display display) {
  const bool json = options.format == Options::Format::json;
  const auto keep = options.player ? history::KeepTests::yes : history::KeepTests::no;
  history::Model model(keep, options.foldNames);
  model.countWeekTo(request.asOfDay);
  const auto files = history::readIntoModel(options.files, selectionFor(options), renaming, model,
                                            readingFor(options));
  model.sortGroups();
  const bool studentCsv = options.format == Options::Format::csv;  // --csv --students
  if (studentCsv) {
    const bool terminal = isatty(fileno(out)) != 0;
    history::writeStudentCsv(out, history::buildClass(model, request),
                             terminal ? &display : nullptr, request.roster.has_value());
  } else if (json && options.player) {  // with every test of the player's groups
    const std::vector<history::Group> groups = std::move(model).groups();
    history::writeClassJson(out, history::GroupView(groups), request, &parents);
  } else if (json) {
    history::writeClassJson(out, history::GroupView(model), request, &parents);
  } else if (model.groupCount() == 0 && !request.roster) {
    if (anyRead(files)) {
      sayNothingFound(out, options, files, display);
    }
  } else if (options.player) {
    const std::vector<history::Group> groups = std::move(model).groups();
    history::writePlayerTests(out, groups, display,
                              history::playerName(groups, request, *options.player));
  } else if (options.byBound) {
    history::writeTable(out, model, display, tableWidthFor(out).columns);
  } else {
    history::writeClassTable(out, history::buildClass(model, request), display, tableWidthFor(out));
  }
  noteSkippedLines(out, files, !json && !studentCsv);
  noteCopies(files);
  noteLater(files, options);
  return {allRead(files), std::ferror(out) == 0};
}

Outcome writeReport(std::FILE* out, const Options& options, history::Display display) {
  std::optional<history::Roster> roster;
  if (options.roster && !(roster = history::readRosterFile(*options.roster))) {
    return {false, true};  // said why; no report without the class it names
  }
  history::ClassRequest request = classRequestFor(
      options, roster ? std::optional(history::rosterNames(*roster)) : std::nullopt);
  if (options.gradebook) {
    return writeGradebook(out, options, *roster, request.asOfDay);
  }
  if (roster && roster->form != history::Roster::Form::names) {
    request.matchRoster = rosterMatcher(*roster);
  }
  const std::optional<history::DrillAliases> aliases =
      roster ? std::optional<history::DrillAliases>(*roster) : std::nullopt;
  const history::DrillAliases* renaming = aliases ? &*aliases : nullptr;
  if (options.digest) {
    return writeDigest(out, options, request, roster, renaming, display);
  }
  if (options.format == Options::Format::html) {
    return writePage(out, options, request, renaming);
  }
  return writeModelReport(out, options, request, renaming, parentEmailsOf(roster), display);
}

// Whether `page` is one of the files named (the same file, by any name).
bool namesAnInput(const std::string& page, const std::vector<std::string>& inputs) {
  struct stat pageInfo {};
  if (stat(page.c_str(), &pageInfo) != 0) {
    return false;
  }
  return std::any_of(inputs.begin(), inputs.end(), [&](const std::string& input) {
    struct stat info {};
    return stat(input.c_str(), &info) == 0 && info.st_dev == pageInfo.st_dev &&
           info.st_ino == pageInfo.st_ino;
  });
}

// --live: the lesson, from --since or today, followed as tests finish.
int followLive(const Options& options) {
  std::optional<std::vector<std::string>> roster;
  if (options.roster && !(roster = history::readRoster(*options.roster))) {
    return FileError;  // said why
  }
  if (options.output && namesAnInput(*options.output, options.files)) {
    history::complain("'%s' is a records file to read; it is not replaced",
                      history::safeText(*options.output, history::Display{}).c_str());
    return FileError;
  }
  history::LiveRequest request;
  request.arguments = options.files;
  request.selection = selectionFor(options);
  request.selection.sinceDay = options.sinceDay ? *options.sinceDay : today();
  request.selection.reportDay.reset();  // a lesson's tests come as they finish
  request.roster = roster ? std::move(*roster) : std::vector<std::string>{};
  request.json = options.format == Options::Format::json;
  request.page = options.output;
  request.display = displayFor();
  return history::followLive(request);
}

// Standard output was closed when the program started (and holds /dev/null
// since), and what the run asks for would go there: it is lost.
bool lostOutput(history::Request request, const Options& options) {
  return console::foundClosed(STDOUT_FILENO) &&
         !(request == history::Request::report && options.output);
}

// --bounds is a table only: with --csv, or -o naming a .csv file, it would
// otherwise give the CSV of every test in the bounds table's place.
history::Request refuseBoundsAsCsv() {
  history::complain("--bounds has no CSV form; --csv, or -o FILE.csv, lists every test");
  std::fputs("Try 'plinkor-history --help'.\n", stderr);
  return history::Request::usageError;
}

// The exit status: the one place that decides it.
// `out` is where the report went: standard output, or the file of -o.
int exitStatus(history::Request request, const Options& options, Outcome outcome, std::FILE* out) {
  if (request == history::Request::usageError) {
    return UsageError;
  }
  const bool flushed = std::fflush(stdout) == 0 && std::fflush(out) == 0;
  const bool lost = lostOutput(request, options);
  if (!flushed || std::ferror(stdout) != 0 || std::ferror(out) != 0 || !outcome.written || lost) {
    const int error = lost ? EBADF : errno;
    history::complain("write error: %s", std::strerror(error != 0 ? error : EIO));
    return FileError;
  }
  return outcome.filesRead ? 0 : FileError;
}

// Where the report goes: the file of -o, in large blocks as standard output
// is, or standard output itself.
std::FILE* reportStreamOf(const history::ReportFile& file) {
  std::FILE* out = file.stream();
  if (out == nullptr || out == stdout) {
    return stdout;
  }
  if (isatty(fileno(out)) == 0) {
    std::setvbuf(out, nullptr, _IOFBF, OutputBlockSize);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (!console::openStandardStreams()) {
    return FileError;
  }
  // A write past the file-size limit fails and is reported like any other.
  drill::ignoreFileSizeLimitSignal();
  // Reports can run to many megabytes: write them in large blocks.
  if (isatty(STDOUT_FILENO) == 0) {
    std::setvbuf(stdout, nullptr, _IOFBF, OutputBlockSize);
  }
  Options options;
  history::Request request = history::parseOptions(argc, argv, options);
  if (request == history::Request::report && options.byBound &&
      options.format == Options::Format::csv) {
    request = refuseBoundsAsCsv();
  }
  if (request == history::Request::report && options.live) {
    return followLive(options);
  }
  Outcome outcome;
  history::ReportFile file;
  std::FILE* out = stdout;
  if (request == history::Request::report) {
    outcome.filesRead = expandFolders(options.files);
  }
  if (request == history::Request::help) {
    history::printUsage(stdout);
  } else if (request == history::Request::version) {
    std::printf("plinkor-history %s\n", QUILLFEN_VERSION);
  } else if (request == history::Request::report && options.output && !cardFolder(options) &&
             !letterFolder(options) && !file.open(*options.output, filesRead(options))) {
    outcome.filesRead = false;  // said why; the status is 1
  } else if (request == history::Request::report) {
    out = reportStreamOf(file);
    const history::Display display = displayFor();
    errno = 0;
    try {
      const bool found = outcome.filesRead;
      outcome = options.format == Options::Format::csv && !options.studentRows &&
                        !options.gradebook && !options.digest
                    ? writeCsv(out, options, display)
                    : writeReport(out, options, display);
      outcome.filesRead = outcome.filesRead && found;
    } catch (const history::OutOfMemoryReading&) {
      outcome.filesRead = false;  // said which file; the status is 1
    } catch (const std::bad_alloc&) {
      history::complain("out of memory");
      outcome.filesRead = false;
    }
  }
  const int status = exitStatus(request, options, outcome, out);
  // With -o, the report replaces the file only when the run succeeded.
  return file.finish(status == 0) ? status : FileError;
}
