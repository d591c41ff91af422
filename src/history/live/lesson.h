// The class at work during a lesson: who finished a test and how it went,
// who is at work, and who needs the teacher now. The live view shows it.
// Stage: live; includes base, read, model, class, write.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "history/class/students.h"
#include "history/read/roster.h"
#include "history/read/test_record.h"

namespace history {

/// When a student needs the teacher now. Times are seconds of the local time
/// that entries show.
struct LessonRules {
  std::int64_t atWorkWithin = 15 * 60;  // at work: a test ended this recently
  std::int32_t lowBelow = 60;           // two tests in a row under this percent
  // Quiet: no test for this many times the student's own usual gap between
  // tests in this lesson (at least two tests), and at least quietAtLeast.
  // After one test alone, the class's usual gap stands for the student's.
  std::int64_t quietTimes = 3;
  std::int64_t quietAtLeast = 10 * 60;
  std::size_t latestShown = 10;  // finished tests listed
};

/// Why a student needs the teacher now, the most pressing first.
enum class NeedKind { lowTwice, quiet, quietAfterOne, notStarted };

struct Need {
  std::string name;
  NeedKind kind = NeedKind::notStarted;
  std::array<std::int32_t, 2> lastPercents{};  // lowTwice: the two, earlier first
  std::int64_t quietFor = 0;                   // quiet, quietAfterOne: seconds since the last test
  std::int64_t usualGap = 0;  // quiet: the student's median gap; quietAfterOne: the class's
  // notStarted: the names of the lesson off the roster spelt close to this
  // one (see name_hints.h), nearest first.
  std::vector<std::string> didYouMean{};
};

/// A finished test as the view lists it.
struct FinishedTest {
  std::string name;
  std::int64_t end = 0;  // seconds of local time
  std::int32_t bound = 0;
  std::int32_t right = 0;
  std::int32_t problems = 0;
  std::int32_t percent = 0;
  std::string grade;
  std::int32_t score = 0;
};

/// `test` as the view lists it.
FinishedTest finishedOf(const TestRecord& test);

/// A student's lesson so far. The name, the recent percent and the flags are
/// the report's (students.h) for the lesson's tests.
struct LessonStudent {
  std::string name;
  std::int32_t latestBound = 0;
  std::uint64_t tests = 0;
  std::int32_t latestPercent = 0;
  std::int64_t meanPercentTenths = 0;
  std::int64_t lastEnd = 0;
  std::optional<std::int64_t> recentTenths{};  // the report's recent percent
  unsigned flags = NoFlag;                     // the report's; the rows show liveFlags()
};

/// What the view shows at one moment.
struct LessonView {
  std::int64_t now = 0;
  std::size_t atWork = 0;
  std::int64_t atWorkWithin = 0;          // seconds: at work means a test ended this recently
  std::optional<std::size_t> notStarted;  // of the roster, when there is one
  std::size_t rosterSize = 0;
  std::uint64_t tests = 0;
  std::vector<Need> needs;
  std::vector<FinishedTest> latest;     // the latest first
  std::vector<LessonStudent> students;  // by name
};

/// The tests of one lesson, as they come.
class Lesson {
 public:
  /// `roster`: the class's names, if any; names compare as the reports
  /// compare them, folded with `foldNames`, and a student is shown by the
  /// name the report shows them by.
  Lesson(const std::vector<std::string>& roster, bool foldNames, LessonRules rules = {});
  /// A lesson of the class of `roster` (none without pupils), read as the
  /// reports read it: a drill name of its "Drill name" column is its
  /// pupil's, and a CSV roster's students found take the names of the
  /// pupils they are.
  static Lesson ofClass(const Roster& roster, bool foldNames, LessonRules rules = {});

  /// A lesson of the same class and rules with no test yet.
  [[nodiscard]] Lesson anew() const;

  /// Takes a finished test of the lesson (a test of unknown end is passed
  /// over), a drill name of the roster's column as its pupil's.
  void add(const TestRecord& read);

  /// What the view shows at `now` (seconds of local time).
  [[nodiscard]] LessonView viewAt(std::int64_t now) const;

  [[nodiscard]] std::uint64_t tests() const { return tests_; }

  /// The name the view shows `player`'s tests by (the report's); `player`
  /// itself when the lesson holds no test of theirs.
  [[nodiscard]] std::string shownNameOf(std::string_view player) const;

 private:
  // A student's tests, kept in the order of their ends. Tests often come
  // out of that order (files are read one after another): those wait at the
  // end and are sorted in at the next look, so that n tests cost n log n.
  class EndedTests {
   public:
    std::int64_t firstLength = 0;  // seconds the first test that came took

    void add(FinishedTest test);
    [[nodiscard]] const std::vector<FinishedTest>& ordered() const;

   private:
    mutable std::vector<FinishedTest> tests_;
    mutable std::size_t inOrder_ = 0;  // tests_[0, inOrder_) are in order
  };

  [[nodiscard]] std::optional<Need> needOf(const std::string& key, const EndedTests& student,
                                           std::int64_t now, std::int64_t classGap) const;
  // The report's students of the lesson's tests, by name key: made anew
  // after a test came, at the next look.
  [[nodiscard]] const std::map<std::string, history::Student>& judged() const;
  [[nodiscard]] const std::string& shownName(const std::string& key) const;
  [[nodiscard]] std::int64_t classGap() const;
  void addNotStarted(LessonView& view) const;
  [[nodiscard]] std::vector<FinishedTest> latest() const;
  [[nodiscard]] std::string_view groupedAs(std::string_view player) const;

  // The roster, and its drill names as its pupils' (pointing into it).
  struct Class {
    explicit Class(const Roster& given) : roster(given), aliases(roster) {}
    Roster roster;
    DrillAliases aliases;
  };

  bool fold_;
  LessonRules rules_;
  std::shared_ptr<const Class> class_;  // null for a roster of names alone, or none
  std::vector<std::string> rosterNames_;
  std::map<std::string, std::string> roster_;               // name key: name as the roster gives it
  std::vector<TestRecord> records_;                         // every test taken, in the order taken
  mutable std::map<std::string, history::Student> judged_;  // by the key of their groups
  mutable std::vector<std::string> absent_;     // the roster's students with no test, by name key
  mutable std::set<std::string> offRoster_;     // keys of the students found not on the roster
  mutable bool judgedAll_ = true;               // judged_ holds the students of every test taken
  std::map<std::string, EndedTests> students_;  // by name key: an ordered map, no hash to flood
  std::uint64_t tests_ = 0;
};

}  // namespace history
