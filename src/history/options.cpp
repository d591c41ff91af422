/*
 * Turns argv into an Options value and a Request, and refuses combinations that make no sense
 * before any file is read. parseOptions loops over getopt_long and hands each code to takeOption,
 * which stores one value or ends the loop with help, version or a usage error. After the loop it
 * settles the format from the -o name, gathers the file names and runs checkFormOptions, whose
 * checks rely on both being settled. A step goes ahead while the Request is still report, so the
 * first problem found is the one the user sees. The helpers in between parse single values or find
 * the wording for a refused option.
 */
#include "history/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "history/base/messages.h"
#include "history/base/text.h"
#include "history/base/timestamp.h"
#include "history/forms.h"
#include "history/write/mail.h"
#include "records/entry.h"

namespace history {
namespace {

// Codes for long options without a letter. They start at 256, above what one character can hold,
// so none can be mistaken for a letter such as 'p' or for the ':' and '?' that getopt_long returns
// on errors.
enum LongOnly : int {
  CsvOption = 256,
  SinceOption,
  UntilOption,
  VersionOption,
  HtmlOption,
  JsonOption,
  AsOfOption,
  AttentionOption,
  RosterOption,
  SortOption,
  BoundsOption,
  LiveOption,
  StudentsOption,
  ExactNamesOption,
  GoalOption,
  GradebookOption,
  DigestOption,
  FromOption,
  StateOption,
};

// With a null flag pointer in each entry, getopt_long returns the last field, so --player and -p
// reach the same case in takeOption. The all-null entry ends the table for getopt_long, and
// longOptionOf and ambiguousChoices stop at it too: it must stay last. The array size counts it,
// so a new option means a larger size, a case in takeOption and a line in printUsage.
constexpr std::array<option, 25> LongOptions{{
    {"player", required_argument, nullptr, 'p'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"since", required_argument, nullptr, SinceOption},
    {"until", required_argument, nullptr, UntilOption},
    {"csv", no_argument, nullptr, CsvOption},
    {"html", no_argument, nullptr, HtmlOption},
    {"json", no_argument, nullptr, JsonOption},
    {"as-of", required_argument, nullptr, AsOfOption},
    {"attention", no_argument, nullptr, AttentionOption},
    {"roster", required_argument, nullptr, RosterOption},
    {"sort", required_argument, nullptr, SortOption},
    {"bounds", no_argument, nullptr, BoundsOption},
    {"live", no_argument, nullptr, LiveOption},
    {"students", no_argument, nullptr, StudentsOption},
    {"exact-names", no_argument, nullptr, ExactNamesOption},
    {"goal", required_argument, nullptr, GoalOption},
    {"gradebook", required_argument, nullptr, GradebookOption},
    {"digest", no_argument, nullptr, DigestOption},
    {"from", required_argument, nullptr, FromOption},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"state", required_argument, nullptr, StateOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
}};
// The leading ':' reports a missing argument apart from an unknown option.
constexpr const char* ShortOptions = ":p:iho:j:";

// Used for the wording of parseDate's message about a day past the month's end; January is at
// index 0, so a month is looked up as month - 1.
constexpr std::array<const char*, 12> MonthNames{"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

// A date as the command line gave it: the day (days since 1970-01-01), or
// why the text names none.
struct DateReading {
  // Set when the text names a real day; then problem is empty. When it is not set, problem holds
  // the whole message.
  std::optional<std::int64_t> day;
  // Complete text with the user's input quoted in it, so takeOption passes it on as an argument
  // and not as a format.
  std::string problem;
};

// "YYYY-MM-DD" as days since 1970-01-01. Text of that form whose month or
// day does not exist is told apart from text of another form.
DateReading parseDate(std::string_view text) {
  int year = 0;
  int month = 0;
  int day = 0;
  // Reads count digits from position at and fails on any other character, so signs and blanks are
  // refused where a library conversion might skip them. It does not check the length: the caller
  // must have done so.
  const auto digits = [&](std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        return false;
      }
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  // The size test has to come first: the indexing after it, and in digits, relies on there being
  // exactly 10 characters. "2024-3-01" has 9 and stops here.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4, year) ||
      !digits(5, 2, month) || !digits(8, 2, day)) {
    return {std::nullopt, quoted + " is not a date of the form YYYY-MM-DD"};
  }
  if (month < 1 || month > 12) {
    return {std::nullopt, quoted + " is not a day: a year has 12 months"};
  }
  // The month's length is the distance between its first day and the next month's first, so leap
  // years need no rule here. For 2024-02 that is February 1 to March 1, 29 days; for December the
  // next month is January of the following year.
  const std::int64_t first = daysFromCivil(year, month, 1);
  const std::int64_t next =
      month != 12 ? daysFromCivil(year, month + 1, 1) : daysFromCivil(year + 1, 1, 1);
  if (day < 1) {
    return {std::nullopt, quoted + " is not a day: the days of a month start at 01"};
  }
  // "2024-02-30" gets here with 30 > 29 and is answered with "February 2024 has 29 days". The
  // month was checked above, so the name lookup stays within the array.
  if (day > next - first) {
    return {std::nullopt, quoted + " is not a day: " + MonthNames.at(month - 1) + " " +
                              std::to_string(year) + " has " + std::to_string(next - first) +
                              " days"};
  }
  // Day 01 is the first itself, hence the minus one: "1970-01-02" gives 0 + 2 - 1 = 1.
  return {first + day - 1, ""};
}

// The form a report takes when -o names a file and no form was asked for:
// .html or .htm a page, .csv CSV, anything else the table.
Options::Format formatForName(std::string_view path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  // Cutting the folders off first keeps a dot in one of them from counting: "v1.csv/report" has no
  // extension and gives the table, as does a path ending in a slash.
  const std::string_view base = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = base.find_last_of('.');
  std::string extension(dot == std::string_view::npos ? "" : base.substr(dot));
  // Lowers ASCII letters by hand, whatever the locale, so "REPORT.HTML" is a page too.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (extension == ".html" || extension == ".htm") {
    return Options::Format::html;
  }
  // A .json name gives JSON. The last dot decides, so "a.json.bak" falls through to the table.
  if (extension == ".json") {
    return Options::Format::json;
  }
  return extension == ".csv" ? Options::Format::csv : Options::Format::table;
}

// The words --sort takes, in the order of Options::SortKey.
constexpr std::array<std::string_view, 6> SortWords{"name", "recent", "trend",
                                                    "idle", "tests",  "growth"};

// The word must match whole and in lower case. Its index is cast straight to the enum, so
// SortWords and SortKey have to change together: "trend", at index 2, becomes the key with value
// 2.
std::optional<Options::SortKey> parseSortKey(std::string_view word) {
  for (std::size_t i = 0; i < SortWords.size(); ++i) {
    if (SortWords[i] == word) {
      return static_cast<Options::SortKey>(i);
    }
  }
  return std::nullopt;
}

// "DAYS" or "DAYS,MINUTES": 1 to 7 days, 0 to a week's minutes.
std::optional<WeekGoal> parseGoal(std::string_view text) {
  // Reads a plain decimal number up to most. The limit of five digits is enough for 10080, the
  // minutes of a week, and keeps std::stoll from throwing on a number too long for it.
  const auto number = [](std::string_view digits,
                         std::int64_t most) -> std::optional<std::int64_t> {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const std::int64_t value = std::stoll(std::string(digits));
    return value <= most ? std::optional(value) : std::nullopt;
  };
  const std::size_t comma = text.find(',');
  // Without a comma, substr(0, npos) is the whole text, so "3" means 3 days and 0 minutes. "3,90"
  // gives 3 and 90; "3," fails because nothing follows the comma, and "3,90,1" because "90,1" is
  // not all digits.
  const auto days = number(text.substr(0, comma), 7);
  const auto minutes = comma == std::string_view::npos
                           ? std::optional<std::int64_t>(0)
                           : number(text.substr(comma + 1), std::int64_t{7} * 24 * 60);
  // number accepts 0, which is right for minutes but not for days, so zero days are refused here.
  if (!days || *days == 0 || !minutes) {
    return std::nullopt;
  }
  return WeekGoal{*days, *minutes};
}

// "N": a count of threads from 1 to MostJobs, in decimal digits alone.
std::optional<unsigned> parseJobs(std::string_view text) {
  // At most four digits, enough for MostJobs, so std::stoul can neither throw nor overflow. The
  // range test after it then refuses "0" and "1025".
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto jobs = static_cast<unsigned>(std::stoul(std::string(text)));
  return jobs >= 1 && jobs <= MostJobs ? std::optional(jobs) : std::nullopt;
}

// Reports the problem and returns Request::usageError, so a caller can report and leave in one
// return statement. message is a format with one %s for what; text the user typed goes in as what,
// so a percent sign in it is not read as a format.
Request usageError(const char* message, const char* what) {
  complain(message, what);
  std::fputs("Try 'plinkor-history --help'.\n", stderr);
  return Request::usageError;
}

// The option as the user typed it, for messages.
std::string typedOption(char** argv) {
  // A long option is shown as typed, with any "=VALUE" still on it, which unknownOption and its
  // helpers look for. Short options may share a word, as in "-ih", so for them the letter comes
  // from optopt.
  const std::string_view word = argv[optind - 1];
  return word.starts_with("--") ? std::string(word) : std::string{'-', static_cast<char>(optopt)};
}

// The long options that `word` ("--s", "--s=VALUE") is the start of, each as
// " '--since'", when it is the start of more than one and the whole of none:
// an abbreviation getopt_long refuses as ambiguous.
std::string ambiguousChoices(std::string_view word) {
  if (!word.starts_with("--")) {
    return "";
  }
  std::string_view name = word.substr(2);
  name = name.substr(0, name.find('='));
  std::string choices;
  int matches = 0;
  for (const option& candidate : LongOptions) {
    // The end of the table or an exact name settles the answer. At the end, the list is returned
    // if at least two names matched; an exact name means the word was not ambiguous, and gives an
    // empty text.
    if (candidate.name == nullptr || candidate.name == name) {
      return candidate.name == nullptr && matches > 1 ? choices : "";
    }
    // "--st" collects " '--students' '--state'", in table order. An empty result tells
    // unknownOption to call the option unknown.
    if (std::string_view(candidate.name).starts_with(name)) {
      ++matches;
      choices.append(" '--").append(candidate.name).append("'");
    }
  }
  return "";
}

// The long option that `word` ("--hel=yes") names, whole or by the start of
// no other's name; none for any other word.
const option* longOptionOf(std::string_view word) {
  if (!word.starts_with("--")) {
    return nullptr;
  }
  // Without '=', npos - 2 is still longer than any word, so substr takes all the rest; for
  // "--hel=yes" it takes "hel".
  const std::string_view name = word.substr(2, word.find('=') - 2);
  const option* found = nullptr;
  for (const option& candidate : LongOptions) {
    // An exact name wins even after earlier partial matches. At the end entry, found is null for
    // no match, the one option that matched, or the end entry itself for several.
    if (candidate.name == nullptr || candidate.name == name) {
      return candidate.name != nullptr ? &candidate : found;
    }
    if (std::string_view(candidate.name).starts_with(name)) {
      // The end entry stands for "several" since its name is null; callers must test name before
      // using it. A third match leaves it in place.
      found = found == nullptr ? &candidate : &LongOptions.back();  // the end: ambiguous
    }
  }
  return nullptr;
}

// An option that is none of ours: unknown, the start of several, or one that
// takes no value given one. The wording is glibc's getopt's own, so that it
// does not depend on the C library.
Request unknownOption(char** argv) {
  const std::string typed = typedOption(argv);
  const option* named = longOptionOf(typed);
  // "--he=yes" can only be --help, which takes no value, so it is reported under its full name.
  // "--h=yes" could be --html or --help; its entry has a null name, so it goes on to the list of
  // possibilities.
  if (named != nullptr && named->name != nullptr && named->has_arg == no_argument &&
      typed.find('=') != std::string::npos) {
    return usageError("option '--%s' takes no value", named->name);
  }
  const std::string choices = ambiguousChoices(typed);
  if (choices.empty()) {
    return usageError("unknown option '%s'", typed.c_str());
  }
  return usageError("%s",
                    ("option '" + typed + "' is ambiguous; possibilities:" + choices).c_str());
}

// --gradebook canvas|moodle.
Request takeGradebook(std::string_view word, Options& options) {
  using Gradebook = Options::Gradebook;
  // Any other word leaves gradebook empty, which the return below turns into the usage error.
  options.gradebook = word == "canvas"   ? std::optional(Gradebook::canvas)
                      : word == "moodle" ? std::optional(Gradebook::moodle)
                                         : std::nullopt;
  return options.gradebook ? Request::report
                           : usageError("'%s' is no --gradebook: canvas or moodle", optarg);
}

// --gradebook grades the roster's pupils in a CSV file of its own.
Request checkGradebook(const Options& options, bool formatGiven) {
  // Asked before the conflicts, so --gradebook without a roster gets this message whatever else
  // was typed.
  if (!options.roster) {
    return usageError("%s", "--gradebook needs --roster FILE, the pupils it grades");
  }
  // Pairs of a condition and the option to name; the first that holds is reported. --digest is not
  // among them because checkDigest refuses that pair. The last one needs formatGiven, as a format
  // taken from the -o name is dealt with below.
  for (const auto& [given, name] :
       {std::pair{options.live, "--live"}, std::pair{options.player.has_value(), "--player"},
        std::pair{options.studentRows, "--students"}, std::pair{options.byBound, "--bounds"},
        std::pair{formatGiven && options.format != Options::Format::csv, "--html or --json"}}) {
    if (given) {
      return usageError("--gradebook does not go with %s", name);
    }
  }
  // "-o grades.html" passes the list above, since no form option was typed, and stops here.
  // Without -o there is no name to check.
  if (options.output && formatForName(*options.output) != Options::Format::csv) {
    return usageError("%s", "with --gradebook, -o names a CSV file: one ending in .csv");
  }
  return Request::report;
}

// --digest is a form of its own; mail needs the roster's addresses and a sender.
Request checkDigest(const Options& options, bool formatGiven) {
  // formatGiven alone counts for the last pair: any typed form option is refused, --csv included,
  // because the digest takes its form from the -o name.
  for (const auto& [given, name] :
       {std::pair{options.live, "--live"}, std::pair{options.player.has_value(), "--player"},
        std::pair{options.gradebook.has_value(), "--gradebook"},
        std::pair{options.studentRows, "--students"}, std::pair{options.byBound, "--bounds"},
        std::pair{options.attentionOnly, "--attention"},
        std::pair{formatGiven, "--csv, --html or --json"}}) {
    if (given) {
      return usageError("--digest does not go with %s", name);
    }
  }
  const bool mail = digestFormFor(options.output) == DigestForm::mail;
  // Must come before the next test: from here on, mail has both a sender and a roster, and a
  // sender without mail is the case left to refuse.
  if (mail && (!options.from || !options.roster)) {
    return usageError("%s",
                      "--digest -o FILE.mbox needs --from ADDRESS and --roster FILE, whose "
                      "Parent email column gives each message's address");
  }
  if (options.from && !mail) {
    return usageError("%s", "--from goes with --digest -o FILE.mbox");
  }
  // The initializer gives an empty problem when there is no --from, and the second test asks for
  // one again, so the message can read the address without a further check.
  if (const std::string problem = options.from ? addressProblem(*options.from) : "";
      !problem.empty() || (options.from && breaksHeader(*options.from))) {
    return usageError("'%s' is no --from address", safeText(*options.from, Display{}).c_str());
  }
  return Request::report;
}

// Stores one option and returns report to go on; any other result ends parseOptions' loop. optarg
// must be read here, before the next getopt_long call replaces it. An option given twice
// overwrites its earlier value, so the last --since counts.
Request takeOption(int code, char** argv, Options& options) {
  switch (code) {
    case 'p':
      options.player = optarg;
      return Request::report;
    case 'i':
      options.foldNames = true;  // the default: kept for the scripts that ask for it
      return Request::report;
    case ExactNamesOption:
      options.foldNames = false;
      return Request::report;
    case GoalOption:
      // Parsers return nothing for bad text, and the empty field itself is then the sign of
      // failure. No later step reads it, as the usage error ends the run of checks.
      options.goal = parseGoal(optarg);
      return options.goal ? Request::report
                          : usageError("'%s' is no --goal: DAYS (1 to 7), or DAYS,MINUTES", optarg);
    case GradebookOption:
      return takeGradebook(optarg, options);
    case DigestOption:
      options.digest = true;  // the form is -o's: see digestFormFor
      return Request::report;
    case FromOption:
      options.from = optarg;
      return Request::report;
    case SinceOption:
    case UntilOption:
    case AsOfOption: {
      // The three dates differ only in the field they fill, so a reference picks it and the
      // parsing and the message are shared.
      auto& day = code == SinceOption   ? options.sinceDay
                  : code == UntilOption ? options.untilDay
                                        : options.asOfDay;
      const DateReading date = parseDate(optarg);
      day = date.day;
      return day ? Request::report : usageError("%s", date.problem.c_str());
    }
    case SortOption: {
      options.sort = parseSortKey(optarg);
      return options.sort
                 ? Request::report
                 : usageError("'%s' is no --sort key: name, recent, trend, growth, idle or tests",
                              optarg);
    }
    case AttentionOption:
      options.attentionOnly = true;
      return Request::report;
    case BoundsOption:
      options.byBound = true;
      return Request::report;
    case LiveOption:
      options.live = true;
      return Request::report;
    case StudentsOption:
      options.studentRows = true;
      return Request::report;
    case RosterOption:
      options.roster = optarg;
      return Request::report;
    case JsonOption:
      options.format = Options::Format::json;
      return Request::report;
    case CsvOption:
      options.format = Options::Format::csv;
      return Request::report;
    case HtmlOption:
      options.format = Options::Format::html;
      return Request::report;
    case 'o':
      options.output = optarg;
      return Request::report;
    case 'j':
      options.jobs = parseJobs(optarg);
      // The message spells out the limit that MostJobs sets; the two have to be changed together.
      return options.jobs
                 ? Request::report
                 : usageError("'%s' is no --jobs: a count of threads from 1 to 1024", optarg);
    case StateOption:
      options.state = optarg;
      return Request::report;
    case 'h':
      return Request::help;
    case VersionOption:
      return Request::version;
    // getopt_long returns ':' for a missing value because ShortOptions starts with one; other
    // errors come as '?' and go to the default case.
    case ':':
      return usageError("option '%s' needs a value", typedOption(argv).c_str());
    default:
      return unknownOption(argv);
  }
}

// What the report's form was asked by, for messages: "--json", "-o s.json".
std::string formAskedBy(const Options& options, bool formatGiven) {
  if (formatGiven) {
    // Indexed by Options::Format in its declared order: table, csv, html, json. The first text is
    // empty because no option asks for the table, so with formatGiven the index is 1 to 3.
    constexpr std::array<const char*, 4> Typed{"", "--csv", "--html", "--json"};
    return Typed.at(static_cast<std::size_t>(options.format));
  }
  return options.output ? "-o " + *options.output : "";
}

// --students with a form that is not CSV: says which form was asked for.
Request refuseStudentRows(const Options& options, bool formatGiven) {
  // "--students" alone has no form to blame and gets the plain hint; "--students -o s.json" is
  // answered with "-o s.json" as the form it does not go with.
  const std::string form = formAskedBy(options, formatGiven);
  if (form.empty()) {
    return usageError("%s", "--students goes with --csv or -o FILE.csv");
  }
  return usageError("--students does not go with %s; it goes with --csv or -o FILE.csv",
                    form.c_str());
}

// --live shows the lesson as tests come: neither a day to end on, nor the
// report's other forms, nor the week's goal (its view shows none) go with it,
// and -o names the page it keeps.
Request checkLive(const Options& options, bool formatGiven) {
  if (options.untilDay) {
    return usageError("%s", "--until does not go with --live, which takes tests as they come");
  }
  // The format starts as the table, so CSV without a typed form can only come from the -o name.
  // That is why options.output can be read here without a test.
  if (options.format == Options::Format::csv && !formatGiven) {
    return usageError("-o %s (CSV) does not go with --live", options.output->c_str());
  }
  // CSV from a file name has already been refused, so the first pair means a typed --csv. --html
  // needs formatGiven, since "-o page.html" sets the same format and is allowed. --json is left
  // out of the list because the live view can write JSON lines.
  for (const auto& [given, name] :
       {std::pair{options.format == Options::Format::csv, "--csv"},
        std::pair{options.format == Options::Format::html && formatGiven, "--html"},
        std::pair{options.byBound, "--bounds"}, std::pair{options.attentionOnly, "--attention"},
        std::pair{options.sort.has_value(), "--sort"},
        std::pair{options.asOfDay.has_value(), "--as-of"},
        std::pair{options.goal.has_value(), "--goal"}}) {
    if (given) {
      return usageError("%s does not go with --live", name);
    }
  }
  // Catches what the list lets through, such as "-o live.json" or a name without an extension.
  if (options.output && formatForName(*options.output) != Options::Format::html) {
    return usageError("%s", "with --live, -o names a page: a file ending in .html or .htm");
  }
  if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    return usageError("%s", "--live follows files; it cannot follow standard input");
  }
  return Request::report;
}

