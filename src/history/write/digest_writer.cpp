/*
 * Turns a class report into the weekly digest and writes it in four forms. digestOf pairs each
 * student with the figures of two weeks; pupilLines and summaryLines make plain lines of that, the
 * title first, and the writers dress those same lines, so a change of wording there shows in each
 * form. A digest points at the report's students instead of copying them, so the report must
 * outlive it. The mbox is built whole before any of it is written, while letters go out file by
 * file with their index last.
 */
#include "history/write/digest_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "history/base/figures.h"
#include "history/base/messages.h"
#include "history/base/timestamp.h"
#include "history/class/student_marks.h"
#include "history/write/html/html_cards.h"
#include "history/write/html/html_parts.h"
#include "history/write/mail.h"
#include "history/write/output_file.h"

namespace history {
namespace {

constexpr std::int64_t Week = 7;

// Words cover 0 to 7, the counts a week of days can give; anything else, a negative count
// included, comes out in digits. The range is tested first because a negative count cast to size_t
// would make at() throw.
std::string countWords(std::int64_t count) {
  constexpr std::array<const char*, 8> Words{"no",   "one",  "two", "three",
                                             "four", "five", "six", "seven"};
  return count >= 0 && count < 8 ? Words.at(static_cast<std::size_t>(count))
                                 : std::to_string(count);
}

std::string plural(std::int64_t count, const char* one, const char* many) {
  return countWords(count) + " " + (count == 1 ? one : many);
}

// Day 0 is 1970-01-01, a Thursday, so the table starts there. Day 20077 leaves 1 when divided by 7
// and is Friday 2024-12-20. The second "+ Week" step is for days before 1970: -1 % 7 is -1 in C++,
// which becomes 6, Wednesday.
std::string weekdayDate(std::int64_t day) {
  constexpr std::array<const char*, 7> Weekdays{"Thursday", "Friday",  "Saturday", "Sunday",
                                                "Monday",   "Tuesday", "Wednesday"};
  return std::string(Weekdays.at(static_cast<std::size_t>((day % Week + Week) % Week))) + " " +
         dayText(day);
}

std::string percentAt(const std::optional<WeekFigure>& figure) {
  return figure ? tenthsText(figure->percentTenths) + "% at bound " + std::to_string(figure->bound)
                : "no tests";
}

// Reaching the goal exactly counts as met.
std::string goalMark(std::int64_t got, std::int64_t asked) {
  return got >= asked ? "met" : "not met";
}

std::string practiceLine(const Student& student, const AttentionRules& rules) {
  std::string line = "Days practised: " + std::to_string(student.weekDays) + " of 7";
  if (rules.goal) {
    line += " (goal " + std::to_string(rules.goal->days) + ": " +
            goalMark(student.weekDays, rules.goal->days) + ")";
  }
  return line;
}

std::string minutesLine(const Student& student, const DigestWeek& week,
                        const AttentionRules& rules) {
  std::string line = "Minutes: " + std::to_string(student.weekMinutes);
  // A goal may ask for days alone; its minutes are then 0 and go unmentioned, as "goal 0: met"
  // would tell a parent nothing.
  if (rules.goal && rules.goal->minutes > 0) {
    line += " (goal " + std::to_string(rules.goal->minutes) + ": " +
            goalMark(student.weekMinutes, rules.goal->minutes) + ")";
  }
  return line + "; tests: " + std::to_string(week.tests);
}

// The advice's words with the bound it names, or without one.
std::string adviceWords(const StudentMark& advice, const Student& student, const char* withBound,
                        const char* without) {
  // A bound of 0 stands for none to name. Otherwise the number is put straight after withBound, so
  // that text has to end where a number can follow.
  const std::int32_t bound = markBound(advice, student);
  return bound != 0 ? withBound + std::to_string(bound) : without;
}

std::string boundLine(const Student& student) {
  const StudentMark* advice = adviceOf(student);
  return "Bound: " + std::to_string(student.latestBound) + ", " +
         (advice != nullptr
              ? adviceWords(*advice, student, advice->letterBound, advice->letterWithout)
              : "right for now");
}

// The report's flags but "no tests", which the lines say otherwise.
unsigned attentionFlags(const Student& student) { return student.flags & ~unsigned{NoTests}; }

std::string attentionLine(const Student& student) {
  std::string line = "Needs attention: " + flagWords(attentionFlags(student));
  // The recent percent is added whenever the student has one, whichever flags are set.
  if (student.recentTenths) {
    line += " (recent percent " + tenthsText(*student.recentTenths) + ")";
  }
  return line;
}

// Puts a backslash before each character that could start inline markup, so a name such as "a_b*"
// reads as typed: it becomes "a\_b\*". The backslash is itself in the set, or one in a name would
// swallow the escape after it.
std::string markdownText(std::string_view text) {
  constexpr std::string_view Special = "\\`*_[]<>|~";  // what marks text inline
  std::string out;
  for (const char c : text) {
    if (Special.find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// Written by size and not as a C string, so a zero byte in a name does not cut the text short.
void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// Names, each with what is said of them, joined: "Ada (low), Bo".
std::string nameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list.append(list.empty() ? "" : ", ").append(name);
  }
  return list;
}

// With two names this gives "Need attention: 2 (Ada (low), Bo (low))"; with none it stops at the
// count, "Need attention: 0", without empty brackets.
std::string countedList(const char* label, const std::vector<std::string>& names) {
  return std::string(label) + ": " + std::to_string(names.size()) +
         (names.empty() ? "" : " (" + nameList(names) + ")");
}

}  // namespace

// Sorts the student's tests into two windows of 7 days and tallies them by window and bound, the
// shape WeekBook::figure reads. The student's groups are places in `groups`, so this must be the
// same vector, in the same order, that the report was made from.
DigestWeek digestWeekOf(const std::vector<Group>& groups, const Student& student,
                        std::int64_t asOfDay) {
  StudentWeeks weeks;
  // Both ends count, hence Week - 1: with an as-of day of 20077 this week is 20071 to 20077 and
  // the week before is 20064 to 20070.
  const std::int64_t thisStart = asOfDay - (Week - 1);
  const std::int64_t beforeStart = thisStart - Week;
  for (const std::size_t place : student.groups) {
    const Group& group = groups[place];
    for (const OrderedTest& each : group.all) {
      // A test without a known start gets the day just before the earlier window, so the range
      // check below drops it like any test that is too old.
      const std::int64_t day = each.test.start.known ? dayOf(each.test.start) : beforeStart - 1;
      if (day < beforeStart || day > asOfDay) {
        continue;
      }
      // The window's first day is the tally's key. It goes in the field named monday but may be
      // any weekday; it only has to match the day asked of WeekBook::figure below.
      const auto start = static_cast<std::int32_t>(day >= thisStart ? thisStart : beforeStart);
      auto tally = std::find_if(weeks.tallies.begin(), weeks.tallies.end(), [&](const auto& t) {
        return t.monday == start && t.bound == group.bound;
      });
      if (tally == weeks.tallies.end()) {
        // insert may move the vector's storage, so the iterator it returns replaces the old one
        // before the tally is used.
        tally = weeks.tallies.insert(weeks.tallies.end(), {start, group.bound});
      }
      ++tally->tests;
      tally->percentTotal += static_cast<std::uint32_t>(each.test.percent);
      // One bit per day of the window, 0 to 6, so several tests on one day count as one day
      // practised. The range check and the choice of start keep the shift within those seven bits.
      tally->days |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(day - start));
    }
  }
  DigestWeek week;
  week.thisWeek = WeekBook::figure(weeks, thisStart);
  week.weekBefore = WeekBook::figure(weeks, beforeStart);
  for (const WeekBoundTally& tally : weeks.tallies) {
    // Sums this week's tests over all bounds, so the count can exceed the number of tests behind
    // the week's percent, which is taken at one bound.
    week.tests += tally.monday == thisStart ? tally.tests : 0;
  }
  return week;
}

Digest digestOf(const std::vector<Group>& groups, const ClassReport& report) {
  Digest digest;
  digest.asOfDay = report.asOfDay;
  digest.rules = report.rules;
  for (const Student& student : report.students) {
    // Stores the address of the report's own student. A temporary report passed here would leave
    // each pupil pointing at nothing once the call's full expression ends.
    digest.pupils.push_back({&student, digestWeekOf(groups, student, report.asOfDay)});
  }
  for (const Student& student : report.offRoster) {
    digest.offRoster.push_back(student.name);
  }
  return digest;
}

// The first case that fits wins, so the order is the ranking: changing it changes the advice given
// to a pupil who fits several. Advice on the bound comes before a missed goal, and the goal before
// a low or falling percent.
std::string nextStep(const Student& student, const DigestWeek& week, const AttentionRules& rules) {
  if (student.weekDays == 0) {
    return rules.goal ? "practise on " + plural(rules.goal->days, "day", "days") + " next week"
                      : "a short test on a few days next week";
  }
  if (const StudentMark* advice = adviceOf(student); advice != nullptr) {
    return adviceWords(*advice, student, advice->stepBound, advice->stepWithout);
  }
  if (rules.goal && student.weekDays < rules.goal->days) {
    // A goal of 5 days with 3 practised gives "practise on two more days". The test above keeps
    // the difference at 1 or more.
    const std::int64_t more = rules.goal->days - student.weekDays;
    return "practise on " + plural(more, "more day", "more days");
  }
  if (rules.goal && student.weekMinutes < rules.goal->minutes) {
    return "practise for " + std::to_string(rules.goal->minutes - student.weekMinutes) +
           " more minutes over the week";
  }
  if ((student.flags & (Low | Falling)) != 0) {
    return "keep practising at " + std::to_string(student.latestBound) +
           ": a short test on most days helps";
  }
  (void)week;
  // With a goal set, this is reached only when both its days and its minutes are met, since either
  // shortfall has returned above; that is what makes the words true.
  return rules.goal ? "well done: the goal is met; keep it up" : "well done: keep it up";
}

std::vector<std::string> pupilLines(const DigestPupil& pupil, const Digest& digest,
                                    Display display) {
  const Student& student = *pupil.student;
  std::vector<std::string> lines{shownName(student.name, display) + ": the week to " +
                                 weekdayDate(digest.asOfDay)};
  if (student.weekDays == 0) {
    lines.emplace_back("No practice this week");
  } else {
    lines.push_back(practiceLine(student, digest.rules));
    lines.push_back(minutesLine(student, pupil.week, digest.rules));
  }
  // Given even for a week without practice, since the week before may still have a figure to show.
  lines.push_back("Percent this week: " + percentAt(pupil.week.thisWeek) +
                  "; the week before: " + percentAt(pupil.week.weekBefore));
  // A pupil with no tests has no latest bound to speak of.
  if (student.tests > 0) {
    lines.push_back(boundLine(student));
  }
  if (attentionFlags(student) != 0) {
    lines.push_back(attentionLine(student));
  }
  lines.push_back("Next step: " + nextStep(student, pupil.week, digest.rules));
  return lines;
}

// One pass over the pupils fills the lists, and a pupil may land in several: one who did not
// practise can also need attention or be ready to move up. Names keep the digest's order.
std::vector<std::string> summaryLines(const Digest& digest, Display display) {
  std::vector<std::string> attention;
  std::vector<std::string> idle;
  std::vector<std::string> ready;
  std::size_t met = 0;
  for (const DigestPupil& pupil : digest.pupils) {
    const Student& student = *pupil.student;
    const std::string name = shownName(student.name, display);
    if (attentionFlags(student) != 0) {
      attention.push_back(name + " (" + flagWords(attentionFlags(student)) + ")");
    }
    if (student.weekDays == 0) {
      idle.push_back(name);
    }
    if (student.readyFor) {
      ready.push_back(name);
    }
    // metGoal may be unset; that counts as not met.
    met += student.metGoal.value_or(false) ? 1 : 0;
  }
  const std::size_t pupils = digest.pupils.size();
  std::vector<std::string> lines{"For the teacher: " + std::to_string(pupils) +
                                 (pupils == 1 ? " pupil" : " pupils") + ", the week to " +
                                 weekdayDate(digest.asOfDay)};
  if (digest.rules.goal) {
    lines.push_back("Met the goal: " + std::to_string(met) + " of " + std::to_string(pupils));
  }
  lines.push_back(countedList("Need attention", attention));
  lines.push_back(countedList("Did not practise", idle));
  lines.push_back(countedList("Ready to move up", ready));
  if (!digest.offRoster.empty()) {
    std::vector<std::string> names(digest.offRoster.size());
    std::transform(digest.offRoster.begin(), digest.offRoster.end(), names.begin(),
                   [&](const std::string& name) { return shownName(name, display); });
    lines.push_back(countedList("Found but not on the roster", names));
  }
  return lines;
}

void writeDigestText(std::FILE* out, const Digest& digest, Display display) {
  const auto block = [&](const std::vector<std::string>& lines) {
    // The title stands at the margin and the lines below it are indented by two blanks; an empty
    // line ends each block.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      put(out, (i == 0 ? "" : "  ") + lines[i] + "\n");
    }
    put(out, "\n");
  };
  for (const DigestPupil& pupil : digest.pupils) {
    block(pupilLines(pupil, digest, display));
  }
  block(summaryLines(digest, display));
}

