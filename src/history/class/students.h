// A student's standing for a teacher (the latest percents, their trend and growth, the days
// since the last test, the week's practice, the flags that ask for attention, the advice on
// bounds), and the class they make: the class line and the class report.
// Stage: class; includes base, read, model.
//
// Every figure comes from what a player's groups keep (the first
// GrowthTests and the latest RecentTests percents of each bound, the week's
// tally), so it needs no second pass over the tests. No figure mixes
// bounds: the recent percent and the trend are those of the bound of the
// student's latest test, the growth that of one bound, and a move to
// another bound, which costs percent, is never read as a fall.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/base/stable_blocks.h"
#include "history/base/text.h"
#include "history/class/sort_key.h"
#include "history/class/week_goal.h"
#include "history/model/model.h"
#include "history/read/roster.h"

namespace history {

/// Tests in the recent average, and in the earlier one the trend compares it with.
constexpr std::size_t TrendWindow = 5;

/// A student's growth needs this many tests at a bound: the first
/// min(GrowthTests, tests / 2) are compared with as many of the latest.
constexpr std::uint64_t GrowthMinimum = 8;

/// When a student needs attention, and what the report tells of them.
struct AttentionRules {
  std::int64_t lowBelow = 600;  // recent percent under this many tenths: grade F
  // A change (growth, or the trend) counts, as improved or falling, when it
  // is this many tenths or more, and `chanceTimes` times or more the change
  // that chance alone gives between two means of k tests of 20 problems at
  // that level: 1000 * sqrt(2 p (1 - p) / (20 k)) tenths, p the mean of both
  // as a fraction. A steady pupil's tests move by 5 points at a time (one
  // problem in 20), and by 10 or 15 from one test to the next.
  std::int64_t changeAtLeast = 150;
  std::int64_t chanceTimes = 3;
  // Ready for the next bound: at least this many of the latest TrendWindow
  // tests at the latest bound are an A (90 percent or more).
  std::size_t readyAs = 4;
  // Too hard: a recent percent under lowBelow after at least this many tests
  // at the latest bound, where a lower bound's recent percent was wellAt or more.
  std::uint64_t tooHardAfter = 3;
  std::int64_t wellAt = 800;
  // Idle: no test in the window of this many days that ends on the as-of
  // day, so the last one is this many days or more before it.
  std::int64_t idleAfter = 14;
  // The class line counts who played in the window of this many days that
  // ends on the as-of day.
  std::int64_t activeWithin = 7;
  std::optional<WeekGoal> goal;  // who met it, when asked for
};

/// Why a student needs attention; several may hold at once. What each form
/// says of them: student_marks.h.
enum Flag : unsigned {
  NoFlag = 0,
  Low = 1U << 0,
  Falling = 1U << 1,
  Idle = 1U << 2,
  NoTests = 1U << 3,  // on the roster, but no test in the window
  TooHard = 1U << 4,  // see AttentionRules and Student::backTo
};

/// The places of a student's groups in the model's sorted order, where they
/// stand next to each other: a range of numbers, with no allocation per
/// student.
struct GroupPlaces {
  std::size_t first = 0;
  std::size_t last = 0;  // one past the last

