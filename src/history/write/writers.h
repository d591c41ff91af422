// The forms with no header of their own: rows per player and bound (--bounds, with the
// sparkline: bounds_writer.cpp), one player's tests (--player: player_writer.cpp), tests as
// CSV (csv_writer.cpp) and students as CSV (--csv --students: student_csv_writer.cpp).
// Stage: write; includes base, read, model, class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/base/text.h"
#include "history/class/students.h"
#include "history/model/model.h"

namespace history {

/// Columns a report fits when the terminal does not say.
constexpr std::size_t DefaultColumns = 80;

/// One row per player and bound: tests, date of the last, best and average
/// percent, best and last timed score, and a sparkline of the latest tests.
/// Each player is named as the class table of `request` names them
/// (playerNames()). Fits `columns`: names take the room the figures leave
/// (at least 12 columns), a longer one cut in the middle; with 0 columns,
/// names whole. The model's groups are sorted first, and taken one at a time.
void writeTable(std::FILE* out, Model& model, Display display, std::size_t columns,
                const ClassRequest& request = {});

/// Each group's tests, one per line, oldest first, under a title line
/// naming the player `shown` (by default, as playerName() names them
/// without a roster).
void writePlayerTests(std::FILE* out, const std::vector<Group>& groups, Display display,
                      std::optional<std::string_view> shown = std::nullopt);

/// The CSV header row, ending in CR LF.
void writeCsvHeader(std::FILE* out);

/// One test as a CSV row ending in CR LF: the entry's own spelling first,
/// `student`, the name the other forms show, last. With `terminal`, the
/// names' bytes that would act on a terminal are escaped as the table shows
/// them; without, they are written exactly.
void writeCsvRow(std::FILE* out, const TestRecord& test, std::string_view student,
                 const Display* terminal);

/// The tests' CSV with folded names or a CSV roster: a student's shown name
/// is known only once every test is read, so the rows are held, in a
/// temporary file past the first MiB (in memory where none can be made), and
/// written then, each with the name the class report shows.
class HeldCsv {
 public:
  /// Players go by nameKey(name, `foldNames`), as the model's groups do.
  HeldCsv(const Display* terminal, bool foldNames) : terminal_(terminal), fold_(foldNames) {}
  HeldCsv(const HeldCsv&) = delete;
  HeldCsv& operator=(const HeldCsv&) = delete;
  ~HeldCsv();
  /// Holds the test's row; `groupedAs` is the name the model grouped the
  /// test under (a drill name read as its pupil's).
  void add(const TestRecord& test, std::string_view groupedAs);
  /// Writes the rows held, in their order, each with the name its student
  /// has in `report` (the report of `groups`, the model of the same tests,
  /// roster and all): a row goes to the student whose groups hold its key.
  /// False when a write failed.
  bool write(std::FILE* out, const ClassReport& report, const GroupView& groups);

 private:
  static constexpr std::size_t SpillAt = std::size_t{1} << 20U;
  void spill();

  const Display* terminal_;
  bool fold_;
  // Each row up to its student column, behind its player's number and its
  // length (two 32-bit numbers): the latest rows, then the spool's.
  std::string held_;
  std::FILE* spool_ = nullptr;
  bool inMemory_ = false;  // no spool could be made
  bool spoolFailed_ = false;
  std::unordered_map<std::string, std::uint32_t> players_;  // by nameKey
  std::string lastSpelling_;  // grouped as, of the last test added, whose player's number is:
  std::uint32_t lastPlayer_ = 0;
};

/// The report's students as CSV, one row each after a header row ending in
/// CR LF: the name, every student figure and the attention words, and
/// whether the student is on the roster ("yes" or "no"; empty without
/// `roster`). Those not on the roster follow the others. `terminal` escapes
/// names as writeCsvRow does.
void writeStudentCsv(std::FILE* out, const ClassReport& report, const Display* terminal,
                     bool roster);

/// One character per percent (0 to 100): eight heights, as block characters
/// or as ASCII "_.-:=+*#".
std::string sparkline(const std::vector<std::int32_t>& percents, Display display);

}  // namespace history