void writeDigestMarkdown(std::FILE* out, const Digest& digest) {
  const auto block = [&](const std::vector<std::string>& lines) {
    // Escaping is done on the finished line, after the name has been made fit to show, and the "##
    // " and "- " marks are added outside it so that they still work as markup.
    put(out, "## " + markdownText(lines.front()) + "\n\n");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      put(out, "- " + markdownText(lines[i]) + "\n");
    }
    put(out, "\n");
  };
  put(out, "# Quillfen: the week to " + weekdayDate(digest.asOfDay) + "\n\n");
  for (const DigestPupil& pupil : digest.pupils) {
    block(pupilLines(pupil, digest, Display{true}));
  }
  block(summaryLines(digest, Display{true}));
}

namespace {

// Compares names exactly, case and blanks included, and takes the first of any that are equal. The
// pointer leads into the roster, which must stay as it is while the pointer is used.
const RosterPupil* pupilNamed(const Roster& roster, const std::string& name) {
  const auto found = std::find_if(roster.pupils.begin(), roster.pupils.end(),
                                  [&](const RosterPupil& pupil) { return pupil.name == name; });
  return found == roster.pupils.end() ? nullptr : &*found;
}

// Reports a refused address itself, with the roster's line, so the caller need only stop.
bool addressIsPlain(const RosterPupil& pupil, std::string_view file) {
  const std::string problem = addressProblem(pupil.parentEmail);
  if (!problem.empty()) {
    complain("roster line %zu: the parent email '%s' is refused: %s", pupil.line,
             safeText(pupil.parentEmail, Display{}).c_str(), problem.c_str());
  }
  (void)file;
  return problem.empty();
}

MailMessage messageOf(const DigestPupil& pupil, const Digest& digest, const std::string& from,
                      const std::string& to) {
  const std::string name = shownName(pupil.student->name, Display{true});
  // The values are matched to MailMessage's members by position, so a change in the order of those
  // members must be followed here. The body starts empty and is filled below.
  MailMessage message{from,
                      to,
                      "Parents of " + name,
                      "Quillfen: " + name + "'s week to " + dayText(digest.asOfDay),
                      digest.asOfDay,
                      ""};
  for (const std::string& line : pupilLines(pupil, digest, Display{true})) {
    message.body += line + "\n";
  }
  return message;
}

}  // namespace

