#include "history/read/records_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "console/clock.h"
#include "drill/grading.h"
#include "drill/problem.h"
#include "records/entry.h"

namespace history {
namespace {

using records::Fields;
using records::matchLine;

// The fixed text that opens a header line, before the address.
constexpr std::string_view HeaderStart =
    std::string_view(records::HeaderLine)
        .substr(0, std::string_view(records::HeaderLine).find('%'));

// The fixed text before the time on the ending and starting lines.
constexpr std::string_view prefixOf(const char* format) {
  return std::string_view(format).substr(0, std::string_view(format).find('%'));
}

bool takeInt(std::string_view text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc{} && stop == end;
}

// Exactly `digits` decimal digits.
bool takeDigits(std::string_view& text, std::size_t digits, int& value) {
  if (text.size() < digits) {
    return false;
  }
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(digits);
  return true;
}

bool consume(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) {
    return false;
  }
  text.remove_prefix(expected.size());
  return true;
}

// One of the three-letter names in `names`; its index.
bool takeName(std::string_view& text, std::string_view names, int& index) {
  if (text.size() < 3) {
    return false;
  }
  for (std::size_t at = 0; at + 3 <= names.size(); at += 3) {
    if (text[0] == names[at] && text[1] == names[at + 1] && text[2] == names[at + 2]) {
      index = static_cast<int>(at / 3);
      text.remove_prefix(3);
      return true;
    }
  }
  return false;
}

// "Tue Mar 02 14:07:55 2004", or "(null)" for an unknown time.
bool parseTimestamp(std::string_view text, Timestamp& time) {
  time = Timestamp{};
  if (text == console::UnshowableTime) {
    return true;
  }
  int weekday = 0;
  int month = 0;
  const bool parsed = takeName(text, console::WeekdayNames, weekday) && consume(text, " ") &&
                      takeName(text, console::MonthNames, month) && consume(text, " ") &&
                      takeDigits(text, 2, time.day) && consume(text, " ") &&
                      takeDigits(text, 2, time.hour) && consume(text, ":") &&
                      takeDigits(text, 2, time.minute) && consume(text, ":") &&
                      takeDigits(text, 2, time.second) && consume(text, " ");
  // The year has at least four columns, right-aligned.
  while (parsed && consume(text, " ")) {
  }
  std::int32_t year = 0;
  if (!parsed || !takeInt(text, year) || year < 1970) {
    return false;
  }
  time.year = year;
  time.month = month + 1;
  time.known = isRealTime(time, weekday);
  return time.known;
}

// plinkor writes the seconds between two readings of its clock in six
// significant digits, negative behind a clock set back. A clock read at 1970
// and at its last second gives 9.22337e+18, the most a 64-bit count of
// seconds (as the JSON report writes) holds in that form; beyond it lie only
// clocks that jump from long before 1970, and figures like 1e+300 that no
// clock gives.
constexpr double LongestElapsed = 9.22337e+18;

bool parseElapsed(std::string_view text, double& seconds) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, seconds);
  return error == std::errc{} && stop == end && std::fabs(seconds) <= LongestElapsed;
}

// The grade plinkor gives a percent. Those of 0 to 100 are worked out once:
// the class benchmark's report spent 5 ms of its 190 working each out anew.
std::string_view gradeFor(std::int32_t percent, drill::GradeText& scratch) {
  static const auto grades = [] {
    std::array<drill::GradeText, 101> table{};
    for (std::size_t p = 0; p < table.size(); ++p) {
      drill::gradeLetter(static_cast<std::int32_t>(p), table[p]);
    }
    return table;
  }();
  return percent >= 0 && percent <= 100 ? grades[static_cast<std::size_t>(percent)].data()
                                        : drill::gradeLetter(percent, scratch);
}

// The right count, the percent and the grade, as plinkor works them out.
bool parseResults(const Fields& fields, TestRecord& record) {
  std::int32_t outOf = 0;
  if (!takeInt(fields[0], record.right) || !takeInt(fields[1], outOf) ||
      !takeInt(fields[2], record.percent) || outOf != record.problems || record.right < 0 ||
      record.right > record.problems || record.percent != drill::gradePercent(record.right)) {
    return false;
  }
  drill::GradeText scratch{};
  record.grade.assign(fields[3]);
  return record.grade == gradeFor(record.percent, scratch);
}

