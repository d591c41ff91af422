// Reading the entries that plinkor appends to records.txt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

/// Parses the nine lines of one entry (line ends removed). False when any
/// line is not in the entry's form.
bool parseEntry(const std::vector<std::string>& lines, TestRecord& record);

/// Reads whole entries from a stream, one line at a time, so a file of any
/// size is read in constant memory. Lines with LF or CR LF ends. Every line
/// that is not part of a whole entry is passed over and counted.
class RecordsReader {
 public:
  explicit RecordsReader(std::FILE* file) : file_(file) {}

  /// The next whole entry; false at the end of the stream. `record` is
  /// scratch space until true is returned.
  bool next(TestRecord& record);

  /// Lines passed over so far.
  [[nodiscard]] std::uint64_t skippedLines() const { return skipped_; }

  /// True when reading the stream failed (as opposed to reaching its end).
  [[nodiscard]] bool failed() const { return std::ferror(file_) != 0; }

 private:
  bool nextLine(std::string& line);
  bool readPhysicalLine(std::string& line);

  std::FILE* file_;
  std::string line_;     // kept between calls, so its storage is reused
  std::string carried_;  // the rest of a line that held two (after "(null)")
  bool hasCarried_ = false;
  std::size_t entryLines_ = 0;  // lines of the current entry read so far
  std::uint64_t skipped_ = 0;
};

}  // namespace history