  struct Iterator {
    using value_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    std::size_t place = 0;
    std::size_t operator*() const { return place; }
    Iterator& operator++() {
      ++place;
      return *this;
    }
    Iterator operator++(int) { return {place++}; }
    bool operator==(const Iterator& other) const = default;
  };
  [[nodiscard]] Iterator begin() const { return {first}; }
  [[nodiscard]] Iterator end() const { return {last}; }
  [[nodiscard]] std::size_t size() const { return last - first; }
  [[nodiscard]] bool empty() const { return last == first; }
  std::size_t operator[](std::size_t i) const { return first + i; }
};

/// One student's figures over all their bounds.
struct Student {
  std::string name;
  GroupPlaces groups;            // where their groups stand in the model's sorted order
  std::int32_t latestBound = 0;  // the bound of the latest test
  std::uint64_t tests = 0;       // at every bound
  Timestamp last;                // the latest known end, at any bound
  // Figures in tenths, exact: a mean of TrendWindow whole percents is one.
  std::optional<std::int64_t> recentTenths;  // mean of the latest TrendWindow at latestBound
  std::optional<std::int64_t> trendTenths;   // recentTenths minus the mean of the ones before
  std::optional<std::int64_t> idleDays;      // from the last test's day to the as-of day
  // The latest min(GrowthTests, tests / 2) tests' mean minus as many first
  // ones', at the bound most recently played with GrowthMinimum tests.
  std::optional<std::int64_t> growthTenths;
  std::int32_t growthBound = 0;
  bool improved = false;  // growth or trend up, past chance (AttentionRules)
  // What made the student improved or falling: the growth, or the trend
  // where it is the stronger; none for neither.
  enum class ChangeBy : unsigned char { none, growth, trend } changeBy = ChangeBy::none;
  // Ready for the next bound the class uses (0: none above); too hard, back to
  // `backTo` (with the flag TooHard).
  std::optional<std::int32_t> readyFor;
  std::int32_t backTo = 0;
  // The week's practice: days with a test and minutes, in the 7 days that end
  // on the as-of day; whether the goal asked for is met.
  std::int64_t weekDays = 0;
  std::int64_t weekMinutes = 0;
  std::optional<bool> metGoal;
  // On the roster with no tests: the names found but not on the roster that
  // are spelt close to theirs (see name_hints.h), nearest first.
  std::vector<std::string> didYouMean;
  unsigned flags = NoFlag;
};

/// The most names a student without tests is offered in "did you mean".
constexpr std::size_t MostHints = 3;

/// The name a student is shown by, of the spellings of their groups (one
/// per bound, given in turn): shownSpelling() of them all (names.h). Most
/// students spell their name one way: they cost a comparison a group.
class SpellingVote {
 public:
  void add(const Group& group);
  /// Good until the next add() or clear().
  [[nodiscard]] std::string_view winner() const;
  void clear();

 private:
  std::size_t groups_ = 0;
  std::string first_;  // the first group's spelling
  std::uint64_t firstTests_ = 0;
  std::int64_t firstLatest_ = 0;
  bool mixed_ = false;  // a group spelt it otherwise: uses_ counts
  std::vector<SpellingUse> uses_;
};

/// What a report judges its students by: the as-of day (days from
/// 1970-01-01), the rules, and the bounds the class uses (ascending).
struct Judging {
  std::int64_t asOfDay = 0;
  AttentionRules rules;
  std::vector<std::int32_t> classBounds;
};

/// Makes a student from their groups (one per bound, in the model's sorted
/// order), one group at a time: what a student needs of their groups is
/// kept here, so that a group filled from the model may be reused.
class StudentMaker {
 public:
  explicit StudentMaker(const Judging& judging) : judging_(&judging) {}

  /// Takes the group at `index` in the model's sorted order, right after
  /// the student's others.
  void addGroup(const Group& group, std::size_t index);

  /// The student of the groups taken, with the figures and flags that need
  /// them all; the maker is then ready for the next student.
  [[nodiscard]] Student finish();

  // A change between two means: +1 up, -1 down, 0 within chance, and how
  // many times its threshold it is.
  struct Change {
    int direction = 0;
    double strength = 0;
  };

 private:
  struct BoundFigures {
    std::int32_t bound = 0;
    std::optional<std::int64_t> recentTenths;
  };
  void takeGrowth(const Group& group);
  void judge();
  void adviseBounds();

