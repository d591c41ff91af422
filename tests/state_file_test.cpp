// A report's state: a model's groups as bytes and back, damaged bytes, and
// readings that go on from a state (or must read anew), each against a
// reading of every file from its start.
#include "history/model/state_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "history/base/byte_record.h"
#include "history/base/timestamp.h"
#include "history/model/model.h"
#include "history/model/parallel_reading.h"
#include "same_groups.h"
#include "scratch_folder.h"
#include "time_zone.h"
#include "whole_entry.h"

namespace {

using history::ByteReader;
using history::ByteWriter;
using history::FileOutcome;
using history::Group;
using history::KeepTests;
using history::Model;
using history::ParallelReading;
using history::TestOrder;
using history::TestRecord;
using history::Timestamp;

// The tests of testsOf start on 2024-08-20 and take some 75 minutes a step on average, so 300 of
// them reach about this day, with starts before, in and close to the counted week.
constexpr std::int64_t WeekTo = 19970;  // 2024-09-04

using same_groups::expectSameGroups;

// ---- A model's bytes

struct Added {
  TestRecord test;
  // Given beside the test, since a test of unknown start has no time of its own to be placed by.
  TestOrder order;
};

// The leading true marks the time as known; a test that never gets a value from here keeps its
// default Timestamp and so counts as one of unknown start.
Timestamp timeAt(std::int64_t seconds) {
  const history::CivilTime civil = history::civilOf(seconds);
  return {
      true,        static_cast<int>(civil.year), civil.month, civil.day, civil.hour, civil.minute,
      civil.second};
}

// Tests `from` to `until` of players of short and long keys, spelt several
// ways; the first of unknown start before every known one (its ring then
// keeps whole starts), starts over the counted week and past it.
std::vector<Added> testsOf(std::size_t from, std::size_t until) {
  static const std::vector<std::string> names{"Ada",
                                              "ADA",
                                              " ada",
                                              "Alexandrina Victoria",
                                              "ALEXANDRINA victoria",
                                              "Bo",
                                              std::string(40, 'x')};
  // The seed is fixed and the loop below always runs from 0, so testsOf(300, 450) gives exactly
  // the tests that follow those of testsOf(0, 300). Saving in the middle and going on can then be
  // compared with adding them all in one go.
  std::mt19937 random(7);
  std::vector<Added> tests;
  // The lowest value there is puts test 0, whose start is unknown, before every known time.
  std::int64_t when = std::numeric_limits<std::int64_t>::min();
  std::int64_t clock = history::daysFromCivil(2024, 8, 20) * 86400;
  for (std::size_t i = 0; i < until; ++i) {
    Added added;
    TestRecord& test = added.test;
    test.player = names[random() % names.size()];
    test.bound = std::array{5, 12}[random() % 2];
    // From 0 to 20, so that the percent below stays within 0 to 100: 13 right gives 65, 20 right
    // gives 100.
    test.right = static_cast<std::int32_t>(random() % 21);
    test.percent = test.right * 5;
    test.score = static_cast<std::int32_t>(random() % 3000);
    test.elapsedSeconds = static_cast<double>(random() % 1500);
    // The clock moves on for a test of unknown start too, so the starts after it don't depend on
    // whether it had one.
    clock += static_cast<std::int64_t>(random() % 9000);
    // Tests 0, 17, 34 and so on get no start. Test 17 is ordered by the time of test 16, the last
    // known one, and only its sequence tells the two apart.
    if (i % 17 != 0) {
      test.start = timeAt(clock);
      test.end = timeAt(clock + 60);
      when = clock;
    }
    added.order = {when, i};
    // Tests before `from` are left out only here, after all their random draws; leaving them out
    // earlier would change every test that follows.
    if (i >= from) {
      tests.push_back(added);
    }
  }
  return tests;
}

// The week's last day is set before a test is added or bytes are loaded, and each model made here
// is used in that order.
Model emptyModel(bool fold, std::int64_t weekTo = WeekTo) {
  Model model(KeepTests::no, fold);
  model.countWeekTo(weekTo);
  return model;
}

void add(Model& model, const std::vector<Added>& tests) {
  for (const Added& added : tests) {
    model.add(added.test, added.order);
  }
}

Model modelOf(bool fold, std::size_t tests) {
  Model model = emptyModel(fold);
  add(model, testsOf(0, tests));
  return model;
}

std::string bytesOf(Model& model) {
  std::string bytes;
  ByteWriter out(bytes);
  model.save(out);
  return bytes;
}

// The second figure is where the further tests end, not how many they are: 450 - 300 = 150 tests
// are added after a state.
constexpr std::size_t FirstTests = 300;
constexpr std::size_t MoreTests = 450;

TEST(ModelBytes, LoadedModelHoldsTheSavedGroupsAndGoesOnAsTheSavedOne) {
  for (const bool fold : {false, true}) {
    SCOPED_TRACE(testing::Message() << "fold " << fold);
    Model saved = modelOf(fold, FirstTests);
    const std::string bytes = bytesOf(saved);
    // Taken from a second model of the same tests, because groups() uses up the model it is called
    // on and `saved` is still needed to be added to below.
    const std::vector<Group> expected = modelOf(fold, FirstTests).groups();
    // The figures compared are there to compare.
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const Group& g) { return g.week.days != 0; }));
    // Spellings are there just when names are folded, so this holds the comparison to both kinds
    // of group.
    ASSERT_EQ(fold, std::any_of(expected.begin(), expected.end(),
                                [](const Group& g) { return !g.spellings.empty(); }));

    Model loaded = emptyModel(fold);
    ByteReader in(bytes);
    loaded.load(in);
    ASSERT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
    // Saving again must give the same bytes, which also covers what a model keeps but groups()
    // doesn't show. It comes before groups(), which uses the model up.
    EXPECT_EQ(bytesOf(loaded), bytes);
    expectSameGroups(std::move(loaded).groups(), expected);

    // A second load is needed, as the first loaded model has been used up.
    Model goesOn = emptyModel(fold);
    ByteReader again(bytes);
    goesOn.load(again);
    add(goesOn, testsOf(FirstTests, MoreTests));
    // The saved model itself goes on as well, so this also shows that saving left it fit to be
    // added to.
    add(saved, testsOf(FirstTests, MoreTests));
    expectSameGroups(std::move(goesOn).groups(), std::move(saved).groups());
  }
}

