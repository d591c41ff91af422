#include "history/records_reader.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "console/clock.h"
#include "drill/grading.h"

namespace history {
namespace {

constexpr std::size_t EntryLines = 9;
// No line of an entry is longer; longer lines are kept only this far.
constexpr std::size_t LongestLine = 1024;

constexpr std::string_view HeaderStart = "-------- plinkor.exe freeware from ";
constexpr std::string_view HeaderEnd = "---------";
constexpr std::string_view NamePrefix = "Test results for ";
constexpr std::string_view EndPrefix = "Ending time:    ";
constexpr std::string_view StartPrefix = "Starting time:  ";
constexpr std::string_view UnknownTime = "(null)";

bool consume(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected) {
    return false;
  }
  text.remove_prefix(expected.size());
  return true;
}

// A decimal int32 with an optional minus sign.
bool takeInt(std::string_view& text, std::int32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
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

// One of the three-letter names in `names`; its index.
bool takeName(std::string_view& text, std::string_view names, int& index) {
  const std::string_view name = text.substr(0, 3);
  const std::size_t at = name.size() == 3 ? names.find(name) : std::string_view::npos;
  if (at == std::string_view::npos || at % 3 != 0) {
    return false;
  }
  index = static_cast<int>(at / 3);
  text.remove_prefix(3);
  return true;
}

// "Tue Mar 02 14:07:55 2004", or "(null)" for an unknown time.
bool parseTimestamp(std::string_view text, Timestamp& time) {
  time = Timestamp{};
  if (text == UnknownTime) {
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
  if (!parsed || !takeInt(text, year) || !text.empty() || year < 1970) {
    return false;
  }
  time.known = true;
  time.year = year;
  time.month = month + 1;
  return true;
}

// "Elapsed time:   95 seconds." with the seconds in printf's "%g" form.
bool parseElapsed(std::string_view text, double& seconds) {
  constexpr std::string_view suffix = " seconds.";
  if (!consume(text, "Elapsed time:   ") || text.size() <= suffix.size() ||
      text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  const std::string number(text.substr(0, text.size() - suffix.size()));
  if (number.find_first_not_of("0123456789+-.e") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  seconds = std::strtod(number.c_str(), &end);
  return end == number.c_str() + number.size();
}

bool parseResults(std::string_view text, TestRecord& record) {
  std::int32_t outOf = 0;
  if (!consume(text, "Results: ") || !takeInt(text, record.right) ||
      !consume(text, " right out of ") || !takeInt(text, outOf) || !consume(text, ", grade ") ||
      !takeInt(text, record.percent) || !consume(text, "% / ")) {
    return false;
  }
  drill::GradeText grade{};
  if (text != drill::gradeLetter(record.percent, grade)) {
    return false;  // not the grade plinkor gives that percent
  }
  record.grade = std::string(text);
  return outOf == record.problems;
}

bool isHeader(std::string_view line) {
  return line.size() > HeaderStart.size() + HeaderEnd.size() &&
         line.substr(0, HeaderStart.size()) == HeaderStart &&
         line.substr(line.size() - HeaderEnd.size()) == HeaderEnd;
}

bool parseName(std::string_view line, TestRecord& record) {
  if (!consume(line, NamePrefix) || line.empty() || line.back() != ':') {
    return false;
  }
  line.remove_suffix(1);
  record.player = std::string(line);
  return true;
}

bool parseRange(std::string_view line, TestRecord& record) {
  std::int32_t low = 0;
  return consume(line, "Addend range [") && takeInt(line, low) && consume(line, ",") &&
         takeInt(line, record.bound) && line == "]" && record.bound >= 0 && low == -record.bound;
}

bool parseProblems(std::string_view line, TestRecord& record) {
  return takeInt(line, record.problems) && line == " problems, add/subtract whole numbers";
}

bool parseRating(std::string_view line, TestRecord& record) {
  return consume(line, "Time/performance rating: ") && takeInt(line, record.score) && line.empty();
}

// Reads line `position` (0 to 8) of an entry into `record`. Lines are read in
// order: the results line checks its count against the problems line.
bool parseLine(std::string_view line, std::size_t position, TestRecord& record) {
  switch (position) {
    case 0:
      return isHeader(line);
    case 1:
      return parseName(line, record);
    case 2:
      return consume(line, EndPrefix) && parseTimestamp(line, record.end);
    case 3:
      return consume(line, StartPrefix) && parseTimestamp(line, record.start);
    case 4:
      return parseElapsed(line, record.elapsedSeconds);
    case 5:
      return parseProblems(line, record);
    case 6:
      return parseRange(line, record);
    case 7:
      return parseResults(line, record);
    default:
      return parseRating(line, record);
  }
}

}  // namespace

std::string isoText(const Timestamp& time, char separator) {
  if (!time.known) {
    return {};
  }
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d%c%02d:%02d:%02d", time.year, time.month,
                time.day, separator, time.hour, time.minute, time.second);
  return text.data();
}

bool parseEntry(const std::vector<std::string>& lines, TestRecord& record) {
  if (lines.size() != EntryLines) {
    return false;
  }
  for (std::size_t position = 0; position < EntryLines; ++position) {
    if (!parseLine(lines[position], position, record)) {
      return false;
    }
  }
  return true;
}

bool RecordsReader::next(TestRecord& record) {
  while (nextLine(line_)) {
    if (parseLine(line_, entryLines_, record)) {
      if (++entryLines_ == EntryLines) {
        entryLines_ = 0;
        return true;
      }
      continue;
    }
    // Not an entry: pass over the lines before the one that broke it, and
    // try that line again as the start of the next entry.
    skipped_ += entryLines_;
    entryLines_ = 0;
    if (parseLine(line_, 0, record)) {
      entryLines_ = 1;
    } else {
      ++skipped_;
    }
  }
  skipped_ += entryLines_;
  entryLines_ = 0;
  return false;
}

// The next line of an entry's text. An unknown time leaves its line without
// a line end, so "Ending time:    (null)Starting time:  ..." holds two lines.
bool RecordsReader::nextLine(std::string& line) {
  if (hasCarried_) {
    line = std::move(carried_);
    hasCarried_ = false;
  } else if (!readPhysicalLine(line)) {
    return false;
  }
  for (const std::string_view prefix : {EndPrefix, StartPrefix}) {
    const std::size_t joined = prefix.size() + UnknownTime.size();
    if (line.size() > joined && std::string_view(line).substr(0, prefix.size()) == prefix &&
        std::string_view(line).substr(prefix.size(), UnknownTime.size()) == UnknownTime) {
      carried_ = line.substr(joined);
      hasCarried_ = true;
      line.resize(joined);
      break;
    }
  }
  return true;
}

// One line without its LF or CR LF; lines past LongestLine bytes are cut
// there (no entry line is that long, so a cut line never fits an entry).
bool RecordsReader::readPhysicalLine(std::string& line) {
  line.clear();
  int c = getc_unlocked(file_);
  if (c == EOF) {
    return false;
  }
  for (; c != EOF && c != '\n'; c = getc_unlocked(file_)) {
    if (line.size() <= LongestLine) {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}

}  // namespace history
