/*
 * Turns the text of a class roster into a list of pupils, then decides which pupil a name typed
 * into the drill belongs to. parseRoster splits the first line as CSV and looks for a name
 * heading. It then hands the remaining rows to a SheetReader, or reads the whole text again as one
 * name a line. Matching compares names through folded keys and works with positions in the pupil
 * and drill name lists, so neither list may be reordered between matchDrillNames and
 * sayHowNamesMatched. Full names and listed drill names claim pupils first, and a first name alone
 * is tried only for pupils still unclaimed.
 */
#include "history/read/roster.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "history/base/group_index.h"
#include "history/base/messages.h"
#include "history/base/name_hints.h"
#include "history/base/names.h"
#include "history/base/text.h"

namespace history {
namespace {

// The three bytes that encode U+FEFF in UTF-8. Left in place they would join the first heading,
// and "Student" would no longer be recognised.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// One row of a CSV file and the line it starts on.
struct CsvRow {
  std::vector<std::string> fields;
  std::size_t line = 0;
};

// Reads RFC 4180 rows one at a time. It never refuses: a stray quote in an
// unquoted field is taken as a letter, and a file that ends inside quotes
// ends the field there.
class CsvRows {
 public:
  explicit CsvRows(std::string_view text) : text_(text) {}

  // After readField the position is at a comma, at an LF or at the end of the text, and the loop
  // condition consumes that one character. A comma asks for another field, so "a," gives two
  // fields, the second empty. A blank line gives a row of one empty field, not the end of the
  // input.
  bool next(CsvRow& row) {
    if (at_ >= text_.size()) {
      return false;
    }
    row.fields.clear();
    // Taken before the fields are read, since a line break inside quotes moves line_ on.
    row.line = line_;
    do {
      row.fields.emplace_back();
      readField(row.fields.back());
    } while (at_ < text_.size() && text_[at_++] == ',');
    return true;
  }

 private:
  // Text after a closing quote is still part of the field: "a"b reads as ab. A CR without an LF
  // after it is kept as a letter, so the CR skipped below can only be half of a CR LF.
  void readField(std::string& field) {
    if (at_ < text_.size() && text_[at_] == '"') {
      ++at_;
      readQuoted(field);
    }
    while (at_ < text_.size() && text_[at_] != ',' && !atLineEnd()) {
      field += text_[at_++];
    }
    if (at_ < text_.size() && text_[at_] == '\r') {
      ++at_;  // of CR LF: the LF ends the row
    }
    // The LF is counted here but left unread, because next() needs to see it to know that the row
    // is over.
    if (at_ < text_.size() && text_[at_] == '\n') {
      ++line_;
    }
  }

  // Starts just after the opening quote and stops just after the closing one. A doubled quote
  // stands for one quote, so the pair is looked for before a single quote is taken as the end.
  void readQuoted(std::string& field) {
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"' && at_ < text_.size() && text_[at_] == '"') {
        field += '"';
        ++at_;
      } else if (c == '"') {
        return;
      } else {
        line_ += c == '\n' ? 1 : 0;
        field += c;
      }
    }
  }