bool writeDigestMbox(std::FILE* out, const Digest& digest, const Roster& roster,
                     const std::string& from) {
  // Messages gather here and not in the file, so that an address refused at the last pupil still
  // leaves `out` untouched.
  std::string mbox;
  std::vector<std::string> lacking;
  for (const DigestPupil& pupil : digest.pupils) {
    const RosterPupil* entry = pupilNamed(roster, pupil.student->name);
    // A pupil missing from the roster and one without an address are treated alike: both are named
    // in the message below, and neither makes the call fail.
    if (entry == nullptr || entry->parentEmail.empty()) {
      lacking.push_back(shownName(pupil.student->name, Display{}));
      continue;
    }
    if (!addressIsPlain(*entry, "")) {
      return false;
    }
    mbox += mboxMessage(messageOf(pupil, digest, from, entry->parentEmail));
  }
  if (!lacking.empty()) {
    complain("no parent email on the roster, so no message, for: %s", nameList(lacking).c_str());
  }
  put(out, mbox);
  return true;
}

namespace {

// Reads errno, so it must be called straight after the step that failed. It returns false so that
// a caller can report and give up in one expression.
bool cannot(const char* what, const std::string& path) {
  complain("cannot %s '%s': %s", what, safeText(path, Display{}).c_str(), std::strerror(errno));
  return false;
}

void writeLines(html::Sink& sink, const std::vector<std::string>& lines) {
  sink << "<h1>" << lines.front() << "</h1>\n<ul>\n";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    sink << "<li>" << lines[i] << "</li>\n";
  }
  sink << "</ul>\n";
}