// The timed score, as plinkor works it out from the figures read before it.
bool parseScore(const Fields& fields, TestRecord& record) {
  return takeInt(fields[0], record.score) &&
         record.score ==
             drill::performanceScore(record.right, record.percent, record.elapsedSeconds);
}

bool parseRange(const Fields& fields, TestRecord& record) {
  std::int32_t low = 0;
  return takeInt(fields[0], low) && takeInt(fields[1], record.bound) && record.bound >= 0 &&
         low == -record.bound;
}

// Reads line `position` (0 to 8) of an entry into `record`. Lines come in
// order: the results line checks its count against the problems line, the
// score the results and the elapsed time.
bool parseLine(std::string_view line, std::size_t position, TestRecord& record) {
  using records::EntryLine;
  Fields fields;
  switch (position) {
    case EntryLine::Header:  // an address, and not the start of another header glued on
      return matchLine<EntryLine::Header>(line, fields) && !fields[0].empty() &&
             fields[0].find(HeaderStart) == std::string_view::npos;
    case EntryLine::Name:
      if (!matchLine<EntryLine::Name>(line, fields)) {
        return false;
      }
      record.player.assign(fields[0]);
      return true;
    case EntryLine::Ending:
      return matchLine<EntryLine::Ending>(line, fields) && parseTimestamp(fields[0], record.end);
    case EntryLine::Starting:
      return matchLine<EntryLine::Starting>(line, fields) &&
             parseTimestamp(fields[0], record.start);
    case EntryLine::Elapsed:
      return matchLine<EntryLine::Elapsed>(line, fields) &&
             parseElapsed(fields[0], record.elapsedSeconds);
    case EntryLine::Problems:
      return matchLine<EntryLine::Problems>(line, fields) && takeInt(fields[0], record.problems) &&
             record.problems == drill::ProblemsPerTest;
    case EntryLine::Range:
      return matchLine<EntryLine::Range>(line, fields) && parseRange(fields, record);
    case EntryLine::Results:
      return matchLine<EntryLine::Results>(line, fields) && parseResults(fields, record);
    default:
      return matchLine<EntryLine::Rating>(line, fields) && parseScore(fields, record);
  }
}

}  // namespace

bool RecordsReader::next(TestRecord& record) {
  std::string_view line;
  while (nextLine(line)) {
    if (parseLine(line, entryLines_, record)) {
      if (++entryLines_ == records::EntryLineCount) {
        entryLines_ = 0;
        return true;
      }
      continue;
    }
    // A line cut short, with the next entry's header glued to it: the cut
    // text is passed over with the lines before it, and the header read.
    if (const std::size_t header = line.find(HeaderStart, 1); header != std::string_view::npos) {
      pending_ = line.substr(header);
      skipped_ += entryLines_ + 1;
      entryLines_ = 0;
      continue;
    }
    // Not an entry: pass over the lines before the one that broke it, and
    // try that line again as the start of the next entry.
    skipped_ += entryLines_;
    entryLines_ = 0;
    if (parseLine(line, 0, record)) {
      entryLines_ = 1;
    } else {
      ++skipped_;
    }
  }
  if (!following_) {
    skipped_ += entryLines_;
    entryLines_ = 0;
  }
  return false;
}

// The next line of an entry's text. An unknown time has no line end, so
// "Ending time:    (null)Starting time:  ..." holds two lines. (A header
// glued to a cut line is found in next(), only when the line fails.)
bool RecordsReader::nextLine(std::string_view& line) {
  if (pending_.empty()) {
    if (!nextWholeLine(line)) {
      return false;
    }
  } else {
    line = pending_;
    pending_ = {};
  }
  for (const char* format : {records::EndLine, records::StartLine}) {
    const std::size_t joined =
        prefixOf(format).size() + std::string_view(console::UnshowableTime).size();
    if (line.size() > joined && line.starts_with(prefixOf(format)) &&
        line.substr(prefixOf(format).size()).starts_with(console::UnshowableTime)) {
      pending_ = line.substr(joined);
      line = line.substr(0, joined);
      break;
    }
  }
  return true;
}

// The next line that the cap on a line's length left whole. A cut line is no
// entry's line, whatever its first bytes say: it is passed over, and with it
// the lines of the entry it broke.
bool RecordsReader::nextWholeLine(std::string_view& line) {
  while (lines_.next(line)) {
    if (!lines_.cut()) {
      return true;
    }
    skipped_ += entryLines_ + 1;
    entryLines_ = 0;
  }
  return false;
}

}  // namespace history