TEST(ModelBytes, ModelOfOtherSettingsFailsTheReader) {
  Model saved = modelOf(true, FirstTests);
  const std::string bytes = bytesOf(saved);
  struct Case {
    const char* what;
    std::function<Model()> model;
  };
  // Each model differs from the saved one in a single way: fold is off, every test is kept, or it
  // holds a group of one test before the load. The bytes are the same sound ones each time, so the
  // failure can only come from the model.
  const std::vector<Case> cases{
      {"names not folded", [] { return emptyModel(false); }},
      {"every test kept",
       [] {
         Model model(KeepTests::yes, true);
         model.countWeekTo(WeekTo);
         return model;
       }},
      {"a group already", [] { return modelOf(true, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model = c.model();
    ByteReader in(bytes);
    model.load(in);
    EXPECT_FALSE(in.ok());
  }
}

// The groups of some keys split off to parts, further tests of those keys
// added there, and the parts taken back: the model is as if the tests had
// been added to it; and a part's new group joins it.
TEST(ModelParts, GroupsSplitOffAndTakenBackAreAsIfTheTestsWereAddedInPlace) {
  for (const bool fold : {true, false}) {
    SCOPED_TRACE(fold);
    std::string key;
    // Gives the part a name's group goes to, 0 or 1 by the length of its key, or nothing when the
    // group stays in the model. The same rule serves names and group keys, so a test is always
    // added to the part that holds its group.
    const auto partOf = [&](std::string_view name) -> std::optional<std::size_t> {
      Model::groupKey(name, fold, key);
      return key.starts_with('B') ? std::nullopt : std::optional(key.size() % 2);  // Bo stays
    };
    std::vector<Added> more = testsOf(FirstTests, MoreTests);
    // Tests of groups that stay are dropped from both sides of the comparison: there is no part to
    // add them to, and the index of parts below would be read from an empty optional.
    std::erase_if(more, [&](const Added& added) { return !partOf(added.test.player); });
    // A copy of the last test under a name not seen before, so its group first comes to be in a
    // part. Its sequence of 450 follows 449, the highest that testsOf gave.
    Added newcomer = more.back();
    newcomer.test.player = "Newcomer";
    newcomer.order.sequence = MoreTests;
    more.push_back(newcomer);
    Model whole = modelOf(fold, FirstTests);
    add(whole, more);
    Model kept = modelOf(fold, FirstTests);
    // The split comes before any further test, so each part starts from its groups as they stand
    // after the first 300 tests.
    std::vector<Model> parts =
        kept.splitOff(2, [&](std::string_view groupKey) { return partOf(groupKey); });
    for (const Added& added : more) {
      parts[*partOf(added.test.player)].add(added.test, added.order);
    }
    for (Model& part : parts) {
      // A part's group holds the tests from before the split and those added since, so it has to
      // take the place of any group of its key; adding the two together would count the first
      // tests twice.
      kept.absorb(std::move(part), Model::Absorbing::replacing);
    }
    expectSameGroups(std::move(kept).groups(), std::move(whole).groups());
  }
}

// A model saved on one day and loaded on a later one keeps its week until
// the week is counted anew: with every test added to the week alone, its
// groups are those of a model read on that day.
TEST(ModelBytes, WeekCountedAnewIsTheWeekOfTheNewDay) {
  const std::vector<Added> tests = testsOf(0, FirstTests);
  Model saved = modelOf(true, FirstTests);
  const std::string bytes = bytesOf(saved);
  // One and three days on, the new week still shares days with the saved one; nine days on, it
  // shares none.
  for (const std::int64_t later : {1, 3, 9}) {
    SCOPED_TRACE(later);
    Model fresh = emptyModel(true, WeekTo + later);
    add(fresh, tests);
    // The new day is set before the load, and the bytes saved for the earlier day must load all
    // the same.
    Model loaded = emptyModel(true, WeekTo + later);
    ByteReader in(bytes);
    loaded.load(in);
    ASSERT_TRUE(in.ok());
    // The week is emptied first, or the days counted before the save would be counted again by the
    // loop below. All other figures must stay as loaded, since addToWeek gets no order and adds to
    // the week alone.
    loaded.clearWeek();
    for (const Added& added : tests) {
      loaded.addToWeek(added.test);
    }
    expectSameGroups(std::move(loaded).groups(), std::move(fresh).groups());
  }
}

// What a model loaded from damaged bytes must still hold to.
void expectSoundGroups(Model&& model) {
  // Adding 40 tests first puts what was loaded to use: a bad position or length taken from the
  // bytes would show here rather than stay hidden in figures nobody touches.
  add(model, testsOf(FirstTests, FirstTests + 40));
  for (const Group& group : std::move(model).groups()) {
    // A group comes to be with its first test, so damaged bytes must not bring in one that has
    // none.
    EXPECT_GT(group.tests, 0U);
    EXPECT_LE(group.recentPercents.size(), history::RecentTests);
    EXPECT_LE(group.firstPercents.size(), history::GrowthTests);
    for (const auto* percents : {&group.recentPercents, &group.firstPercents}) {
      EXPECT_TRUE(std::all_of(percents->begin(), percents->end(),
                              [](std::int32_t p) { return p >= 0 && p <= 100; }));
    }
  }
}

// How a model's groups were saved and are loaded: in ranges of so many
// groups, on so many threads.
struct Ranging {
  // Only saving uses this and only loading uses `threads`, so bytes don't depend on how many
  // threads will read them.
  std::size_t groupsPerRange = Model::GroupsPerRange;
  unsigned threads = 1;
};
// From the defaults, through a range for each group, to as many as sixteen threads; no loaded
// result may depend on which is taken.
const std::vector<Ranging> Rangings{{}, {1, 1}, {3, 1}, {3, 4}, {5, 16}};

std::string bytesOf(Model& model, const Ranging& ranging) {
  std::string bytes;
  ByteWriter out(bytes);
  model.save(out, ranging.groupsPerRange);
  return bytes;
}

TEST(ModelBytes, DamagedBytesFailTheReaderOrLoadASoundModel) {
  for (const Ranging& ranging : {Ranging{}, Ranging{3, 4}}) {
    SCOPED_TRACE(testing::Message() << "ranges of " << ranging.groupsPerRange);
    Model saved = modelOf(true, FirstTests);
    const std::string bytes = bytesOf(saved, ranging);
    // Every shorter length is tried, from no bytes at all to one byte missing, and each must fail:
    // no beginning of a model's bytes may pass for a whole model.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      Model model = emptyModel(true);
      ByteReader in(std::string_view(bytes).substr(0, size));
      model.load(in, ranging.threads);
      EXPECT_FALSE(in.ok()) << "cut to " << size << " bytes";
    }
    std::size_t loaded = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      // The lowest bit, the highest bit and all bits of a byte in turn: 0x05 becomes 0x04, 0x85
      // and 0xFA. Small steps, huge counts and negative figures all come up this way.
      for (const unsigned char change : {0x01U, 0x80U, 0xFFU}) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ change);
        Model model = emptyModel(true);
        ByteReader in(damaged);
        model.load(in, ranging.threads);
        // Bytes left over count as damage just as a failed reader does, so a model is looked at
        // only when both are in order.
        if (in.ok() && in.atEnd()) {
          SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int{change});
          ++loaded;
          expectSoundGroups(std::move(model));
        }
      }
    }
    EXPECT_GT(loaded, 0U);  // a changed figure still loads: the sound ones were looked at
  }
}