  // Reads text_[at_] unchecked, so the caller first makes sure that at_ is within the text.
  [[nodiscard]] bool atLineEnd() const {
    return text_[at_] == '\n' ||
           (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n');
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

// What a heading of a CSV roster stands for.
enum class Column {
  other,
  student,  // Canvas's "Last, First"
  name,
  first,
  last,
  drill,
  parentEmail,
  id,
  idNumber,
  email,
  username,
};

// Only A to Z are changed, whatever the locale, and the bytes of other UTF-8 letters stay as they
// are.
std::string lowered(std::string_view text) {
  std::string out(trimmedName(text));
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// The whole heading must equal an entry once trimmed and lowered, so the entries have to be
// written in lower case. A heading that merely contains one, such as "Student notes", is
// Column::other.
Column columnOf(std::string_view heading) {
  static const std::array<std::pair<std::string_view, Column>, 17> Headings{{
      {"student", Column::student},
      {"name", Column::name},
      {"full name", Column::name},
      {"first name", Column::first},
      {"given name", Column::first},
      {"last name", Column::last},
      {"surname", Column::last},
      {"family name", Column::last},
      {"drill name", Column::drill},
      {"parent email", Column::parentEmail},
      {"id", Column::id},
      {"id number", Column::idNumber},
      {"idnumber", Column::idNumber},
      {"email address", Column::email},
      {"email", Column::email},
      {"username", Column::username},
      {"user name", Column::username},
  }};
  const std::string word = lowered(heading);
  for (const auto& [text, column] : Headings) {
    if (text == word) {
      return column;
    }
  }
  return Column::other;
}

// A drill name or id column is not enough by itself to make a first line a heading row.
bool namesPupils(Column column) {
  return column == Column::student || column == Column::name || column == Column::first ||
         column == Column::last;
}

// The two conditions keep lists of names out of the CSV form: a lone "Name" has one field, and
// "Berg, Ada" has two but neither is a heading.
bool isHeadingRow(const std::vector<std::string>& fields) {
  return fields.size() >= 2 &&
         std::any_of(fields.begin(), fields.end(),
                     [](const std::string& field) { return namesPupils(columnOf(field)); });
}

// Where a Canvas export's student columns end: one past its "Section", or 0
// when the headings are not Canvas's (Student, ID, ..., Section).
std::size_t canvasColumns(const std::vector<std::string>& headings) {
  // The size is tested first because headings[0] and headings[1] are read right after it.
  if (headings.size() < 3 || lowered(headings[0]) != "student" || lowered(headings[1]) != "id") {
    return 0;
  }
  const auto section = std::find_if(headings.begin(), headings.end(),
                                    [](const std::string& h) { return lowered(h) == "section"; });
  // Student, ID, Section finds "section" at index 2 and gives 3, a count that also serves as an
  // exclusive end.
  return section == headings.end() ? 0 : static_cast<std::size_t>(section - headings.begin()) + 1;
}

// Names are separated by semicolons and blank ones are dropped: "Ada; ;AB" gives Ada and AB.
std::vector<std::string> splitDrillNames(std::string_view cell) {
  std::vector<std::string> names;
  while (!cell.empty()) {
    const std::size_t end = std::min(cell.find(';'), cell.size());
    if (const std::string_view name = trimmedName(cell.substr(0, end)); !name.empty()) {
      names.emplace_back(name);
    }
    // Without a semicolon, end is already the cell's size and end + 1 would pass it, so the step
    // is capped to leave an empty cell and end the loop.
    cell.remove_prefix(std::min(end + 1, cell.size()));
  }
  return names;
}

// "Berg, Ada" as "Ada Berg"; "" for a name without one comma.
std::string firstLast(std::string_view name) {
  const std::size_t comma = name.find(',');
  // With a second comma, as in "Berg, Ada, Jr", it is not clear which part is the first name, so
  // the name is not turned.
  if (comma == std::string_view::npos || name.find(',', comma + 1) != std::string_view::npos) {
    return "";
  }
  const std::string_view last = trimmedName(name.substr(0, comma));
  const std::string_view first = trimmedName(name.substr(comma + 1));
  return last.empty() || first.empty() ? "" : std::string(first) + " " + std::string(last);
}

// The first name that `name` gives: of "Berg, Ada" Ada, of "Ada Berg" Ada.
std::string firstNameOf(std::string_view name) {
  if (const std::string turned = firstLast(name); !turned.empty()) {
    // A turned name has at least the blank put in by firstLast, so "Berg, Ada Marie" becomes "Ada
    // Marie Berg" and then "Ada".
    return turned.substr(0, turned.find(' '));
  }
  const std::string_view trimmed = trimmedName(name);
  return std::string(trimmed.substr(0, trimmed.find_first_of(" \t")));
}

// A CSV roster: its headings and what each column stands for.
class SheetReader {
 public:
  // The headings and the file name are referred to, not copied, so both must outlive the reader.
  // columns_ gets one entry per heading and is indexed like the row's fields.
  SheetReader(const std::vector<std::string>& headings, std::string_view file)
      : headings_(headings), file_(file), canvasEnd_(canvasColumns(headings)) {
    std::transform(headings.begin(), headings.end(), std::back_inserter(columns_), columnOf);
  }

  void start(Roster& roster) const {
    roster.form = canvasEnd_ > 0 ? Roster::Form::canvas : Roster::Form::sheet;
    roster.canvasHeadings.assign(headings_.begin(),
                                 headings_.begin() + static_cast<std::ptrdiff_t>(canvasEnd_));
  }

  // Takes one row into `roster`; false after a message on a field that must
  // be one line.
  bool take(const CsvRow& row, Roster& roster) const {
    // Checked before the pupil is built, so a refused row adds nothing to the roster.
    if (!rowIsSafe(row)) {
      return false;
    }
    RosterPupil pupil = pupilOf(row);
    // Rows without a name are passed over silently; blank lines end up here.
    if (!pupil.name.empty() && !isCanvasExtraRow(pupil)) {
      roster.pupils.push_back(std::move(pupil));
    }
    return true;
  }

 private:
  // Whether the field in `column` ends up in an output or a header.
  [[nodiscard]] bool mustBeOneLine(std::size_t column) const {
    // All of the Canvas columns count, even those of Column::other, because their cells are kept
    // in canvasCells. Elsewhere an unknown column may hold line breaks, since fill() drops it.
    return column < canvasEnd_ || (column < columns_.size() && columns_[column] != Column::other);
  }

  [[nodiscard]] bool rowIsSafe(const CsvRow& row) const {
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      // The length 3 is given because a plain literal would be cut at its NUL, and NUL bytes would
      // then go unnoticed.
      if (mustBeOneLine(i) &&
          row.fields[i].find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        const std::string heading = i < headings_.size() ? headings_[i] : "";
        complain("'%s' line %zu: the %s field holds a line break or a NUL byte",
                 safeText(file_, Display{}).c_str(), row.line,
                 safeText(heading, Display{}).c_str());
        return false;
      }
    }
    return true;
  }

  // Canvas's rows that are no pupil: "Points Possible" and its test student.
  [[nodiscard]] bool isCanvasExtraRow(const RosterPupil& pupil) const {
    // In a plain sheet these names are kept as pupils, as only a Canvas export gives them this
    // meaning.
    return canvasEnd_ > 0 && (pupil.name == "Points Possible" || pupil.name == "Student, Test");
  }

  [[nodiscard]] RosterPupil pupilOf(const CsvRow& row) const {
    RosterPupil pupil;
    pupil.line = row.line;
    std::string first;
    std::string last;
    // A row shorter than the headings leaves the remaining fields empty, and cells beyond the last
    // heading are ignored.
    for (std::size_t i = 0; i < std::min(row.fields.size(), columns_.size()); ++i) {
      const std::string cell(trimmedName(row.fields[i]));
      fill(pupil, columns_[i], cell, first, last);
    }
    if (pupil.name.empty()) {
      // With only one of the two given, the other is empty and the plain sum adds no stray blank.
      pupil.name = !first.empty() && !last.empty() ? first + " " + last : first + last;
    }
    pupil.firstName = first.empty() ? firstNameOf(pupil.name) : first;
    // Kept only beside a first name from its own column, so nameKeys can take a non-empty lastName
    // as a sign that both are known.
    pupil.lastName = first.empty() ? "" : last;
    for (std::size_t i = 0; i < canvasEnd_; ++i) {
      // The cells are copied untrimmed and padded with empty ones, so that they line up one to one
      // with canvasHeadings.
      pupil.canvasCells.push_back(i < row.fields.size() ? row.fields[i] : "");
    }
    return pupil;
  }

  // The first and last names are only collected here, because their columns may come in either
  // order; pupilOf joins them after the loop. When two headings mean the same column, the cell
  // further right is kept.
  void fill(RosterPupil& pupil, Column column, const std::string& cell, std::string& first,
            std::string& last) const {
    switch (column) {
      case Column::student:
      case Column::name:
        pupil.name = cell;
        break;
      case Column::first:
        first = cell;
        break;
      case Column::last:
        last = cell;
        break;
      case Column::drill:
        pupil.drillNames = splitDrillNames(cell);
        break;
      case Column::parentEmail:
        pupil.parentEmail = cell;
        break;
      case Column::id:  // Canvas's own number stays in its cells; a sheet's is the school's
        if (canvasEnd_ == 0) {
          pupil.idNumber = cell;
        }
        break;
      case Column::idNumber:
        pupil.idNumber = cell;
        break;
      case Column::email:
        pupil.email = cell;
        break;
      case Column::username:
        pupil.username = cell;
        break;
      case Column::other:
        break;
    }
  }

  const std::vector<std::string>& headings_;
  std::string_view file_;
  std::size_t canvasEnd_;
  std::vector<Column> columns_;
};

// Expects `rows` to stand just after the heading row. One refused row gives up the whole roster,
// while headings with no rows below give a roster without pupils.
std::optional<Roster> readSheet(CsvRows& rows, const std::vector<std::string>& headings,
                                std::string_view file) {
  Roster roster;
  const SheetReader reader(headings, file);
  reader.start(roster);
  CsvRow row;
  while (rows.next(row)) {
    if (!reader.take(row, roster)) {
      return std::nullopt;
    }
  }
  return roster;
}

// One name a line: the form plinkor-history always read.
Roster readNameLines(std::string_view text) {
  Roster roster;
  std::size_t line = 1;
  // The line number rises with empty lines too, so a pupil's line is the one an editor shows.
  for (std::size_t at = 0; at < text.size(); ++line) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view name = text.substr(at, end - at);
    if (name.ends_with('\r')) {
      name.remove_suffix(1);
    }
    if (!name.empty()) {
      RosterPupil pupil;
      pupil.name = name;
      pupil.firstName = firstNameOf(name);
      pupil.line = line;
      roster.pupils.push_back(std::move(pupil));
    }
    // For a last line without an LF this is one past the text's size, which ends the loop.
    at = end + 1;
  }
  return roster;
}

// The names a pupil is matched by, folded.
std::vector<std::string> nameKeys(const RosterPupil& pupil) {
  std::vector<std::string> keys{nameKey(pupil.name, true)};
  std::transform(pupil.drillNames.begin(), pupil.drillNames.end(), std::back_inserter(keys),
                 [](const std::string& name) { return nameKey(name, true); });
  // Listed drill names replace the guessed spellings below; the roster name itself stays a key.
  if (!pupil.drillNames.empty()) {
    return keys;
  }
  if (const std::string turned = firstLast(pupil.name); !turned.empty()) {
    keys.push_back(nameKey(turned, true));
  }
  if (!pupil.lastName.empty()) {
    // Covers sheets whose name column is spelt differently from the first and last name columns:
    // Ada and Berg give both "Ada Berg" and "Berg, Ada".
    keys.push_back(nameKey(pupil.firstName + " " + pupil.lastName, true));
    keys.push_back(nameKey(pupil.lastName + ", " + pupil.firstName, true));
  }
  return keys;
}

using PupilsByName = NameMap<std::vector<std::size_t>>;

PupilsByName pupilsByName(const Roster& roster) {
  PupilsByName byName;
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    for (std::string& key : nameKeys(roster.pupils[pupil])) {
      std::vector<std::size_t>& pupils = byName[std::move(key)];
      // One pupil may give the same key twice, as when "Ada Berg" is both the joined name and the
      // pair of columns. Listed twice, the pupil would look like two pupils sharing a name, and
      // matchDrillNames would match neither.
      if (std::find(pupils.begin(), pupils.end(), pupil) == pupils.end()) {
        pupils.push_back(pupil);
      }
    }
  }
  return byName;
}

PupilsByName pupilsByFirstName(const Roster& roster) {
  PupilsByName byFirst;
  for (std::size_t pupil = 0; pupil < roster.pupils.size(); ++pupil) {
    const RosterPupil& entry = roster.pupils[pupil];
    // Pupils with drill names are left out, so a first name can never reach them.
    if (entry.drillNames.empty() && !entry.firstName.empty()) {
      byFirst[nameKey(entry.firstName, true)].push_back(pupil);
    }
  }
  return byFirst;
}

// Drill names still unmatched that are the first name of one pupil alone,
// whom no drill name matched, and that no other drill name is.
void matchFirstNames(const Roster& roster, const PupilsByName& byName,
                     const std::vector<std::string>& drillNames,
                     std::vector<std::vector<std::size_t>>& claims) {
  const PupilsByName byFirst = pupilsByFirstName(roster);
  NameMap<std::size_t> uses;
  for (const std::string& name : drillNames) {
    // Counted by folded key, so "Ada" and "ada" are two uses of one name and neither is given to
    // the pupil.
    ++uses[nameKey(name, true)];
  }
  for (std::size_t drill = 0; drill < drillNames.size(); ++drill) {
    const std::string key = nameKey(drillNames[drill], true);
    const auto found = byFirst.find(key);
    // A key in byName is passed over even when several pupils share it: a name that is ambiguous
    // as a full name is not settled by a first name.
    if (byName.contains(key) || found == byFirst.end() || found->second.size() != 1 ||
        uses[key] != 1) {
      continue;
    }
    std::vector<std::size_t>& pupilClaims = claims[found->second.front()];
    // Claims made by full name must already be in place, as they keep a pupil from being claimed
    // again here.
    if (pupilClaims.empty()) {
      pupilClaims.push_back(drill);
    }
  }
}

}  // namespace