  const Judging* judging_;
  Student student_;
  std::vector<BoundFigures> bounds_;
  SpellingVote spellings_;
  Timestamp growthLast_;
  Change growthChange_;
  std::vector<std::int32_t> latestPercents_;  // of the bound of the latest test
  std::uint64_t latestTests_ = 0;
  WeekTally week_;
};

/// The student whose groups (one per bound, all of one player) are `groups`.
Student summarize(std::span<const Group> groups, const Judging& judging);

/// summarize() as of `asOfDay` under `rules`, in a class of no other bound.
Student summarize(std::span<const Group> groups, std::int64_t asOfDay,
                  const AttentionRules& rules = {});

/// The students of a class. A class of thousands of students fills megabytes:
/// on huge pages, its page faults cost about 1 ms where 4 KiB pages cost
/// about 7 (20,000 students on the class benchmark file).
using Students = std::vector<Student, BlockAllocator<Student>>;

/// A CSV roster's matching (matchDrillNames): each student of `found` who is
/// a pupil of `roster` takes the pupil's name. `names` gets the names as
/// found, in the order of `found`, which the match is of.
RosterMatch takePupilNames(const Roster& roster, Students& found, std::vector<std::string>& names);

/// A student on the roster who took no test: flagged NoTests alone.
Student absentStudent(std::string name);

/// What the class line says of a class; its words and keys: class_line.h.
struct ClassLine {
  std::size_t students = 0;
  std::size_t activeRecently = 0;                // played within rules.activeWithin days
  std::optional<std::int64_t> meanRecentTenths;  // over students with a recent percent
  std::array<std::size_t, 5> grades{};  // students whose recent percent is an A, B, C, D, F
  std::size_t improved = 0;
  std::size_t metGoal = 0;  // when a goal is asked for
  // The first GoalNames of those who met the goal and of those who did not,
  // in the order taken.
  std::vector<std::string> metGoalNames;
  std::vector<std::string> missedGoalNames;
};

/// The most students the class line names of those who met the goal, or of
/// those who did not.
constexpr std::size_t GoalNames = 10;

/// The class line of students taken one at a time.
class ClassTally {
 public:
  explicit ClassTally(const AttentionRules& rules) : rules_(rules) {}
  void add(const Student& student);
  [[nodiscard]] ClassLine line() const;

 private:
  AttentionRules rules_;
  ClassLine line_;
  std::int64_t total_ = 0;  // of the recent percents, in tenths
  std::int64_t withRecent_ = 0;
};

/// The class line of `students`, whose idle days were counted to one as-of day.
ClassLine summarizeClass(const Students& students, const AttentionRules& rules = {});

/// The days whose tests a report reads, as the command line gave them
/// (--since and --until); none for no limit.
struct DayWindow {
  std::optional<std::int64_t> sinceDay;
  std::optional<std::int64_t> untilDay;
};

/// What a class report asks for.
struct ClassRequest {
  std::int64_t asOfDay = 0;
  DayWindow window;
  std::optional<std::vector<std::string>> roster;  // the class's names, when given
  bool foldNames = false;                          // roster names compare as -i does
  std::optional<SortKey> sort;                     // by name without
  bool attentionOnly = false;
  AttentionRules rules;
  // Gives the students found the roster's names of the pupils they are,
  // before the roster is applied: a roster with more than names (roster.h).
  std::function<void(Students&)> matchRoster;
  unsigned threads = 1;  // that make the students, and write them (-j)
};

/// The students of a class, as a report shows them, with the rules they
/// were judged by: every writer reads the day, the window and the rules here.
struct ClassReport {
  std::int64_t asOfDay = 0;
  DayWindow window;
  AttentionRules rules;
  Students students;     // those asked for, in the order asked for
  Students offRoster;    // found in the records but not on the roster, by name
  ClassLine line;        // of the whole class, --attention or not
  unsigned threads = 1;  // the request's: that write the students
};

/// A class's groups in the model's sorted order, where a player's groups are
/// next to each other (with -i, reading gives each student one spelling):
/// those of a sorted Model, filled one at a time (without their tests), or
/// those Model::groups() gave. Every report builds its students from one.
class GroupView {
 public:
  explicit GroupView(const Model& model) : model_(&model) {}
  explicit GroupView(std::span<const Group> groups) : groups_(groups) {}