TEST(ModelBytes, AnyRangesOnAnyThreadsLoadTheSameGroupsAndSaveTheSameBytes) {
  Model model = modelOf(false, FirstTests);
  const std::string bytes = bytesOf(model);
  const std::vector<Group> expected = modelOf(false, FirstTests).groups();
  for (const Ranging& ranging : Rangings) {
    SCOPED_TRACE(testing::Message()
                 << "ranges of " << ranging.groupsPerRange << ", threads " << ranging.threads);
    // Made anew for each way of saving, so that no case rests on what an earlier save did to the
    // model.
    Model saved = modelOf(false, FirstTests);
    const std::string ranged = bytesOf(saved, ranging);
    Model loaded = emptyModel(false);
    ByteReader in(ranged);
    loaded.load(in, ranging.threads);
    ASSERT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
    // Both are saved here in the default ranges, so equal bytes show that the ranges and threads
    // used on the way left no trace in the groups or their order.
    EXPECT_EQ(bytesOf(loaded), bytes);
    expectSameGroups(std::move(loaded).groups(), expected);
  }
}

// A model's bytes taken apart: what comes before the groups' count, each
// range's bytes, and the ranges' table; and put together again.
struct SavedRanges {
  struct Range {
    // Counted from the first byte of the ranges, not of the whole; the first range is therefore at
    // 0.
    std::uint64_t offset = 0;
    std::uint64_t groups = 0;
  };
  // Kept as it was read and never changed by a case, so each failure comes from the groups' part
  // alone.
  std::string head;
  std::uint64_t groups = 0;
  // The bytes of all ranges together; the table comes right after them.
  std::uint64_t length = 0;
  std::vector<Range> table;
  // One for each row of `table`, in the same order. A case that adds or removes a range has to do
  // it in both, unless the mismatch is what it tests.
  std::vector<std::string> ranges;