void writeLetter(std::FILE* out, const DigestPupil& pupil, const Digest& digest) {
  html::Sink sink(out);
  const std::vector<std::string> lines = pupilLines(pupil, digest, Display{true});
  html::writeHead(sink, "Quillfen: " + lines.front(), true);
  sink << "<body>\n<main class=\"letter\">\n";
  writeLines(sink, lines);
  sink << "<p><a href=\"index.html\">The class</a></p>\n</main>\n</body>\n</html>\n";
}

// files[i] must be the letter of digest.pupils[i]; the two lists are walked by one index. The
// links are bare file names, so the index has to lie in the same folder as the letters.
void writeLetterIndex(std::FILE* out, const Digest& digest, const std::vector<std::string>& files) {
  html::Sink sink(out);
  html::writeHead(sink, "Quillfen: the week to " + weekdayDate(digest.asOfDay), true);
  sink << "<body>\n<main>\n";
  writeLines(sink, summaryLines(digest, Display{true}));
  sink << "<h2>Letters</h2>\n<ul>\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    sink << "<li><a href=\"" << files[i] << "\">"
         << shownName(digest.pupils[i].student->name, Display{true}) << "</a></li>\n";
  }
  sink << "</ul>\n</main>\n</body>\n</html>\n";
}

// One page through a temporary file renamed over `path`, as -o writes.
template <typename Write>
bool writePage(const std::string& path, const std::vector<std::string>& inputs, Write write) {
  ReportFile page;
  if (!page.open(path, inputs, Existing::replaced)) {
    return false;
  }
  write(page.stream());
  // Flushing first brings out errors that buffering had put off, such as a full disk; ferror then
  // still tells of a write that failed earlier.
  const bool written = std::fflush(page.stream()) == 0 && std::ferror(page.stream()) == 0;
  // A failed write is reported and ends the expression there, so finish is reached only for a page
  // written in full.
  return (written || cannot("write", path)) && page.finish(written);
}

}  // namespace

bool writeLetterFolder(const std::string& folder, const Digest& digest,
                       const std::vector<std::string>& inputs) {
  const std::string base = folder.ends_with('/') ? folder : folder + "/";
  // A folder that exists already is used as it is. mkdir makes one level only, so the folder above
  // it must be there.
  if (mkdir(base.c_str(), 0777) != 0 && errno != EEXIST) {
    return cannot("make the folder", folder);
  }
  std::vector<std::string_view> names(digest.pupils.size());
  std::transform(digest.pupils.begin(), digest.pupils.end(), names.begin(),
                 [](const DigestPupil& pupil) { return std::string_view(pupil.student->name); });
  const std::vector<std::string> files = cardFileNames(names);
  bool written = true;
  // Stops at the first letter that fails; those finished before it stay in the folder.
  for (std::size_t i = 0; i < files.size() && written; ++i) {
    written = writePage(base + files[i], inputs,
                        [&](std::FILE* out) { writeLetter(out, digest.pupils[i], digest); });
  }
  // Written last, and only when each letter was, so a new index does not link to a letter this run
  // failed to write.
  written = written && writePage(base + "index.html", inputs,
                                 [&](std::FILE* out) { writeLetterIndex(out, digest, files); });
  return written;
}

}  // namespace history
