// Reading the entries that plinkor appends to records.txt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "history/line_source.h"

namespace history {

/// A date and time as an entry shows it, in the player's local time.
struct Timestamp {
  bool known = false;  // false where the entry shows "(null)"
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// "2004-03-02 14:06:20" (with `separator` between date and time), or ""
/// for an unknown time.
std::string isoText(const Timestamp& time, char separator = ' ');

/// isoText, appended to `out`.
void appendIsoText(std::string& out, const Timestamp& time, char separator);

/// Days from 1970-01-01 to a date of the Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);

/// The seconds of a date and time taken as UTC: what orders tests and places
/// them on a time axis. 0 for an unknown time.
std::int64_t secondsOf(const Timestamp& time);

/// One finished test, as its entry records it.
struct TestRecord {
  std::string player;  // bytes exactly as written
  Timestamp start;
  Timestamp end;
  double elapsedSeconds = 0;
  std::int32_t problems = 0;
  std::int32_t bound = 0;
  std::int32_t right = 0;
  std::int32_t percent = 0;
  std::string grade;
  std::int32_t score = 0;
};

/// Reads whole entries from a file descriptor in constant memory. Lines end
/// in LF or CR LF. An entry is whole only when its nine lines are in their
/// form and its figures can be true together: a finite elapsed time, a right
/// count from 0 to the problem count, the percent and grade plinkor gives that
/// count, the timed score it gives them and the elapsed time, and real dates
/// and times. Every line that is not part of a whole
/// entry is passed over and counted, and so is a line longer than
/// LineSource::LongestLine; an entry whose header continues a line (one cut
/// short before it) is still read.
class RecordsReader {
 public:
  explicit RecordsReader(int fd) : lines_(fd) {}

  /// The next whole entry; false at the end of the input. `record` is
  /// scratch space until true is returned.
  bool next(TestRecord& record);

  /// Lines passed over so far.
  [[nodiscard]] std::uint64_t skippedLines() const { return skipped_; }

  /// True when reading failed (as opposed to reaching the end).
  [[nodiscard]] bool failed() const { return lines_.failed(); }

 private:
  bool nextLine(std::string_view& line);
  bool nextWholeLine(std::string_view& line);

  LineSource lines_;
  std::string_view pending_;    // the rest of a line that held two
  std::size_t entryLines_ = 0;  // lines of the current entry read so far
  std::uint64_t skipped_ = 0;
};

}  // namespace history