  // Reads the fields in the order they were written. It knows the layout on its own, so a change
  // to what Model::save writes has to be made here and in bytes() as well.
  explicit SavedRanges(const std::string& bytes) {
    ByteReader in(bytes);
    in.get<std::uint8_t>();
    // The count of keys whose starts are kept whole is followed by RecentTests starts of eight
    // bytes for each: a count of 2 means 16 * RecentTests bytes. The head is the flag byte, the
    // eight bytes of the count and these.
    const std::size_t wide = in.get<std::uint64_t>() * history::RecentTests * sizeof(std::int64_t);
    head = bytes.substr(0, 1 + sizeof(std::uint64_t) + wide);
    in.raw(wide);
    groups = in.get<std::uint64_t>();
    length = in.get<std::uint64_t>();
    const std::string_view body = in.raw(length);
    table.resize(in.get<std::uint64_t>());
    for (Range& range : table) {
      // Values in braces are worked out from left to right, so the offset is read before the
      // groups, as they are stored.
      range = {in.get<std::uint64_t>(), in.get<std::uint64_t>()};
    }
    for (std::size_t at = 0; at < table.size(); ++at) {
      // A range ends where the next begins, and the last at the end of them all: offsets 0, 120
      // and 250 with a length of 400 give ranges of 120, 130 and 150 bytes.
      const std::uint64_t end = at + 1 < table.size() ? table[at + 1].offset : length;
      ranges.emplace_back(body.substr(table[at].offset, end - table[at].offset));
    }
    // Stops a changed layout from going unnoticed: the cases would otherwise damage something
    // other than what they say.
    EXPECT_TRUE(in.ok() && in.atEnd());
  }
  // The ranges' bytes one after another, and the table as it stands.
  [[nodiscard]] std::string bytes() const {
    std::string bytes = head;
    // The writer appends to this same string, so its fields and the ranges' bytes added directly
    // below end up in the order of the calls.
    ByteWriter out(bytes);
    out.put(groups);
    out.put(length);
    for (const std::string& range : ranges) {
      bytes += range;
    }
    // The size of the table, not of `ranges`, is written; a case can so make the two disagree.
    out.put(static_cast<std::uint64_t>(table.size()));
    for (const Range& range : table) {
      out.put(range.offset);
      out.put(range.groups);
    }
    return bytes;
  }
  // The table of the ranges as they stand.
  void tableAnew() {
    // Works out offsets and length from the ranges' sizes: sizes 120 and 130 give offsets 0 and
    // 120 and a length of 250. The groups' counts are left alone, and there must be a row for each
    // range.
    length = 0;
    for (std::size_t at = 0; at < ranges.size(); ++at) {
      table[at].offset = length;
      length += ranges[at].size();
    }
  }
};

TEST(ModelBytes, RangesThatDoNotFollowOneAnotherFailTheReader) {
  Model model = modelOf(false, FirstTests);
  const SavedRanges sound(bytesOf(model, {3, 1}));
  // Four ranges at least, so that the range at index 2, whose offset several cases move, is
  // neither the first nor the last.
  ASSERT_GE(sound.table.size(), 4U);
  // With as many groups in the first range as in the second, the cases that swap or repeat their
  // bytes leave every count in the table true, and only the groups' order is wrong.
  ASSERT_EQ(sound.table[0].groups, sound.table[1].groups);
  struct Case {
    const char* what;
    std::function<void(SavedRanges&)> change;
    // Cases fail the reader unless they say otherwise.
    bool loads = false;
  };
  const std::vector<Case> cases{
      {"as saved", [](SavedRanges&) {}, true},
      {"a range past the end", [](SavedRanges& r) { r.table[2].offset = r.length + 1; }},
      {"the last range at the end", [](SavedRanges& r) { r.table.back().offset = r.length; }},
      {"a range overlapping the one before", [](SavedRanges& r) { --r.table[2].offset; }},
      {"a gap between two ranges", [](SavedRanges& r) { ++r.table[2].offset; }},
      {"a gap before the first", [](SavedRanges& r) { r.table[0].offset = 1; }},
      {"a range before the one before",
       [](SavedRanges& r) { std::swap(r.table[1].offset, r.table[2].offset); }},
      {"a range out of order against the one before",
       [](SavedRanges& r) {
         // The offsets are worked out again after the swap, so each range is whole and in its
         // place in the table; what remains wrong is that its groups come before those of the
         // range ahead of it.
         std::swap(r.ranges[0], r.ranges[1]);
         r.tableAnew();
       }},
      {"a range's groups again in the next",
       [](SavedRanges& r) {
         // The total of groups still agrees, so this can't be told from the counts; it is the same
         // groups coming twice that must fail.
         r.ranges[1] = r.ranges[0];
         r.tableAnew();
       }},
      {"a range of no groups",
       [](SavedRanges& r) {
         // The empty range begins where the next one does, so offsets, bytes and total all still
         // agree and only its count of 0 is at fault.
         r.table.insert(r.table.begin() + 1, {r.table[1].offset, 0});
         r.ranges.insert(r.ranges.begin() + 1, "");
       }},
      {"a group moved to the range before",
       [](SavedRanges& r) {
         // One up and one down keeps the total, so the fault shows only when the ranges' bytes are
         // read against their own counts.
         ++r.table[0].groups;
         --r.table[1].groups;
       }},
      {"more groups in the ranges than saved", [](SavedRanges& r) { ++r.table.back().groups; }},
      {"fewer groups in the ranges than saved", [](SavedRanges& r) { ++r.groups; }},
      {"a range left out",
       [](SavedRanges& r) {
         // The count is taken off before the row it comes from is removed. With total, table and
         // length all made to agree, these are the bytes of a smaller model, and they load.
         r.groups -= r.table.back().groups;
         r.table.pop_back();
         r.ranges.pop_back();
         r.tableAnew();
       },
       true},
      {"no table", [](SavedRanges& r) { r.table.clear(); }},
  };
  for (const Case& c : cases) {
    SavedRanges changed = sound;
    c.change(changed);
    const std::string bytes = changed.bytes();
    // On one thread and on four, since a fault found while ranges are read side by side must reach
    // the reader just as it does in turn.
    for (const unsigned threads : {1U, 4U}) {
      SCOPED_TRACE(testing::Message() << c.what << ", threads " << threads);
      Model loaded = emptyModel(false);
      ByteReader in(bytes);
      loaded.load(in, threads);
      EXPECT_EQ(in.ok() && in.atEnd(), c.loads);
    }
  }
}