std::optional<Roster> parseRoster(std::string_view text, std::string_view file) {
  // A byte order mark, as some editors save UTF-8, is no part of the first name.
  if (text.starts_with(ByteOrderMark)) {
    text.remove_prefix(ByteOrderMark.size());
  }
  CsvRows rows(text);
  CsvRow headings;
  if (rows.next(headings) && isHeadingRow(headings.fields)) {
    return readSheet(rows, headings.fields, file);
  }
  // Starts again from the top of the text, since the line tried as headings is itself a pupil's
  // name.
  return readNameLines(text);
}

// The map points at the names inside `roster`, so the roster must outlive this object and its
// pupils must not be moved or added to.
DrillAliases::DrillAliases(const Roster& roster) {
  for (const RosterPupil& pupil : roster.pupils) {
    for (const std::string& name : pupil.drillNames) {
      const auto [place, added] = names_.try_emplace(nameKey(name, true), &pupil.name);
      // Addresses are compared, not spellings, so two pupils of the same name still count as two.
      // A pupil who lists a name twice keeps it, and once null an entry stays null for later
      // pupils.
      if (!added && place->second != &pupil.name) {
        place->second = nullptr;
      }
    }
  }
}

const std::string* DrillAliases::pupilNameOf(std::string_view player) const {
  const auto found = names_.find(nameKey(player, true));
  return found == names_.end() ? nullptr : found->second;
}