// --state keeps a model's figures, which the live view starts from: the
// forms that read every test, and standard input, which the next run cannot
// read on from, have none to keep.
Request checkState(const Options& options) {
  // The form depends on the final format and on the other options, so this check runs last, after
  // those that may already have refused the combination.
  const Form& form = formFor(options);
  if (form.keeping != Keeping::figures && form.keeping != Keeping::followed) {
    return usageError(
        "--state does not go with the %s; it keeps the figures of the table, "
        "--bounds, --csv --students and --json, and --live starts from them",
        form.name);
  }
  if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    return usageError("%s", "--state cannot keep standard input, which is read once");
  }
  return Request::report;
}

// The options that go with some forms only.
Request checkFormOptions(const Options& options, bool formatGiven) {
  // The checks run in a fixed order and each waits for the one before to pass, so one message is
  // printed even when several rules are broken. --digest with --live, for example, passes
  // checkLive and is refused by checkDigest.
  Request request = Request::report;
  if (options.gradebook) {
    request = checkGradebook(options, formatGiven);
  }
  if (request == Request::report && options.live) {
    request = checkLive(options, formatGiven);
  }
  // A sender without --digest has no other check to catch it, so it is refused here directly.
  if (request == Request::report && (options.digest || options.from)) {
    request = options.digest ? checkDigest(options, formatGiven)
                             : usageError("%s", "--from goes with --digest -o FILE.mbox");
  }
  // --bounds is a table only: with --csv, or -o naming a .csv file, it would
  // otherwise give the CSV of every test in the bounds table's place.
  if (request == Request::report && options.byBound && options.format == Options::Format::csv) {
    request = usageError("%s", "--bounds has no CSV form; --csv, or -o FILE.csv, lists every test");
  }
  if (request == Request::report && options.state) {
    request = checkState(options);
  }
  return request;
}

}  // namespace