// ---- The sum that seals a state

TEST(StateSum, IsTheSameOnAnyThreadsAndTellsEveryPieceAndItsPlace) {
  // 1 MiB, the size of the pieces the cases below change, swap or cut off.
  constexpr std::size_t Piece = std::size_t{1} << 20U;
  std::mt19937 random(3);
  // Three whole pieces and 17 bytes of a fourth, so there is both a border to swap pieces over and
  // a short last piece.
  std::string bytes(3 * Piece + 17, '\0');
  std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
  const std::uint64_t sum = history::stateSum(bytes);
  // Eight threads are more than the four pieces there are to share out.
  EXPECT_EQ(history::stateSum(bytes, 8), sum);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  // Swapped pieces keep every byte and the length, so only their place can tell; an added zero
  // byte shows that the length counts as well as the content.
  const std::vector<Case> cases{
      {"a byte of the first piece", [](std::string& b) { b[5] ^= 1; }},
      {"a byte of the last piece", [](std::string& b) { b.back() ^= 1; }},
      {"a byte cut off", [](std::string& b) { b.pop_back(); }},
      {"a byte added", [](std::string& b) { b.push_back('\0'); }},
      {"two pieces swapped",
       [](std::string& b) { std::swap_ranges(b.begin(), b.begin() + Piece, b.begin() + Piece); }},
      {"a last piece of its own, empty", [](std::string& b) { b.resize(3 * Piece); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = bytes;
    c.change(changed);
    EXPECT_NE(history::stateSum(changed, 4), sum);
  }
}

// ---- Readings that go on from a state

// Each test's files in a folder of its own.
class Folder : public scratch::Folder {
 public:
  Folder() : scratch::Folder("state") {}
};

// The stream lives for this statement only, so the text is written out and the file closed before
// a reading opens it. A file that isn't there yet is created, which is how c.txt comes to be.
void append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Read as binary, so a position in the string is the same position in the file, as renameProbe
// needs.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Entries of `players`, from `clock` on; the first of unknown start when asked.
std::string entries(const std::vector<std::string>& players, unsigned seed, std::size_t count,
                    console::CalendarTime& clock, bool unknownFirst = false) {
  // Calls with the same seed and players draw the same entries, shifted by the clock they start
  // from; the tests therefore give each call a seed of its own where entries must differ.
  std::mt19937 random(seed);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // The clock is the caller's and stays where the last entry left it, so what is appended in a
    // later run starts no earlier than what the file already holds.
    clock += static_cast<console::CalendarTime>(random() % 2400);
    const int right = static_cast<int>(random() % 21);
    // Even when not asked for, the entries at 3, 32, 61 and so on are of unknown start. The
    // seconds follow from the answers right: 0 gives 40 and 20 gives 180.
    text += test_entries::wholeEntry({.name = players[random() % players.size()],
                                      .start = clock,
                                      .right = right,
                                      .bound = std::array{5, 12}[random() % 2],
                                      .seconds = 40 + right * 7,
                                      .unknownStart = (unknownFirst && i == 0) || i % 29 == 3});
  }
  return text;
}

// No name of one list folds to a name of another. Files written from different lists thus share no
// player, and a name is in two files only where a test puts it there.
const std::vector<std::string> PlayersA{"Ada", "ADA", " ada", "Alexandrina Victoria",
                                        "alexandrina VICTORIA"};
const std::vector<std::string> PlayersB{"Ben", "BEN ", "Bartholomew Fitzgerald"};
const std::vector<std::string> PlayersC{"Cy", "Cyrano de Bergerac-Smith"};

// Tests of some days (none of unknown start then), or of all; some later
// than the report's day.
history::Selection selectionOf(bool window) {
  history::Selection selection;
  selection.foldNames = true;
  if (window) {
    // A day later than the first entries of files a and b, so some known starts fall before the
    // window.
    selection.sinceDay = 19966;  // 2024-08-31
  }
  selection.reportDay = 19968;  // 2024-09-02
  return selection;
}

// Both readings with a window and those without use this label: it is text a state must match, and
// isn't worked out from the selection.
const history::StateLabel Label{"1.0", "fold, since 2024-08-31, as of 2024-09-02"};

struct Outcome {
  std::vector<FileOutcome> files;
  std::vector<Group> groups;
  history::StateReading going;
};

Outcome goOn(const history::Selection& selection, const std::vector<std::string>& files,
             const std::string& saved, const ParallelReading& how,
             const history::StateLabel& label = Label) {
  Model model = emptyModel(true);
  // googletest allows one capture at a time, so it has to be ended below before another reading
  // begins one. What the reading printed is dropped.
  testing::internal::CaptureStderr();
  Outcome outcome;
  outcome.going =
      history::readGoingOn(files, selection, nullptr, model, how, label,
                           saved.empty() ? std::nullopt : std::optional<std::string_view>(saved));
  if (outcome.going.unchanged) {
    outcome.going.next = saved;  // the state to go on from is the one given
  }
  testing::internal::GetCapturedStderr();
  outcome.files = outcome.going.files;
  outcome.groups = std::move(model).groups();
  return outcome;
}

// The measure for goOn: the same files and selection read into an empty model by the plain
// reading, which is given no state.
Outcome fresh(const history::Selection& selection, const std::vector<std::string>& files,
              const ParallelReading& how) {
  Model model = emptyModel(true);
  testing::internal::CaptureStderr();
  Outcome outcome;
  outcome.files = history::readIntoModel(files, selection, nullptr, model, how);
  testing::internal::GetCapturedStderr();
  outcome.groups = std::move(model).groups();
  return outcome;
}

using same_groups::expectSameOutcomes;

void expectAsFresh(const Outcome& outcome, const history::Selection& selection,
                   const std::vector<std::string>& files, const ParallelReading& how) {
  const Outcome expected = fresh(selection, files, how);
  expectSameOutcomes(outcome.files, expected.files);
  expectSameGroups(outcome.groups, expected.groups);
  // Even a reading that had to start anew must leave a state for the next run to go on from.
  EXPECT_FALSE(outcome.going.next.empty());
}

// On one thread, and on three in chunks smaller than what a run appends.
const std::vector<ParallelReading> Readings{{.jobs = 1}, {.jobs = 3, .chunkBytes = 700}};

// Records files a and b (and c, to come): a of more bytes than the marks
// of a rewrite see (its first and last), with a probe entry past its first
// marked bytes. The probe renamed in place, which the marks do not see,
// shows whether a reading went on from a state (the probe as the state knew
// it) or read the file anew (as it is now).
class Records {
 public:
  explicit Records(bool window = true) : selection(selectionOf(window)) {
    a = folder_.file("a.txt");
    b = folder_.file("b.txt");
    c = folder_.file("c.txt");
    // The probe has a clock of its own, so it doesn't move clockA. It must have a known start
    // within the window, or a windowed reading would leave it out and no probe would be found.
    console::CalendarTime probeStart = 1725264000;  // 2024-09-02 08:00 UTC, within the window
    // Kept for the tests that copy these entries into file b. Of the four, the first and the last
    // are of unknown start.
    opening = entries(PlayersA, 1, 4, clockA, true);
    append(a, opening);
    append(a, entries({"Probe1"}, 2, 1, probeStart));
    // Enough entries to push the probe far from the end of the file; expectEachRunGoesOn checks
    // the size this comes to.
    append(a, entries(PlayersA, 3, 400, clockA));
    append(b, entries(PlayersB, 4, 30, clockB, true));
  }

  void renameProbe(char digit) const {
    // Opened for reading and writing without truncation, so one byte changes in place and the file
    // keeps its size and all other content.
    std::fstream file(a, std::ios::binary | std::ios::in | std::ios::out);
    // The digit follows the five letters of the first "Probe": if they begin at 900, byte 905 is
    // written.
    const std::size_t at = contentOf(a).find("Probe") + 5;
    file.seekp(static_cast<std::streamoff>(at));
    file.put(digit);
  }
  // The probe's name as read: Probe1 as the state knew it, Probe2 renamed.
  static std::string probe(const std::vector<Group>& groups) {
    // The key is the folded name and so in small letters, while `player` keeps the spelling that
    // was read, digit included.
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [](const Group& g) { return g.key.starts_with("probe"); });
    return found == groups.end() ? "none" : found->player;
  }

  std::string a, b, c;
  std::string opening;  // a's first entries, before the probe
  history::Selection selection;
  // Each clock goes on with its file: appending for a, b or c should use its own, so that the
  // file's known starts stay in order.
  console::CalendarTime clockA = 1724976000;  // 2024-08-30 00:00 UTC
  console::CalendarTime clockB = 1724976000;
  console::CalendarTime clockC = 1725300000;

 private:
  // Declared last, so it is made after the paths above; they are therefore filled in within the
  // constructor's body, where the folder is there to ask.
  Folder folder_;
};