  [[nodiscard]] std::size_t size() const { return model_ ? model_->groupCount() : groups_.size(); }
  /// What tells one student's groups from another's: the key (a group made
  /// without one goes by its player).
  [[nodiscard]] std::string_view keyAt(std::size_t index) const {
    if (model_) {
      return model_->keyAt(index);
    }
    const Group& group = groups_[index];
    return group.key.empty() ? std::string_view(group.player) : std::string_view(group.key);
  }
  /// The bounds of every group, ascending, each once.
  [[nodiscard]] std::vector<std::int32_t> bounds() const;
  /// The model the groups are of, if any.
  [[nodiscard]] const Model* model() const { return model_; }
  /// The group at `index`; from a model, good until the next call.
  [[nodiscard]] const Group& at(std::size_t index) const { return at(index, filled_); }
  /// The group at `index`; from a model, filled into `room` (one per thread).
  [[nodiscard]] const Group& at(std::size_t index, Group& room) const;

 private:
  const Model* model_ = nullptr;
  std::span<const Group> groups_;
  mutable Group filled_;
};

/// Makes each student of `groups` in turn, in their order (by name), each
/// judged as of `asOfDay` under `rules` among the bounds the groups use, and
/// hands it to `take`: the one way a report's students are made.
void forEachStudent(const GroupView& groups, std::int64_t asOfDay, const AttentionRules& rules,
                    const std::function<void(Student&&)>& take);

/// Where the students of `groups` are cut into about `parts` ranges of
/// groups, each starting a student: the first group of each range, then
/// groups.size(); the range r is [cuts[r], cuts[r + 1]). None for no groups.
std::vector<std::size_t> studentCuts(const GroupView& groups, std::size_t parts);

/// The students whose groups are [first, last) of `groups`, where a
/// student starts at `first` and one ends at `last` (studentCuts()), judged
/// by `judging` as forEachStudent judges them, in their order.
std::vector<Student> studentsIn(const GroupView& groups, const Judging& judging, std::size_t first,
                                std::size_t last);

/// The class of `groups`: its students made by forEachStudent, then
/// arranged by arrangeClass.
ClassReport buildClass(const GroupView& groups, const ClassRequest& request);

/// buildClass of the groups of the sorted `model`.
ClassReport buildClass(const Model& model, const ClassRequest& request);

/// buildClass over groups in the model's order, as Model::groups() gives them.
ClassReport buildClass(std::span<const Group> groups, const ClassRequest& request);

/// The report of `students` (in the order of names, each finished): the
/// roster applied, the class line made, then the selection and the order asked for.
ClassReport arrangeClass(Students students, const ClassRequest& request);

/// The name the table shows each player of `groups` by (the roster's
/// spelling, or the name of the roster's pupil they are, else the spelling
/// most of their tests use...), as `request` would make their rows: one per
/// player, in the order of their groups. Every form that names a player
/// takes the name from here or from the students of buildClass().
std::vector<std::string> playerNames(const GroupView& groups, const ClassRequest& request);

/// The name the table shows the one player of `groups` by (playerNames());
/// `typed` when the groups hold no test. A report of one player (--player)
/// is titled by it, whatever spelling was typed.
std::string playerName(std::span<const Group> groups, const ClassRequest& request,
                       std::string_view typed);

/// Whether the report's students are all those made, in the order made (by
/// name): no roster, no --attention, no order but by name. Such a report can
/// be written as its students are made.
bool keepsOrderMade(const ClassRequest& request);

/// Orders `students` by `key`, the worst first where that means something:
/// lowest recent percent, most falling trend, most idle days, fewest tests.
/// Students without the figure come last, but with idle and tests, where
/// those on the roster who never played come first. Ties go by name.
void sortStudents(Students& students, SortKey key);

/// Orders flagged students by how much they need attention: more flags
/// first, then the lower recent percent, then by name.
void sortByAttention(Students& students);

/// Whether `a` comes before `b` in sortByAttention's order.
bool attentionBefore(const Student& a, const Student& b);

}  // namespace history