// The order of steps matters: options, then the format from the -o name, then the checks that
// compare formats, then the files, then checkFormOptions, which looks at both.
Request parseOptions(int argc, char** argv, Options& options) {
  opterr = 0;  // the messages are ours, with the program's name
  optind = 0;  // glibc: start afresh, as for a new command line
  Request request = Request::report;
  bool formatGiven = false;
  bool foldAsked = false;
  bool exactAsked = false;
  int code = 0;
  // Help and version end the loop as an error does: "--help --bogus" shows the help, while
  // "--bogus --help" is a usage error.
  while (request == Request::report &&
         (code = getopt_long(argc, argv, ShortOptions, LongOptions.data(), nullptr)) != -1) {
    request = takeOption(code, argv, options);
    // Remembers that a form was typed, which options.format alone cannot tell: CSV may also come
    // from "-o x.csv". The checks word their messages by it.
    formatGiven = formatGiven || code == CsvOption || code == HtmlOption || code == JsonOption;
    foldAsked = foldAsked || code == 'i';
    exactAsked = exactAsked || code == ExactNamesOption;
  }
  // In either order: the last one typed must not silently win.
  if (request == Request::report && foldAsked && exactAsked) {
    request = usageError("%s", "-i and --exact-names ask for opposite things");
  }
  // A typed form beats the name: "--json -o out.csv" writes JSON. This has to precede the
  // --students test, or "--students -o s.csv" would still look like a table and be refused.
  if (request == Request::report && options.output && !formatGiven) {
    options.format = formatForName(*options.output);
  }
  if (request == Request::report && options.studentRows && options.format != Options::Format::csv) {
    request = refuseStudentRows(options, formatGiven);
  }
  // Both days are inclusive, so equal ones are allowed and mean a single day.
  if (request == Request::report && options.sinceDay && options.untilDay &&
      *options.sinceDay > *options.untilDay) {
    request = usageError("%s", "the --since day is after the --until day");
  }
  // By default getopt_long moves the operands behind the options, so the files start at optind. If
  // the loop ended early, words not yet read as options may land here too, so files has meaning
  // only when the result is Request::report.
  for (int i = optind; i < argc; ++i) {
    options.files.emplace_back(argv[i]);
  }
  // The default name goes in before the checks below, so they and the caller find at least one
  // file.
  if (options.files.empty()) {
    options.files.emplace_back(records::FileName);
  }
  if (request == Request::report) {
    request = checkFormOptions(options, formatGiven);
  }
  return request;
}