// Each reading from `saved` goes on from it, with the result of a fresh
// reading; the state that follows (of the last reading).
std::string expectGoesOn(const Records& records, const std::vector<std::string>& files,
                         const std::string& saved) {
  std::string next;
  for (const ParallelReading& how : Readings) {
    SCOPED_TRACE(testing::Message() << how.jobs << " jobs");
    // The state was saved with Probe1. If the name comes out as Probe2, the entry was read again
    // from the file and the reading didn't go on.
    records.renameProbe('2');
    const Outcome probed = goOn(records.selection, files, saved, how);
    EXPECT_TRUE(probed.going.ignored.empty()) << probed.going.ignored;
    EXPECT_EQ(Records::probe(probed.groups), "Probe1") << "read anew";
    // Put back before the comparison, since a fresh reading takes the probe from the file and
    // would otherwise rightly differ from one that went on.
    records.renameProbe('1');
    const Outcome outcome = goOn(records.selection, files, saved, how);
    EXPECT_TRUE(outcome.going.ignored.empty()) << outcome.going.ignored;
    expectAsFresh(outcome, records.selection, files, how);
    // Both ways of reading start from the same `saved`; only the state of the last one is handed
    // on to the next step.
    next = outcome.going.next;
  }
  return next;
}

// Each reading from `saved` reads every file anew, as a fresh reading;
// with the state ignored (and why) or not.
void expectReadsAnew(const Records& records, const std::vector<std::string>& files,
                     const std::string& saved, bool ignored,
                     const history::StateLabel& label = Label) {
  // Here the new name can stay for the comparison too, as a reading anew and a fresh one both take
  // it from the file.
  records.renameProbe('2');
  for (const ParallelReading& how : Readings) {
    SCOPED_TRACE(testing::Message() << how.jobs << " jobs");
    const Outcome outcome = goOn(records.selection, files, saved, how, label);
    EXPECT_EQ(outcome.going.ignored.empty(), !ignored) << outcome.going.ignored;
    // The probe is in file a, while many cases change only file b: one file that can't be gone on
    // from makes the others be read anew as well.
    EXPECT_EQ(Records::probe(outcome.groups), "Probe2") << "went on";
    expectAsFresh(outcome, records.selection, files, how);
  }
  // Leaves the file as the state knew it, so the records can be used for a further check.
  records.renameProbe('1');
}

