// The class's roster (--roster FILE), read in either of its forms, and which
// of its pupils each name in the records is.
// Stage: read; includes base.
//
// Its forms:
//
// - one name a line, as plinkor-history always read it;
// - a CSV file with a heading row (RFC 4180: quoted fields may hold commas,
//   quotes and line breaks; a UTF-8 byte order mark and CR LF line ends are
//   taken): a gradebook export of Canvas or Moodle, or any sheet of names
//   and ids.
//
// A file is read as CSV when its first line, split as CSV, has two fields
// or more and one of them is a name heading (Student, Name, Full name,
// First name, Last name, Surname; case and surrounding blanks aside).
// Anything else is the one-name form.
//
// Drill names (what a pupil types into plinkor) are matched to the roster's
// pupils by matchDrillNames: see there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/base/group_index.h"

namespace history {

/// One pupil of a roster. Empty fields are those the roster lacks.
struct RosterPupil {
  std::string name;                      // as the roster spells it: the name every report shows
  std::string firstName;                 // for matching a drill name of the first name alone
  std::string lastName;                  // of a sheet's own column, for "Last, First"
  std::vector<std::string> drillNames;   // "Drill name": the only names matched when given
  std::vector<std::string> canvasCells;  // a Canvas export's student columns, as it had them
  std::string idNumber;                  // "ID number" (Moodle), or a sheet's "ID"
  std::string email;                     // "Email address", or "Email"
  std::string username;                  // "Username"
  std::string parentEmail;               // "Parent email", for the parents' digest
  std::size_t line = 0;                  // where the pupil's row starts, from 1
};

/// A roster as read.
struct Roster {
  enum class Form { names, canvas, sheet };
  Form form = Form::names;
  std::vector<std::string> canvasHeadings;  // Student ... Section, with Form::canvas
  std::vector<RosterPupil> pupils;
};

/// The roster in `text`; nothing after saying on standard error why not,
/// naming `file` and the line: a name, id or email field that holds a line
/// break or a NUL byte (it would end up in a header of what is written).
std::optional<Roster> parseRoster(std::string_view text, std::string_view file);

/// The pupils' names, in the roster's order: what a report lists.
std::vector<std::string> rosterNames(const Roster& roster);

/// Which pupil each drill name is, if any.
struct RosterMatch {
  std::vector<std::optional<std::size_t>> pupilOf;  // per drill name: its pupil
  std::vector<std::size_t> unmatched;               // drill names of no pupil
  // Pupils whose name two drill names or more gave: the first of those
  // drill names (in their order) is the pupil's, the others are unmatched.
  struct Doubled {
    std::size_t pupil = 0;
    std::vector<std::size_t> drillNames;
  };
  std::vector<Doubled> doubled;
};

/// The drill names of a roster's "Drill name" column, each standing for its
/// pupil's name as tests are read, so that one pupil's tests under several
/// names make one student. Names compare folded (ASCII case, surrounding
/// blanks); a drill name that two pupils give stands for neither.
class DrillAliases {
 public:
  explicit DrillAliases(const Roster& roster);
  /// The pupil's name that `player` stands for; null for none.
  [[nodiscard]] const std::string* pupilNameOf(std::string_view player) const;
  [[nodiscard]] bool empty() const { return names_.empty(); }

 private:
  NameMap<const std::string*> names_;  // by folded drill name; null where two pupils give it
};

/// Matches drill names to the pupils of `roster`, names compared as the
/// report folds them (ASCII case, surrounding blanks). A pupil with drill
/// names is matched by those and their roster name alone (DrillAliases
/// turns the first into the second). Any other is matched by their name,
/// which in "Last, First" form is also "First Last" (and the two name
/// columns of a sheet give both forms), and otherwise by the first name
/// alone, when only that pupil has that first name, no other drill name
/// matched the pupil and only one drill name is that first name. A drill
/// name that two pupils' names give is nobody's.
RosterMatch matchDrillNames(const Roster& roster, const std::vector<std::string>& drillNames);

/// Says on standard error, in one message, which drill names matched no
/// pupil (with the pupils' names spelt close to each) and which pupils two
/// drill names gave; nothing when all matched once.
void sayHowNamesMatched(const Roster& roster, const std::vector<std::string>& drillNames,
                        const RosterMatch& match);

}  // namespace history