// Position i is pupil i, which lets an index into this list serve as an index into roster.pupils.
std::vector<std::string> rosterNames(const Roster& roster) {
  std::vector<std::string> names(roster.pupils.size());
  std::transform(roster.pupils.begin(), roster.pupils.end(), names.begin(),
                 [](const RosterPupil& pupil) { return pupil.name; });
  return names;
}

// With one pupil "Berg, Ada" and the drill names "Ada Berg" and "Berg, Ada", both claim pupil 0.
// Then pupilOf[0] is 0, doubled holds pupil 0 with drill names 0 and 1, and unmatched holds 1.
RosterMatch matchDrillNames(const Roster& roster, const std::vector<std::string>& drillNames) {
  const PupilsByName byName = pupilsByName(roster);
  std::vector<std::vector<std::size_t>> claims(roster.pupils.size());
  for (std::size_t drill = 0; drill < drillNames.size(); ++drill) {
    const auto found = byName.find(nameKey(drillNames[drill], true));
    if (found != byName.end() && found->second.size() == 1) {
      claims[found->second.front()].push_back(drill);
    }
  }
  // Must follow the loop above, because it relies on knowing which pupils are already claimed.
  matchFirstNames(roster, byName, drillNames, claims);
  RosterMatch match;
  match.pupilOf.resize(drillNames.size());
  for (std::size_t pupil = 0; pupil < claims.size(); ++pupil) {
    if (claims[pupil].empty()) {
      continue;
    }
    // Claims were added in drill name order, so the front one is the earliest.
    match.pupilOf[claims[pupil].front()] = pupil;
    if (claims[pupil].size() > 1) {
      match.doubled.push_back({pupil, claims[pupil]});
    }
  }
  for (std::size_t drill = 0; drill < drillNames.size(); ++drill) {
    if (!match.pupilOf[drill]) {
      match.unmatched.push_back(drill);
    }
  }
  return match;
}