std::string firstState(const Records& records, const std::vector<std::string>& files) {
  const Outcome first = goOn(records.selection, files, "", Readings[0]);
  EXPECT_TRUE(first.going.ignored.empty());
  expectAsFresh(first, records.selection, files, Readings[0]);
  return first.going.next;
}

void expectEachRunGoesOn(bool window) {
  Records records(window);
  // If the file were shorter, the marks of a rewrite might cover the probe, and renaming it would
  // itself make the reading start anew.
  ASSERT_GT(std::filesystem::file_size(records.a), 70U * 1024U);
  std::vector<std::string> files{records.a, records.b};
  std::string state = firstState(records, files);
  // Made once before the steps, because two of them append its two halves; making it twice would
  // give two different entries.
  const std::string half = entries(PlayersB, 5, 1, records.clockB);
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps build on one another: each changes the files left by the one before and is read from
  // that one's state, so their order can't be changed freely.
  const std::vector<Step> steps{
      {"whole entries",
       [&] {
         append(records.a, entries(PlayersA, 6, 12, records.clockA, true));
         append(records.b, entries(PlayersB, 7, 5, records.clockB));
       }},
      {"half an entry", [&] { append(records.b, half.substr(0, half.size() / 2)); }},
      {"its other half, and more",
       [&] {
         append(records.b, half.substr(half.size() / 2) + entries(PlayersB, 8, 3, records.clockB));
       }},
      {"a damaged line", [&] { append(records.a, "Test results for\nstray line\n"); }},
      {"a new file among them",
       [&] {
         append(records.c, entries(PlayersC, 9, 6, records.clockC, true));
         // The new file goes between the two known ones. The step changes the list itself, which
         // the loop below reads after the change.
         files = {records.a, records.c, records.b};
         append(records.a, entries(PlayersA, 10, 4, records.clockA));
       }},
      {"entries to every file",
       [&] {
         append(records.a, entries(PlayersA, 11, 3, records.clockA));
         append(records.b, entries(PlayersB, 12, 3, records.clockB));
         append(records.c, entries(PlayersC, 13, 3, records.clockC));
       }},
      {"entries after the lines skipped two runs before",
       [&] { append(records.a, entries(PlayersA, 18, 3, records.clockA)); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The state passed on is that of a run which itself went on, so anything lost in saving would
    // add up over the steps.
    state = expectGoesOn(records, files, state);
  }
}

TEST(StateFile, EachRunGoesOnFromTheLastAsAFreshReadingGoes) {
  // The days and clocks in this document's constants are in UTC, so the zone is set before any
  // entry is written or read.
  const TimeZone utc("UTC0");
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "some days" : "every day");
    expectEachRunGoesOn(window);
  }
}

// The state of a run that went on from the first with tests of one player
// appended to a: what it keeps of each file is of both runs.
std::string secondState(Records& records) {
  const std::vector<std::string> files{records.a, records.b};
  const std::string first = firstState(records, files);
  // Only file a grows, by a player it already holds, so the second run has something new for one
  // file and nothing for the other.
  append(records.a, entries({"Alexandrina Victoria"}, 16, 2, records.clockA));
  const Outcome second = goOn(records.selection, files, first, Readings[0]);
  EXPECT_TRUE(second.going.ignored.empty());
  return second.going.next;
}

