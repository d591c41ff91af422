// The weekly digest (--digest): for each pupil, the week that ends on the
// as-of day in a few plain lines for a teacher or a parent, with one next
// step; then a summary for the teacher.
// Stage: write; includes base, read, model, class.
//
// Forms: plain text, Markdown, an mbox of one message per pupil with a
// parent's address (mail.h), and a folder of printable letters.
//
// Every figure is the report's own (students.h): the days and minutes of
// the 7 days to the as-of day, the flags and the advice on bounds. The
// week's percent, and the week before's, are WeekBook's rule over those 7
// days and the 7 before them: the mean percent of the week's tests at the
// bound played most that week (the higher of two), as --gradebook gives a
// week from Monday to Sunday.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "history/base/text.h"
#include "history/class/students.h"
#include "history/model/model.h"
#include "history/model/week_book.h"
#include "history/read/roster.h"

namespace history {

/// A pupil's two weeks: the 7 days that end on the as-of day and the 7
/// before them.
struct DigestWeek {
  std::optional<WeekFigure> thisWeek;  // none: no test in it
  std::optional<WeekFigure> weekBefore;
  std::uint64_t tests = 0;  // this week's, at every bound
};

/// The two weeks of `student`, from the tests their groups hold.
DigestWeek digestWeekOf(const std::vector<Group>& groups, const Student& student,
                        std::int64_t asOfDay);

/// One pupil of a digest.
struct DigestPupil {
  const Student* student = nullptr;
  DigestWeek week;
};

/// What a digest shows.
struct Digest {
  std::int64_t asOfDay = 0;
  AttentionRules rules;
  std::vector<DigestPupil> pupils;  // in the report's order
  std::vector<std::string> offRoster;
};

/// The digest of `report` (whose groups, with their tests, are `groups`).
Digest digestOf(const std::vector<Group>& groups, const ClassReport& report);

/// The one next step for a pupil: practice missed, the advice on bounds,
/// the goal's shortfall, a low or falling percent, else a word of praise.
std::string nextStep(const Student& student, const DigestWeek& week, const AttentionRules& rules);

/// A pupil's lines, without line ends: the first is the title ("Ada: the
/// week to Friday 2024-12-20"), each other "Label: text". Names as
/// `display` shows them.
std::vector<std::string> pupilLines(const DigestPupil& pupil, const Digest& digest,
                                    Display display);

/// The teacher's summary in the same form: counts, and who is meant.
std::vector<std::string> summaryLines(const Digest& digest, Display display);

/// The plain-text digest: each pupil's lines, then the summary.
void writeDigestText(std::FILE* out, const Digest& digest, Display display);

/// The digest in Markdown: a heading per pupil, a list of their lines.
void writeDigestMarkdown(std::FILE* out, const Digest& digest);

/// The mbox of the pupils of `roster` with a parent's address, each
/// message from `from` and holding the pupil's lines. Nothing is written,
/// and false comes after a message naming the roster's line, when an
/// address is no plain one. Pupils without an address are listed on
/// standard error, in one message.
bool writeDigestMbox(std::FILE* out, const Digest& digest, const Roster& roster,
                     const std::string& from);

/// A letter per pupil in `folder` (made if missing), each a page of its
/// own when printed, named as report cards are (cardFileNames), and an
/// index.html that links them under the teacher's summary. Each is written
/// through a temporary file renamed over it; `inputs` are never written
/// over. False, with a message, when a file cannot be written.
bool writeLetterFolder(const std::string& folder, const Digest& digest,
                       const std::vector<std::string>& inputs);

}  // namespace history
