/*
 * Turns a lesson's figures into text in four forms: a plain or a JSON line per finished test, the
 * lines of a full screen, and an HTML page. Shared helpers word the times, reasons, hints and
 * counts, so the screen and the page say them alike. screenLines builds its sections whole, shares
 * out the rows between them, and only then cuts to size; writeLessonPage streams its parts in
 * order through one sink and cuts nothing. No state is kept between calls.
 */
#include "history/live/live_writers.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "history/base/figures.h"
#include "history/base/timestamp.h"
#include "history/class/student_marks.h"
#include "history/write/html/html_sink.h"
#include "history/write/json.h"

namespace history {
namespace {

constexpr std::int64_t SecondsADay = 86400;
// One width for the needs, the latest tests and the students' table with its heading, so that what
// follows a name lines up within each section.
constexpr std::size_t NameColumns = 16;

std::int64_t dayOfSeconds(std::int64_t seconds) {
  // Division rounds toward zero, which is a day too late for times before 1970: -1 / 86400 is 0,
  // and the 1 taken off gives day -1. An exact -86400 has no remainder and stays at -1.
  return seconds / SecondsADay - (seconds % SecondsADay < 0 ? 1 : 0);
}

// Hours and minutes have two digits each, zeros included, so the students' rows can take the first
// five characters as "09:31".
std::string clockText(std::int64_t seconds) {
  const CivilTime time = civilOf(seconds);
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text.data();
}

std::string dateTimeText(std::int64_t seconds) {
  return dayText(dayOfSeconds(seconds)) + " " + clockText(seconds);
}

std::string minutesText(std::int64_t seconds) {
  // Whole minutes, rounded down: 119 seconds read "1 minute" and 59 read "0 minutes".
  const std::int64_t minutes = seconds / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// Why a student needs the teacher, in words.
std::string reasonOf(const Need& need) {
  switch (need.kind) {
    case NeedKind::lowTwice:
      return "2 tests under 60% in a row: " + std::to_string(need.lastPercents[0]) + "%, " +
             std::to_string(need.lastPercents[1]) + "%";
    case NeedKind::quiet:
      // A usual gap under a minute is raised to 60 seconds, so the text says "one every 1 minute"
      // and not "0 minutes".
      return "no test for " + minutesText(need.quietFor) + "; before, one every " +
             minutesText(std::max<std::int64_t>(need.usualGap, 60));
    case NeedKind::quietAfterOne:
      return "one test, then none for " + minutesText(need.quietFor) +
             "; the class takes one every " +
             minutesText(std::max<std::int64_t>(need.usualGap, 60));
    // Leaves the switch for the common return below, which also gives a text for a value that
    // matches no case.
    case NeedKind::notStarted:
      break;
  }
  return "no test yet";
}

// "Nia has no tests; did you mean Nya?", as the report's table says it.
std::string hintOf(const Need& need, Display display) {
  std::string line = shownName(need.name, display) + " has no tests; did you mean ";
  for (std::size_t i = 0; i < need.didYouMean.size(); ++i) {
    // Nothing goes before the first name, " or " before the last and ", " between the others:
    // three names read "A, B or C?", two read "A or B?".
    line += i == 0 ? "" : (i + 1 == need.didYouMean.size() ? " or " : ", ");
    appendShownName(line, need.didYouMean[i], display);
  }
  return line + "?";
}

// "At work (a test in the last 15 min): 10": what at work means, said.
std::string atWorkText(const LessonView& view) {
  return "At work (a test in the last " + std::to_string(view.atWorkWithin / 60) +
         " min): " + std::to_string(view.atWork);
}

// A name in a column of `columns`: cut in the middle when longer, padded.
void appendNameColumn(std::string& out, const std::string& name, Display display,
                      std::size_t columns) {
  const std::string shown = shownName(name, display);
  // The text so far, such as an indent, is no part of the column; only what is added from here on
  // is measured.
  const std::size_t before = out.size();
  appendFittedMiddle(out, shown, columns);
  const std::size_t width = shownWidth(std::string_view(out).substr(before));
  // Padding goes by shown width, not bytes, since a letter in UTF-8 can take several bytes but one
  // column. The min keeps the unsigned subtraction from wrapping round when the name is as wide as
  // the column or wider.
  out.append(columns - std::min(columns, width), ' ');
}

std::string padded(const std::string& text, std::size_t width) {
  // Right-aligns by bytes, which suits figures: "85%" in 6 gets three spaces before it. A text
  // longer than the width is kept whole.
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

std::vector<ScreenLine> topLines(const LessonView& view, const LiveHeader& header) {
  std::string files =
      std::to_string(header.files) + (header.files == 1 ? " file" : " files") + " followed";
  if (header.filesGone > 0) {
    files += ", " + std::to_string(header.filesGone) + " gone (their tests stay)";
  }
  std::string counts = atWorkText(view);
  // With no value held the part is left out; a held 0 is still shown, as "0 of" the roster.
  if (view.notStarted) {
    counts += "   Not started: " + std::to_string(*view.notStarted) + " of " +
              std::to_string(view.rosterSize);
  }
  counts += "   Tests: " + std::to_string(view.tests);
  return {{"plinkor-history live   " + dateTimeText(view.now), ScreenLine::Look::heading},
          {"Lesson from " + dayText(header.sinceDay) + "   " + files},
          {counts}};
}

// "Not started (3): Emma, Finn, Gus": those of the roster with no test yet,
// on one line, so that at the start of a lesson they do not fill the screen.
// Cut between names to `columns`, the names left out counted: "Ada, Bo +10 more".
std::string notStartedLine(const LessonView& view, Display display, std::size_t columns) {
  std::vector<std::string> names;
  for (const Need& need : view.needs) {
    if (need.kind == NeedKind::notStarted) {
      names.push_back(shownName(need.name, display));
    }
  }
  // The empty string tells both callers, the screen and the page, to leave the line out.
  if (names.empty()) {
    return "";
  }
  const std::string start = "Not started (" + std::to_string(names.size()) + "): ";
  // The ending for a line that stops after `shown` names; empty once all are shown. It serves both
  // to measure the line and to write it.
  const auto more = [&](std::size_t shown) {
    return shown == names.size() ? std::string()
                                 : " +" + std::to_string(names.size() - shown) + " more";
  };
  std::size_t shown = 0;
  std::size_t width = shownWidth(start);
  for (; shown < names.size(); ++shown) {
    const std::size_t next = width + (shown == 0 ? 0 : 2) + shownWidth(names[shown]);
    // A name is taken only if the ending that would follow it fits too. With Emma, Finn and Gus in
    // 30 columns, the start takes 17 and Emma makes 21; " +2 more" makes 29, which fits. Finn
    // would make 27, and 35 with " +1 more", so the line ends after Emma.
    if (next + more(shown + 1).size() > columns) {
      break;
    }
    width = next;
  }
  std::string line = start;
  for (std::size_t i = 0; i < shown; ++i) {
    line += (i == 0 ? "" : ", ") + names[i];
  }
  // When not even one name fits, the count stands alone: "Not started (3): +3 more". That may be
  // wider than `columns`; screenLines trims each line at the end.
  return shown == 0 ? start + "+" + std::to_string(names.size()) + " more" : line + more(shown);
}

std::vector<ScreenLine> needLines(const LessonView& view, Display display, std::size_t columns) {
  std::vector<ScreenLine> lines{{"Needs you now", ScreenLine::Look::heading}};
  for (const Need& need : view.needs) {
    if (need.kind != NeedKind::notStarted) {
      std::string line = "  ";
      appendNameColumn(line, need.name, display, NameColumns);
      lines.push_back({line + "  " + reasonOf(need), ScreenLine::Look::alert});
    }
  }
  // The two columns taken off are for the indent added below; the min stops at 0 on a screen
  // narrower than that.
  if (const std::string absent =
          notStartedLine(view, display, columns - std::min<std::size_t>(columns, 2));
      !absent.empty()) {
    lines.push_back({"  " + absent, ScreenLine::Look::alert});
  }
  // A pass of its own, over needs of every kind, so that the hints come after all the rows, those
  // for students not started included.
  for (const Need& need : view.needs) {
    if (!need.didYouMean.empty()) {
      lines.push_back({"  " + hintOf(need, display), ScreenLine::Look::alert});
    }
  }
  if (view.needs.empty()) {
    lines.push_back({"  Nobody right now."});
  }
  return lines;
}

std::vector<ScreenLine> latestLines(const LessonView& view, Display display) {
  std::vector<ScreenLine> lines{{"Latest tests", ScreenLine::Look::heading}};
  for (const FinishedTest& test : view.latest) {
    std::string line = "  " + clockText(test.end) + "  ";
    appendNameColumn(line, test.name, display, NameColumns);
    line += "  bound " + padded(std::to_string(test.bound), 6) +
            padded(std::to_string(test.percent) + "%", 6) + "  " + test.grade;
    lines.push_back({line});
  }
  if (view.latest.empty()) {
    lines.push_back({"  No test finished yet."});
  }
  return lines;
}

std::vector<ScreenLine> studentLines(const LessonView& view, Display display) {
  std::string heading = "  ";
  appendNameColumn(heading, "student", Display{}, NameColumns);
  // The gaps match the padding of the rows below: 8 columns for bound, 7 for tests, 8 for latest,
  // 7 for mean, then two spaces and a clock of five. Change a width in both places.
  heading += "   bound  tests  latest   mean   last";
  std::vector<ScreenLine> lines{{heading, ScreenLine::Look::heading}};
  for (const LessonStudent& student : view.students) {
    std::string line = "  ";
    appendNameColumn(line, student.name, display, NameColumns);
    line += padded(std::to_string(student.latestBound), 8) +
            padded(std::to_string(student.tests), 7) +
            padded(std::to_string(student.latestPercent) + "%", 8) +
            padded(tenthsText(student.meanPercentTenths), 7) + "  " +
            clockText(student.lastEnd).substr(0, 5);
    // The mask keeps only the flags that count in a live lesson; with none left, nothing is added
    // to the row.
    if (const std::string words = flagWords(student.flags & liveFlags()); !words.empty()) {
      line += "  " + words;
    }
    lines.push_back({line});
  }
  return lines;
}

// `section` (its heading first) in at most `room` lines; when cut, its last
// line says how many of its rows are not shown.
void appendCut(std::vector<ScreenLine>& lines, const std::vector<ScreenLine>& section,
               std::size_t room) {
  if (section.size() <= room) {
    lines.insert(lines.end(), section.begin(), section.end());
    return;
  }
  if (room == 0) {
    return;
  }
  // One line goes to the heading and one to the count. A heading with 9 rows in a room of 5 shows
  // the heading, 3 rows and "+6 more".
  const std::size_t rows = room >= 2 ? room - 2 : 0;
  const std::string more = "+" + std::to_string(section.size() - 1 - rows) + " more";
  // With a single line, the heading and the count share it, and the count covers all the rows.
  if (room == 1) {
    lines.push_back({section.front().text + "  " + more, section.front().look});
    return;
  }
  lines.insert(lines.end(), section.begin(),
               section.begin() + static_cast<std::ptrdiff_t>(rows + 1));
  // The count takes the look of the first row left out, so cut alerts still end in an alert. That
  // row exists, because the section is longer than the room.
  lines.push_back({"  " + more, section[rows + 1].look});
}

}  // namespace

std::string testLine(const FinishedTest& test, Display display) {
  std::string line = dateTimeText(test.end) + "  ";
  // The name is neither cut nor padded here, unlike in the screen's columns.
  appendShownName(line, test.name, display);
  line += "  bound " + std::to_string(test.bound) + "  " + std::to_string(test.right) + "/" +
          std::to_string(test.problems) + "  " + std::to_string(test.percent) + "%  " +
          safeText(test.grade, display) + "  score " + std::to_string(test.score) + "\n";
  return line;
}

std::string testJsonLine(const FinishedTest& test) {
  const CivilTime end = civilOf(test.end);
  std::string line = "{\"end\":";
  appendJsonTime(line, {true, static_cast<int>(end.year), end.month, end.day, end.hour, end.minute,
                        end.second});
  line += ',';
  appendJsonName(line, test.name);
  line += ",\"bound\":" + std::to_string(test.bound) + ",\"right\":" + std::to_string(test.right) +
          ",\"problems\":" + std::to_string(test.problems) +
          ",\"percent\":" + std::to_string(test.percent) + ",\"grade\":";
  // No quotes are written around the grade here, unlike the bare numbers before it;
  // appendJsonString is left to form the whole JSON string.
  appendJsonString(line, test.grade);
  line += ",\"score\":" + std::to_string(test.score) + "}\n";
  return line;
}

std::vector<ScreenLine> screenLines(const LessonView& view, const LiveHeader& header,
                                    Display display, std::size_t columns, std::size_t rows) {
  // The last row is the key line. The sections show in this order, each
  // after a blank line, but take their room in another: the needs first,
  // then the students' rows, and the latest tests take what is left.
  const std::size_t room = rows > 1 ? rows - 1 : 0;
  std::vector<ScreenLine> lines = topLines(view, header);
  // On a very low screen the top lines are cut first, which also keeps the subtraction for `left`
  // from going below 0.
  lines.resize(std::min(lines.size(), room));
  const std::array sections{needLines(view, display, columns), latestLines(view, display),
                            studentLines(view, display)};
  std::array<std::size_t, 3> shares{};
  std::size_t left = room - lines.size();
  // The order of claims, as places in `sections`: needs, students, latest tests.
  for (const std::size_t section : {0, 2, 1}) {
    const std::size_t wanted = sections.at(section).size() + 1;
    // A share includes the blank line, so less than 2 could show no text and becomes 0. With 24
    // rows, 20 are left after the key line and three top lines. Needs of 4 lines take 5; students
    // of 13 lines take 14; the 1 left is too little, so the latest tests are not shown.
    shares.at(section) = left >= 2 ? std::min(wanted, left) : 0;
    left -= shares.at(section);
  }
  for (std::size_t section = 0; section < sections.size(); ++section) {
    if (shares.at(section) > 0) {
      lines.push_back({});
      appendCut(lines, sections.at(section), shares.at(section) - 1);
    }
  }
  lines.push_back({"q: quit"});
  // Width is settled last and for every line, so the builders above may make lines that are too
  // long.
  for (ScreenLine& line : lines) {
    line.text = fitToWidth(line.text, columns);
  }
  return lines;
}

}  // namespace history

namespace history {
namespace {

using html::Markup;

constexpr Markup LessonStyle =
    "body{font:16px/1.4 system-ui,sans-serif;margin:1em auto;max-width:60em;padding:0 1em;"
    "color:#222}h1{font-size:1.4em;margin:0}h2{font-size:1.1em;margin:1.2em 0 .3em}"
    ".about{color:#555;margin:.2em 0}.counts{font-size:1.2em}.need{color:#a40000}"
    "table{border-collapse:collapse}td,th{padding:.15em .6em;text-align:left}"
    "td.n,th.n{text-align:right}tr:nth-child(even) td{background:#f3f3f3}";

// The policy lets the page use only inline styles and data: images. A script, a separate style
// sheet or a remote image added later would be blocked unless the policy changes with it.
void pageHead(html::Sink& sink, int refreshSeconds) {
  sink << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; img-src data:\">\n"
          "<meta http-equiv=\"refresh\" content=\""
       << refreshSeconds
       << "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<link rel=\"icon\" href=\"data:,\">\n<title>Class at work</title>\n<style>"
       << LessonStyle << "</style>\n</head>\n";
}

// Gives the same facts as the screen's topLines, so a change of wording belongs in both. The notes
// on shrunk files are added here only.
void pageCounts(html::Sink& sink, const LessonView& view, const LiveHeader& header) {
  sink << "<p class=\"about\">" << dateTimeText(view.now) << " · lesson from "
       << dayText(header.sinceDay) << " · " << header.files
       << (header.files == 1 ? " file followed" : " files followed");
  if (header.filesGone > 0) {
    sink << ", " << header.filesGone << " gone (their tests stay)";
  }
  sink << "</p>\n<p class=\"counts\">" << atWorkText(view);
  if (view.notStarted) {
    sink << " · Not started: " << *view.notStarted << " of " << view.rosterSize;
  }
  sink << " · Tests: " << view.tests << "</p>\n";
  for (const std::string& shrunk : header.shrunk) {
    sink << "<p class=\"need\">" << shrunk << "</p>\n";
  }
}

// Keeps the order of needLines: students with a reason, then those not started, then the hints.
void pageNeeds(html::Sink& sink, const LessonView& view) {
  sink << "<h2>Needs you now</h2>\n";
  if (view.needs.empty()) {
    sink << "<p>Nobody right now.</p>\n";
    return;
  }
  sink << "<ul>\n";
  for (const Need& need : view.needs) {
    if (need.kind != NeedKind::notStarted) {
      sink << "<li class=\"need\"><b>" << safeText(need.name, Display{true})
           << "</b>: " << reasonOf(need) << "</li>\n";
    }
  }
  // SIZE_MAX as the width means no limit: the page wraps its text, so every name is listed and
  // none counted as "more".
  if (const std::string absent = notStartedLine(view, Display{true}, SIZE_MAX); !absent.empty()) {
    sink << "<li class=\"need\">" << absent << "</li>\n";
  }
  for (const Need& need : view.needs) {
    if (!need.didYouMean.empty()) {
      sink << "<li class=\"need\">" << hintOf(need, Display{true}) << "</li>\n";
    }
  }
  sink << "</ul>\n";
}

void pageLatest(html::Sink& sink, const LessonView& view) {
  sink << "<h2>Latest tests</h2>\n";
  if (view.latest.empty()) {
    sink << "<p>No test finished yet.</p>\n";
    return;
  }
  sink << "<table>\n<tr><th>time</th><th>student</th><th class=\"n\">bound</th>"
          "<th class=\"n\">percent</th><th>grade</th></tr>\n";
  // Names use Display{true} whatever the locale, since the page itself declares UTF-8.
  for (const FinishedTest& test : view.latest) {
    sink << "<tr><td>" << clockText(test.end) << "</td><td>" << safeText(test.name, Display{true})
         << "</td><td class=\"n\">" << test.bound << "</td><td class=\"n\">" << test.percent
         << "%</td><td>" << test.grade << "</td></tr>\n";
  }
  sink << "</table>\n";
}

void pageStudents(html::Sink& sink, const LessonView& view) {
  // Without students the section goes, heading and all, where the needs and the latest tests say
  // in words that they are empty.
  if (view.students.empty()) {
    return;
  }
  sink << "<h2>Students this lesson</h2>\n<table>\n<tr><th>student</th><th class=\"n\">bound"
          "</th><th class=\"n\">tests</th><th class=\"n\">latest</th><th class=\"n\">mean</th>"
          "<th>last</th><th>attention</th></tr>\n";
  for (const LessonStudent& student : view.students) {
    sink << "<tr><td>" << safeText(student.name, Display{true}) << "</td><td class=\"n\">"
         << student.latestBound << "</td><td class=\"n\">" << student.tests
         << "</td><td class=\"n\">" << student.latestPercent << "%</td><td class=\"n\">"
         << tenthsText(student.meanPercentTenths) << "</td><td>"
         << clockText(student.lastEnd).substr(0, 5) << "</td><td>"
         << flagWords(student.flags & liveFlags()) << "</td></tr>\n";
  }
  sink << "</table>\n";
}

}  // namespace

void writeLessonPage(std::FILE* out, const LessonView& view, const LiveHeader& header,
                     int refreshSeconds) {
  html::Sink sink(out);
  pageHead(sink, refreshSeconds);
  // The html element opened by pageHead and the body opened here stay open until the last line, so
  // each part between must close its own tags.
  sink << "<body>\n<h1>Class at work</h1>\n";
  pageCounts(sink, view, header);
  pageNeeds(sink, view);
  pageLatest(sink, view);
  pageStudents(sink, view);
  sink << "</body>\n</html>\n";
}

}  // namespace history
