#include "history/forms.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "history/base/messages.h"
#include "history/base/timestamp.h"
#include "history/write/class_table_writer.h"
#include "history/write/digest_writer.h"
#include "history/write/gradebook_writer.h"
#include "history/write/html/html_cards.h"
#include "history/write/html/html_writer.h"
#include "history/write/json_writer.h"

namespace history {
namespace {

using Format = Options::Format;

// Notes on damaged files: after a report on the screen, or on standard error
// beside a CSV, so that the CSV stays clean.
void noteSkippedLines(std::FILE* out, const std::vector<FileOutcome>& files, bool onScreen) {
  for (const FileOutcome& file : files) {
    if (file.skippedLines == 0) {
      continue;
    }
    const auto lines = static_cast<unsigned long long>(file.skippedLines);
    const std::string name = safeText(file.name, Display{});
    const char* format = lines == 1
                             ? "Skipped %llu line of '%s' that is not part of a whole entry."
                             : "Skipped %llu lines of '%s' that are not part of a whole entry.";
    if (onScreen) {
      std::fprintf(out, format, lines, name.c_str());
      std::fputc('\n', out);
    } else {
      complain(format, lines, name.c_str());
    }
  }
}

// Tests that two files hold, on standard error whatever the form: a file of
// the class was copied, and the teacher may want to tidy the folder. Which
// of the two is the copy the tests cannot tell (either may have gone on), so
// the note names both, the one read first first, and calls neither the copy.
void noteCopies(const std::vector<FileOutcome>& files) {
  for (const FileOutcome& file : files) {
    const std::string name = safeText(file.name, Display{});
    for (const auto& [holder, count] : file.copiesAlsoIn) {
      const auto tests = static_cast<unsigned long long>(count);
      const std::string other = safeText(holder, Display{});
      complain(tests == 1 ? "%llu test is in both '%s' and '%s': counted once"
                          : "%llu tests are in both '%s' and '%s': counted once",
               tests, other.c_str(), name.c_str());
    }
  }
}

// Tests started after the day the report is made on: with --as-of, how many
// were left out; else which files hold them (the tests count; a clock ran
// ahead).
void noteLater(const std::vector<FileOutcome>& files, const Options& options) {
  if (options.asOfDay) {
    const auto tests = static_cast<unsigned long long>(std::accumulate(
        files.begin(), files.end(), std::uint64_t{0},
        [](std::uint64_t sum, const FileOutcome& file) { return sum + file.later; }));
    if (tests > 0) {
      complain(tests == 1 ? "left out %llu test started after %s (--as-of)"
                          : "left out %llu tests started after %s (--as-of)",
               tests, dayText(*options.asOfDay).c_str());
    }
    return;
  }
  for (const FileOutcome& file : files) {
    if (file.later == 0) {
      continue;
    }
    const auto tests = static_cast<unsigned long long>(file.later);
    const std::string name = safeText(file.name, Display{});
    complain(tests == 1 ? "'%s' holds %llu test dated after today; its clock may run ahead"
                        : "'%s' holds %llu tests dated after today; its clock may run ahead",
             name.c_str(), tests);
  }
}

// What the files came to: damaged lines, copies, later tests. Each writer
// says it where its form wants it.
void noteReading(const Run& run, const Kept& kept, bool onScreen) {
  noteSkippedLines(run.out, kept.files, onScreen);
  noteCopies(kept.files);
  noteLater(kept.files, run.options);
}

bool allRead(const std::vector<FileOutcome>& files) {
  return std::all_of(files.begin(), files.end(), [](const auto& file) { return file.read; });
}

bool anyRead(const std::vector<FileOutcome>& files) {
  return std::any_of(files.begin(), files.end(), [](const auto& file) { return file.read; });
}

// Every file read, `written` (a folder's files, say), and the stream unharmed.
Outcome outcomeOf(const Run& run, const Kept& kept, bool written = true) {
  return {allRead(kept.files) && written && kept.stateKept, std::ferror(run.out) == 0};
}

// The days of --since and --until in words: "from 2026-12-07 to 2026-12-13".
std::string windowText(const Options& options) {
  if (options.sinceDay && options.untilDay) {
    return "from " + dayText(*options.sinceDay) + " to " + dayText(*options.untilDay);
  }
  return options.sinceDay ? "from " + dayText(*options.sinceDay) + " on"
                          : "up to " + dayText(*options.untilDay);
}

std::uint64_t outsideWindow(const std::vector<FileOutcome>& files) {
  return std::accumulate(
      files.begin(), files.end(), std::uint64_t{0},
      [](std::uint64_t tests, const FileOutcome& file) { return tests + file.outsideWindow; });
}

// Tests were found, but none within --since and --until.
void sayNoneInWindow(std::FILE* out, const Options& options, std::uint64_t outside,
                     Display display) {
  const std::string whose =
      options.player ? " of player " + shownName(*options.player, display) : "";
  const auto count = static_cast<unsigned long long>(outside);
  if (count == 1) {
    std::fprintf(out, "No tests%s %s; the one test found lies outside these days.\n", whose.c_str(),
                 windowText(options).c_str());
  } else {
    std::fprintf(out, "No tests%s %s; all %llu tests found lie outside these days.\n",
                 whose.c_str(), windowText(options).c_str(), count);
  }
}

void sayNothingFound(std::FILE* out, const Options& options, const std::vector<FileOutcome>& files,
                     Display display) {
  if (const std::uint64_t outside = outsideWindow(files); outside > 0) {
    sayNoneInWindow(out, options, outside, display);
  } else if (options.player) {
    std::fprintf(out, "No finished tests for player %s.\n",
                 shownName(*options.player, display).c_str());
  } else if (options.files.size() == 1) {
    std::fprintf(out, "No finished tests in '%s'.\n", safeText(options.files[0], display).c_str());
  } else {
    std::fprintf(out, "No finished tests in these %zu files.\n", options.files.size());
  }
}

// The forms on the screen say so when no group was found and no roster
// names the class (the files that could not be read have said why); true
// when they did.
bool saidNothingFound(const Run& run, const Kept& kept, std::size_t groups) {
  if (groups != 0 || run.request.roster) {
    return false;
  }
  if (anyRead(kept.files)) {
    sayNothingFound(run.out, run.options, kept.files, run.display);
  }
  return true;
}

std::size_t terminalColumns(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return DefaultColumns;
}

// Room for the class table's rows: a terminal's width; into a pipe or a file
// COLUMNS where it is set, else no limit, so that no name is cut.
TableWidth tableWidthFor(std::FILE* out) {
  if (isatty(fileno(out)) != 0) {
    return {terminalColumns(out)};
  }
  const char* columns = std::getenv("COLUMNS");
  const long value = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
  return {value > 0 ? static_cast<std::size_t>(value) : 0};
}

// --- The writers, one per form, each of what its keeping kept ---

// The class table: a row per student.
Outcome writeClassTableForm(const Run& run, const Kept& kept) {
  if (!saidNothingFound(run, kept, kept.model->groupCount())) {
    writeClassTable(run.out, buildClass(*kept.model, run.request), run.display,
                    tableWidthFor(run.out));
  }
  noteReading(run, kept, true);
  return outcomeOf(run, kept);
}

// --bounds: a row per player and bound.
Outcome writeBoundsForm(const Run& run, const Kept& kept) {
  if (!saidNothingFound(run, kept, kept.model->groupCount())) {
    writeTable(run.out, *kept.model, run.display, tableWidthFor(run.out).columns, run.request);
  }
  noteReading(run, kept, true);
  return outcomeOf(run, kept);
}

// --player: the player's every test.
Outcome writePlayerForm(const Run& run, const Kept& kept) {
  if (!saidNothingFound(run, kept, kept.groups.size())) {
    writePlayerTests(run.out, kept.groups, run.display,
                     playerName(kept.groups, run.request, *run.options.player));
  }
  noteReading(run, kept, true);
  return outcomeOf(run, kept);
}

// The roster's parents' addresses, by pupil, for the JSON.
ParentEmails parentEmailsOf(const std::optional<Roster>& roster) {
  ParentEmails emails;
  for (const RosterPupil& pupil : roster ? roster->pupils : decltype(roster->pupils){}) {
    if (!pupil.parentEmail.empty()) {
      emails.try_emplace(pupil.name, pupil.parentEmail);
    }
  }
  return emails;
}

// --json: the class's students; with --player, with every test of the
// player's groups.
Outcome writeJsonForm(const Run& run, const Kept& kept) {
  const ParentEmails parents = parentEmailsOf(run.roster);
  const GroupView groups = kept.model ? GroupView(*kept.model) : GroupView(kept.groups);
  writeClassJson(run.out, groups, run.request, &parents);
  noteReading(run, kept, false);
  return outcomeOf(run, kept);
}

// --csv --students: a row per student.
Outcome writeStudentCsvForm(const Run& run, const Kept& kept) {
  writeStudentCsv(run.out, buildClass(*kept.model, run.request), run.terminal(),
                  run.request.roster.has_value());
  noteReading(run, kept, false);
  return outcomeOf(run, kept);
}

// --csv: a row per test, as read; with folded names the rows held are
// written now, each naming its student as the report does.
Outcome writeTestCsvForm(const Run& run, const Kept& kept) {
  if (kept.heldRows) {
    ClassRequest names;  // every student, named as the report names them
    names.asOfDay = run.request.asOfDay;
    names.roster = run.request.roster;
    names.foldNames = run.request.foldNames;
    names.matchRoster = run.request.matchRoster;
    kept.heldRows->write(run.out, buildClass(*kept.model, names), GroupView(*kept.model));
  }
  noteReading(run, kept, false);
  return outcomeOf(run, kept);
}

// --html: the class page, or one player's sections.
Outcome writePageForm(const Run& run, const Kept& kept) {
  const ClassReport report = buildClass(kept.groups, run.request);
  noteReading(run, kept, false);
  const auto player = run.options.player
                          ? std::optional(playerName(kept.groups, run.request, *run.options.player))
                          : std::nullopt;
  writeHtml(run.out, kept.groups, report, htmlOptionsFor(player));
  return outcomeOf(run, kept);
}

// --html -o FOLDER/: a report card per student beside the class page. A card
// that cannot be written is named with its error: the status is 1.
Outcome writeCardsForm(const Run& run, const Kept& kept) {
  const ClassReport report = buildClass(kept.groups, run.request);
  noteReading(run, kept, false);
  const bool written =
      writeCardFolder(*run.options.output, kept.groups, report, filesRead(run.options));
  return {allRead(kept.files) && written, true};
}

// Whether a Moodle gradebook can be written: Moodle stops its whole import
// at a user it cannot find, so every student found must be a pupil with an
// id. Says why not.
bool moodleCanTake(const Roster& roster, const RosterMatch& match, const PupilTallies& talliesOf) {
  const std::optional<MoodleId> id = moodleIdOf(roster);
  if (!id) {
    complain(
        "no gradebook written: the roster has no ID number, email or username, "
        "by which Moodle finds its users");
    return false;
  }
  if (!match.unmatched.empty()) {
    complain(
        "no gradebook written: Moodle would stop its import at the drill names "
        "of no pupil on the roster");
    return false;
  }
  std::string lacking;
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    if (talliesOf[pupil] != nullptr && (roster.pupils[pupil].*(id->field)).empty()) {
      lacking.append(lacking.empty() ? "" : ", ")
          .append(shownName(roster.pupils[pupil].name, Display{}));
    }
  }
  if (!lacking.empty()) {
    complain("no gradebook written: these pupils have tests but no %s on the roster: %s",
             id->heading, lacking.c_str());
  }
  return lacking.empty();
}

GradebookRequest gradebookRequestFor(const Options& options, const WeekBook& book,
                                     std::int64_t asOfDay) {
  GradebookRequest request;
  request.form = *options.gradebook == Options::Gradebook::canvas ? GradebookForm::canvas
                                                                  : GradebookForm::moodle;
  const std::vector<std::int64_t> weeks(book.weeks().begin(), book.weeks().end());
  request.weeks = gradebookWeeks(weeks, options.sinceDay, options.untilDay, asOfDay);
  request.daysColumn = options.goal.has_value();
  return request;
}

// Each pupil of the roster with the tallies of the student they are.
PupilTallies talliesOfPupils(const Roster& roster, const WeekBook& book,
                             const std::vector<std::string>& names, const RosterMatch& match) {
  PupilTallies talliesOf(roster.pupils.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (match.pupilOf[i]) {
      talliesOf[*match.pupilOf[i]] = book.studentOf(names[i]);
    }
  }
  return talliesOf;
}

// --gradebook: the roster's pupils and their weeks, for Canvas or Moodle.
Outcome writeGradebookForm(const Run& run, const Kept& kept) {
  const Roster& roster = *run.roster;
  const WeekBook& book = *kept.weeks;
  const std::vector<std::string> names = book.names();
  const RosterMatch match = matchDrillNames(roster, names);
  sayHowNamesMatched(roster, names, match);
  noteReading(run, kept, false);
  const PupilTallies talliesOf = talliesOfPupils(roster, book, names, match);
  const GradebookRequest request = gradebookRequestFor(run.options, book, run.request.asOfDay);
  if (request.form == GradebookForm::moodle && !moodleCanTake(roster, match, talliesOf)) {
    return {false, true};
  }
  if (request.form == GradebookForm::canvas && roster.form != Roster::Form::canvas) {
    complain(
        "the roster is no Canvas export: the gradebook gives each pupil's name "
        "(\"Last, First\") and no ids, and Canvas matches its students by name");
  }
  writeGradebookRows(roster, talliesOf, request, [&run](std::string_view row) {
    std::fwrite(row.data(), 1, row.size(), run.out);
  });
  return outcomeOf(run, kept);
}

// --digest: each pupil's week, from every test of the week and the one
// before, after the notes on the files; `write` writes it in its form (the
// digest points into the class report, which lives while it runs).
Outcome writeDigestWith(const Run& run, const Kept& kept,
                        bool (*write)(const Run&, const Digest&)) {
  const ClassReport report = buildClass(kept.groups, run.request);
  noteReading(run, kept, false);
  const bool written = write(run, digestOf(kept.groups, report));
  return outcomeOf(run, kept, written);
}

Outcome writeDigestTextForm(const Run& run, const Kept& kept) {
  return writeDigestWith(run, kept, [](const Run& run, const Digest& digest) {
    writeDigestText(run.out, digest, run.display);
    return true;
  });
}

Outcome writeDigestMarkdownForm(const Run& run, const Kept& kept) {
  return writeDigestWith(run, kept, [](const Run& run, const Digest& digest) {
    writeDigestMarkdown(run.out, digest);
    return true;
  });
}

Outcome writeDigestMailForm(const Run& run, const Kept& kept) {
  return writeDigestWith(run, kept, [](const Run& run, const Digest& digest) {
    return writeDigestMbox(run.out, digest, *run.roster, *run.options.from);
  });
}

Outcome writeLettersForm(const Run& run, const Kept& kept) {
  return writeDigestWith(run, kept, [](const Run& run, const Digest& digest) {
    return writeLetterFolder(*run.options.output, digest, filesRead(run.options));
  });
}

bool asksDigest(const Options& options, DigestForm form) {
  return options.digest && digestFormFor(options.output) == form;
}

// The forms, tried in this order: the first whose `applies` holds is the
// one. The digest and the gradebook come before the CSV, which -o's name may
// also have asked for; --player before --bounds, which it overrides.
constexpr auto Forms = std::to_array<Form>({
    {.name = "live view",
     .applies = [](const Options& o) { return o.live; },
     .keeping = Keeping::followed,
     .output = Output::itsOwn,
     .write = nullptr},
    {.name = "gradebook",
     .applies = [](const Options& o) { return o.gradebook.has_value(); },
     .keeping = Keeping::weekTallies,
     .output = Output::stream,
     .write = writeGradebookForm},
    {.name = "digest letters",
     .applies = [](const Options& o) { return asksDigest(o, DigestForm::letters); },
     .keeping = Keeping::everyTest,
     .output = Output::folder,
     .write = writeLettersForm},
    {.name = "digest mail",
     .applies = [](const Options& o) { return asksDigest(o, DigestForm::mail); },
     .keeping = Keeping::everyTest,
     .output = Output::stream,
     .write = writeDigestMailForm},
    {.name = "digest markdown",
     .applies = [](const Options& o) { return asksDigest(o, DigestForm::markdown); },
     .keeping = Keeping::everyTest,
     .output = Output::stream,
     .write = writeDigestMarkdownForm},
    {.name = "digest text",
     .applies = [](const Options& o) { return asksDigest(o, DigestForm::text); },
     .keeping = Keeping::everyTest,
     .output = Output::stream,
     .write = writeDigestTextForm},
    {.name = "tests csv",
     .applies = [](const Options& o) { return o.format == Format::csv && !o.studentRows; },
     .keeping = Keeping::rowsInOrder,
     .output = Output::stream,
     .write = writeTestCsvForm},
    {.name = "students csv",
     .applies = [](const Options& o) { return o.format == Format::csv; },
     .keeping = Keeping::figures,
     .output = Output::stream,
     .write = writeStudentCsvForm},
    {.name = "card folder",
     .applies =
         [](const Options& o) {
           return o.format == Format::html && o.output && !o.player && namesCardFolder(*o.output);
         },
     .keeping = Keeping::everyTest,
     .output = Output::folder,
     .write = writeCardsForm},
    {.name = "player page",
     .applies = [](const Options& o) { return o.format == Format::html && o.player; },
     .keeping = Keeping::everyTest,
     .output = Output::stream,
     .write = writePageForm},
    {.name = "class page",
     .applies = [](const Options& o) { return o.format == Format::html; },
     .keeping = Keeping::pageTests,
     .output = Output::stream,
     .write = writePageForm},
    {.name = "player json",
     .applies = [](const Options& o) { return o.format == Format::json && o.player; },
     .keeping = Keeping::everyTest,
     .output = Output::stream,
     .write = writeJsonForm},
    {.name = "class json",
     .applies = [](const Options& o) { return o.format == Format::json; },
     .keeping = Keeping::figures,
     .output = Output::stream,
     .write = writeJsonForm},
    {.name = "player tests",
     .applies = [](const Options& o) { return o.player.has_value(); },
     .keeping = Keeping::everyTest,
     .output = Output::stream,
     .write = writePlayerForm},
    {.name = "bounds table",
     .applies = [](const Options& o) { return o.byBound; },
     .keeping = Keeping::figures,
     .output = Output::stream,
     .write = writeBoundsForm},
    {.name = "class table",
     .applies = [](const Options&) { return true; },
     .keeping = Keeping::figures,
     .output = Output::stream,
     .write = writeClassTableForm},
});

}  // namespace

DigestForm digestFormFor(const std::optional<std::string>& output) {
  if (!output) {
    return DigestForm::text;
  }
  if (namesCardFolder(*output)) {
    return DigestForm::letters;
  }
  std::string name = *output;
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return name.ends_with(".mbox")                                ? DigestForm::mail
         : name.ends_with(".md") || name.ends_with(".markdown") ? DigestForm::markdown
                                                                : DigestForm::text;
}

std::span<const Form> forms() { return Forms; }

const Form& formFor(const Options& options) {
  return *std::find_if(Forms.begin(), Forms.end(),
                       [&](const Form& form) { return form.applies(options); });
}

std::vector<std::string> filesRead(const Options& options) {
  std::vector<std::string> files = options.files;
  if (options.roster) {
    files.push_back(*options.roster);
  }
  return files;
}

Outcome writeForm(const Form& form, std::FILE* out, const Options& options, Display display) {
  std::optional<Roster> roster;
  if (options.roster && !(roster = readRosterFile(*options.roster))) {
    return {false, true};  // said why; no report without the class it names
  }
  const Run run(options, out, display, roster);
  const Kept kept = keepTests(form.keeping, run);
  return form.write(run, kept);
}

}  // namespace history