TEST(StateFile, ReadsAnewWhenAFileChangedOrANameIsInTwoFiles) {
  const TimeZone utc("UTC0");
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(Records&)> change;  // the files then
  };
  const std::vector<Case> cases{
      {"a file truncated",
       [](Records& r) {
         std::filesystem::resize_file(r.b, std::filesystem::file_size(r.b) / 2);
         return std::vector{r.a, r.b};
       }},
      {"a file rewritten in place at its size",
       [](Records& r) {
         // "Ben" and "Bea" are of one length, so the file keeps its size and its place on disk;
         // only its content tells that it was rewritten.
         std::string text = contentOf(r.b);
         text.replace(text.find("Ben"), 3, "Bea");
         std::ofstream(r.b, std::ios::binary | std::ios::trunc) << text;
         return std::vector{r.a, r.b};
       }},
      {"a file replaced by another of its bytes",
       [](Records& r) {
         // The copy has the same bytes and, after the rename, the same path, yet it is another
         // file on disk, and that alone must be enough.
         std::filesystem::copy_file(r.b, r.c);
         std::filesystem::rename(r.c, r.b);
         return std::vector{r.a, r.b};
       }},
      {"a file left out", [](Records& r) { return std::vector{r.a}; }},
      {"the files in another order",
       [](Records& r) {
         return std::vector{r.b, r.a};
       }},
      {"a name another file holds appended",
       [](Records& r) {
         // Folded, this is the Ada of file a. One group would then draw on two files, which a
         // state can't be gone on from.
         append(r.b, entries({"ADA"}, 14, 2, r.clockB));
         return std::vector{r.a, r.b};
       }},
      {"another file's entries copied in",
       [](Records& r) {
         append(r.b, r.opening);
         return std::vector{r.a, r.b};
       }},
      {"a file named again",
       [](Records& r) {
         return std::vector{r.a, r.b, r.a};
       }},
      {"another name of a file",
       [](Records& r) {
         // A hard link gives the same file on disk a second path, so comparing paths would not
         // find that it is named twice.
         std::filesystem::create_hard_link(r.b, r.c);
         return std::vector{r.a, r.b, r.c};
       }},
      {"a new file of a name another file holds",
       [](Records& r) {
         append(r.c, entries({"ben"}, 15, 2, r.clockC));
         return std::vector{r.a, r.c, r.b};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New files for each case, as the changes can't be undone; the state is made from them before
    // the change.
    Records records;
    const std::string state = secondState(records);
    // The change is made while the arguments are worked out, so it is done before the first
    // reading. The state itself is sound, hence no reason for ignoring it is expected.
    expectReadsAnew(records, c.change(records), state, false);
  }
}

// What a file's reading counted (copies of another's tests among them) is
// kept and counted on.
TEST(StateFile, GoesOnFromAStateThatCountedCopies) {
  const TimeZone utc("UTC0");
  for (const bool namedTwice : {false, true}) {
    SCOPED_TRACE(namedTwice ? "a file named twice" : "entries of a file copied into another");
    Records records;
    std::vector<std::string> files{records.a, records.b};
    if (namedTwice) {
      files.push_back(records.a);
    } else {
      // These entries are already in file a, so reading b after it meets them as copies.
      append(records.b, records.opening);
    }
    std::string state = firstState(records, files);
    // The copies are counted in the last file of the list, b or the second naming of a. Without
    // any, going on would not show that their count is kept.
    ASSERT_GT(fresh(records.selection, files, Readings[0]).files.back().copies, 0U);
    // Twice, so that the second run starts from a state that itself carried the count over.
    for (const unsigned seed : {17U, 18U}) {
      append(records.b, entries(PlayersB, seed, 4, records.clockB, true));
      state = expectGoesOn(records, files, state);
    }
  }
}

// A last entry without its line end is read, but no reading can go on
// from after it: the next run, the line end come, reads anew.
TEST(StateFile, ReadsAnewAfterALastEntryWithoutItsLineEnd) {
  const TimeZone utc("UTC0");
  Records records;
  const std::string last = entries(PlayersB, 19, 1, records.clockB);
  // Takes off just the final line end, leaving an entry that is otherwise whole.
  append(records.b, last.substr(0, last.size() - 1));
  const std::vector<std::string> files{records.a, records.b};
  const std::string state = firstState(records, files);
  append(records.b, "\n" + entries(PlayersB, 20, 2, records.clockB));
  expectReadsAnew(records, files, state, false);
}

TEST(StateFile, IgnoresAStateOfAnotherLabelOrDamagedWithWhy) {
  const TimeZone utc("UTC0");
  Records records;
  const std::vector<std::string> files{records.a, records.b};
  const std::string state = firstState(records, files);
  ASSERT_FALSE(state.empty());
  std::string flipped = state;
  // One bit in the middle of the state; the length and both ends stay as they were, so the sum has
  // to find it.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  // The format before the groups went in ranges, sealed as a state of it was.
  std::string older = state.substr(0, state.size() - sizeof(std::uint64_t));
  // The format's number is the byte right after the opening line. The old sum, the last eight
  // bytes, was cut off above.
  older[std::string_view("plinkor-history state\n").size()] = '\1';
  // Sealed again over the changed bytes, so the sum agrees and the state can be turned down only
  // for its format.
  ByteWriter(older).put(history::stateSum(older));
  struct Case {
    const char* what;
    std::string saved;
    history::StateLabel label;
  };
  // The cut of 9 bytes takes the eight of the sum and one before it. The last case is not empty,
  // so it is given as a state and must be ignored with a reason, unlike having none.
  const std::vector<Case> cases{
      {"another version", state, {"1.1", Label.options}},
      {"other options", state, {Label.version, "fold"}},
      {"truncated", state.substr(0, state.size() - 9), Label},
      {"a byte flipped", flipped, Label},
      {"an older format", older, Label},
      {"no state", "Test results for Ada\n", Label},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whatever is wrong with the state, the result must still be that of a fresh reading, and a
    // reason must be given.
    expectReadsAnew(records, files, c.saved, true, c.label);
  }
}

}  // namespace