void sayHowNamesMatched(const Roster& roster, const std::vector<std::string>& drillNames,
                        const RosterMatch& match) {
  const Display plain{};
  if (!match.unmatched.empty()) {
    std::vector<std::string> unmatched(match.unmatched.size());
    std::transform(match.unmatched.begin(), match.unmatched.end(), unmatched.begin(),
                   [&](std::size_t drill) { return drillNames[drill]; });
    // Kept in roster order because the indices in `close` point into it; only the first suggestion
    // for a name is shown.
    const std::vector<std::string> names = rosterNames(roster);
    const auto close = closeNames(unmatched, names);
    std::string list;
    for (std::size_t i = 0; i < unmatched.size(); ++i) {
      list.append(i == 0 ? "" : ", ").append(shownName(unmatched[i], plain));
      if (!close[i].empty()) {
        list.append(" (did you mean ").append(shownName(names[close[i].front()], plain)) += "?)";
      }
    }
    complain("drill names of no pupil on the roster: %s", list.c_str());
  }
  if (!match.doubled.empty()) {
    std::string list;
    for (const RosterMatch::Doubled& doubled : match.doubled) {
      // Pupils are set apart by semicolons because the drill names within the brackets already use
      // commas.
      list.append(list.empty() ? "" : "; ")
          .append(shownName(roster.pupils[doubled.pupil].name, plain))
          .append(" (");
      for (std::size_t i = 0; i < doubled.drillNames.size(); ++i) {
        list.append(i == 0 ? "" : ", ").append(shownName(drillNames[doubled.drillNames[i]], plain));
      }
      list += ')';
    }
    complain("pupils on the roster that two drill names give, taken as the first: %s",
             list.c_str());
  }
}

}  // namespace history