// One literal written with fputs, so a percent sign in it would need no escaping. It is kept by
// hand apart from LongOptions: a new option, limit or default has to be entered here as well.
void printUsage(std::FILE* out) {
  std::fputs(
      "Usage: plinkor-history [OPTIONS] [FILE...]\n"
      "Show players' progress from the records plinkor keeps: FILE, several FILEs\n"
      "at once, or standard input for -. Without FILE, records.txt. A FOLDER\n"
      "stands for every records*.txt file in it, at any depth; a test that two\n"
      "files hold (a copied file) counts once.\n"
      "\n"
      "The table has a row per student: the bound of their latest test, their tests,\n"
      "the last test's day, the recent percent (the latest 5 tests at that bound),\n"
      "the growth (the latest tests against the first at one bound), idle days,\n"
      "the week's practice where there is room, what asks for attention and the\n"
      "advice on bounds.\n"
      "\n"
      "  -p, --player NAME  only NAME's tests, one per line, oldest first\n"
      "      --exact-names  keep names apart that differ only in case or\n"
      "                     surrounding blanks; by default they are one student,\n"
      "                     shown as the roster or most of their tests spell it\n"
      "  -i, --ignore-case  the default: take such names as one\n"
      "      --since DATE   only tests started on DATE (YYYY-MM-DD) or later\n"
      "      --until DATE   only tests started on DATE or earlier\n"
      "      --as-of DATE   the report as on DATE: idle days counted to it, later\n"
      "                     tests left out\n"
      "      --attention    only the students flagged low, falling, idle or too hard\n"
      "      --goal DAYS    mark who practised on DAYS days in the 7 days to the\n"
      "                     report's day; DAYS,MINUTES: and for MINUTES minutes\n"
      "      --roster FILE  the class's names, one per line: each is shown, those\n"
      "                     who never played flagged, others listed apart\n"
      "      --gradebook LMS  canvas or moodle: the roster's pupils and each\n"
      "                     week's figure as CSV that LMS imports as it is\n"
      "      --digest       the week to the report's day for each pupil, a few\n"
      "                     plain lines and a next step, then a summary for the\n"
      "                     teacher; -o FILE.md Markdown, -o FILE.mbox a message\n"
      "                     to each parent, -o FOLDER/ a letter per pupil\n"
      "      --from ADDRESS  the sender of --digest's messages\n"
      "      --sort KEY     name (the default), recent, trend, growth, idle or tests,\n"
      "                     the worst first\n"
      "      --bounds       a row per player and bound, with their best and\n"
      "                     average percent, scores and latest tests\n"
      "      --csv          one row per test as CSV (RFC 4180)\n"
      "      --students     with --csv or -o FILE.csv: one row per student instead,\n"
      "                     the table's figures and attention words\n"
      "      --html         one web page with a chart of each player's progress\n"
      "      --json         the students, their figures and the class as JSON\n"
      "      --live         follow the files as tests finish (from --since, or\n"
      "                     today): a full screen on a terminal, else a line per\n"
      "                     test (a JSON object with --json); -o PAGE.html keeps\n"
      "                     a page that reloads itself; q or Ctrl-C ends it\n"
      "  -j, --jobs N       read the files on N threads (1 to 1024; by default one\n"
      "                     per CPU this process may use); the report is the same\n"
      "                     for every N\n"
      "      --state FILE   keep what the run learnt in FILE, and on the next run\n"
      "                     read only what the files gained since; the report is\n"
      "                     the same as without (the table, --bounds, --students\n"
      "                     and --json)\n"
      "  -o, --output FILE  write the report to FILE instead of standard output;\n"
      "                     FILE.html or .htm gets the page, FILE.csv the CSV,\n"
      "                     FILE.json the JSON, unless a form is asked for;\n"
      "                     with --html, a FOLDER/ gets index.html and a card\n"
      "                     per student\n"
      "  -h, --help         show this help and exit\n"
      "      --version      show the version and exit\n"
      "\n"
      "Exit status: 0 done, 1 a FILE could not be read or the output written,\n"
      "2 wrong usage.\n",
      out);
}

}  // namespace history
