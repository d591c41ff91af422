// The model against a plain reference: every test kept in a std::map by
// player key and bound, and each figure worked out from them directly.
#include "history/model/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "history/base/names.h"
#include "history/base/timestamp.h"

namespace {

using history::Group;
using history::TestOrder;
using history::TestRecord;
using history::Timestamp;

struct Read {
  TestRecord test;
  TestOrder order;
};

auto fields(const Timestamp& t) {
  return std::make_tuple(t.known, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string foldedKey(const std::string& name) {
  const std::size_t begin = name.find_first_not_of(" \t");
  if (begin == std::string::npos) {
    return "";
  }
  std::string key = name.substr(begin, name.find_last_not_of(" \t") + 1 - begin);
  for (char& c : key) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

std::string trimmed(const std::string& name) {
  const std::size_t begin = name.find_first_not_of(" \t");
  return begin == std::string::npos ? ""
                                    : name.substr(begin, name.find_last_not_of(" \t") + 1 - begin);
}

// The week the model counts in these tests: the 7 days to 2024-02-16.
constexpr std::int64_t WeekEnd = 19769;  // 2024-02-16

// Each spelling's use, in the order read, when the tests spell the name more
// than one way.
void referenceSpellings(Group& group, const std::vector<Read>& sorted, bool fold) {
  if (!fold) {
    return;
  }
  std::vector<Read> read(sorted);
  std::sort(read.begin(), read.end(),
            [](const Read& a, const Read& b) { return a.order.sequence < b.order.sequence; });
  group.player = trimmed(read.front().test.player);
  for (const Read& test : read) {
    const std::string spelling = trimmed(test.test.player);
    auto use = std::find_if(group.spellings.begin(), group.spellings.end(),
                            [&](const history::SpellingUse& u) { return u.name == spelling; });
    if (use == group.spellings.end()) {
      use = group.spellings.insert(group.spellings.end(), {spelling, 0, test.order.when});
    }
    ++use->tests;
    use->latest = std::max(use->latest, test.order.when);
  }
  if (group.spellings.size() == 1) {
    group.spellings.clear();
  }
}

void referenceWeek(Group& group, const std::vector<Read>& tests) {
  for (const Read& read : tests) {
    const std::int64_t day = read.test.start.known ? history::dayOf(read.test.start) : -1;
    if (day > WeekEnd - 7 && day <= WeekEnd) {
      group.week.days |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(day - WeekEnd + 6));
      const double capped = std::clamp(read.test.elapsedSeconds, 0.0, 900.0);
      group.week.milliseconds += static_cast<std::uint64_t>(std::llround(capped * 1000));
    }
  }
}

// The groups as the model should give them, from every test read.
std::vector<Group> referenceGroups(const std::vector<Read>& reads, bool fold, bool keep) {
  std::map<std::pair<std::string, std::int32_t>, std::vector<Read>> byKey;
  for (const Read& read : reads) {
    const std::string key = fold ? foldedKey(read.test.player) : read.test.player;
    byKey[{key, read.test.bound}].push_back(read);
  }
  std::vector<Group> groups;
  for (auto& [key, tests] : byKey) {
    Group& group = groups.emplace_back();
    group.player = fold ? trimmed(tests.front().test.player) : tests.front().test.player;
    group.bound = key.second;
    group.tests = tests.size();
    group.bestPercent = std::numeric_limits<std::int32_t>::min();
    group.bestScore = std::numeric_limits<std::int32_t>::min();
    for (const Read& read : tests) {
      if (read.test.start.known &&
          (!group.first.known || fields(read.test.start) < fields(group.first))) {
        group.first = read.test.start;
      }
      if (read.test.end.known && fields(read.test.end) > fields(group.last)) {
        group.last = read.test.end;
      }
      group.bestPercent = std::max(group.bestPercent, read.test.percent);
      group.bestScore = std::max(group.bestScore, read.test.score);
      group.percentTotal += read.test.percent;
    }
    std::stable_sort(tests.begin(), tests.end(),
                     [](const Read& a, const Read& b) { return a.order < b.order; });
    group.lastScore = tests.back().test.score;
    for (std::size_t i = tests.size() > history::RecentTests ? tests.size() - history::RecentTests
                                                             : 0;
         i < tests.size(); ++i) {
      group.recentPercents.push_back(std::clamp(tests[i].test.percent, 0, 100));
    }
    for (std::size_t i = 0; i < std::min(tests.size(), history::GrowthTests); ++i) {
      group.firstPercents.push_back(std::clamp(tests[i].test.percent, 0, 100));
    }
    group.latestWhen = tests.back().order.when;
    if (keep) {
      for (const Read& read : tests) {
        group.all.push_back({read.test, read.order});
      }
    }
    referenceSpellings(group, tests, fold);
    referenceWeek(group, tests);
  }
  return groups;  // in the order of keys, then bounds, as the map holds them
}

// Names alike in their first sixteen bytes or more, longer and shorter
// than sixteen, with a zero byte, empty, and (with folding) one player's
// names in other cases and between blanks.
std::string nameOf(std::mt19937_64& random, std::size_t players) {
  static const std::vector<std::string> stems{
      "Alexandrina Victoria", "Alexandrina Vict",  "A", "", std::string("Nul\0l", 5),
      "\xc3\x89mile",         std::string(40, 'x')};
  const std::size_t player = random() % players;
  std::string name = stems[player % stems.size()];
  if (player >= stems.size()) {
    name += ' ';
    name += std::to_string(player);  // appended: g++ 12 at -O3 misreads " " + text (-Wrestrict)
  }
  switch (random() % 6) {
    case 0:
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      break;
    case 1:
      name = " " + name + "\t";
      break;
    default:
      break;
  }
  return name;
}

Timestamp timeOf(std::int64_t seconds) {
  // A day of a 28-day month keeps the arithmetic plain.
  const auto at = static_cast<int>(seconds % (60 * 60 * 24 * 28 * 12));
  return {true,
          2024 + static_cast<int>(seconds / (60 * 60 * 24 * 28 * 12)),
          at / (60 * 60 * 24 * 28) + 1,
          at / 86400 % 28 + 1,
          at / 3600 % 24,
          at / 60 % 60,
          at % 60};
}

// Tests of many players, mostly in order; some read late, some with no
// known start (ordered before the first known one, as reading does).
std::vector<Read> generatedTests(std::uint64_t seed, std::size_t count, std::size_t players) {
  std::mt19937_64 random(seed);
  std::vector<Read> reads;
  std::int64_t clock = std::int64_t{86400} * 40;  // late ones go back 30 days
  std::int64_t when = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < count; ++i) {
    Read& read = reads.emplace_back();
    TestRecord& test = read.test;
    test.player = nameOf(random, players);
    test.bound = std::array{0, 5, 12, 100, 2147483647}[random() % 5];
    test.percent = static_cast<std::int32_t>(random() % 101);
    test.score = static_cast<std::int32_t>(random() % 5000);
    clock += static_cast<std::int64_t>(random() % 300);
    const std::uint64_t kind = random() % 20;
    const std::int64_t start = kind == 0 ? clock - 86400 * 30 : clock;  // read late
    if (kind != 1 || i < count / 2) {
      test.start = timeOf(start);
      when = start;
    }
    if (kind != 2) {
      test.end = timeOf(start + 60);
    }
    // Elapsed times past the cap, below zero, and with fractions.
    test.elapsedSeconds = static_cast<double>(random() % 1200) - 50 + 0.25 * (random() % 4);
    read.order = {when, i};
  }
  return reads;
}

void expectSameGroups(const std::vector<Group>& actual, const std::vector<Group>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const Group& a = actual[i];
    const Group& e = expected[i];
    SCOPED_TRACE(testing::Message() << "group " << i << " '" << e.player << "' " << e.bound);
    ASSERT_EQ(a.player, e.player);
    ASSERT_EQ(a.bound, e.bound);
    EXPECT_EQ(a.tests, e.tests);
    EXPECT_EQ(fields(a.first), fields(e.first));
    EXPECT_EQ(fields(a.last), fields(e.last));
    EXPECT_EQ(a.bestPercent, e.bestPercent);
    EXPECT_EQ(a.percentTotal, e.percentTotal);
    EXPECT_EQ(a.bestScore, e.bestScore);
    EXPECT_EQ(a.lastScore, e.lastScore);
    EXPECT_EQ(a.recentPercents, e.recentPercents);
    EXPECT_EQ(a.firstPercents, e.firstPercents);
    EXPECT_EQ(a.latestWhen, e.latestWhen);
    EXPECT_EQ(a.spellings, e.spellings);
    EXPECT_EQ(a.week.days, e.week.days);
    EXPECT_EQ(a.week.milliseconds, e.week.milliseconds);
    ASSERT_EQ(a.all.size(), e.all.size());
    for (std::size_t t = 0; t < a.all.size(); ++t) {
      EXPECT_EQ(a.all[t].order.sequence, e.all[t].order.sequence);
      EXPECT_EQ(a.all[t].test.player, e.all[t].test.player);
    }
  }
}

std::uint64_t oneTag(std::string_view /*key*/, std::int32_t /*bound*/) { return 0x5EED; }

TEST(Model, GivesWhatAPlainMapOfEveryTestGives) {
  struct Case {
    std::size_t tests;
    std::size_t players;
    history::GroupIndex::Hash hash;
  };
  // Thousands of groups grow the index several times; with one tag for
  // every key, every search walks the groups and compares their keys.
  const std::vector<Case> cases{{12000, 3000, history::GroupIndex::keyedHash},
                                {6000, 400, oneTag},
                                {50, 7, history::GroupIndex::keyedHash}};
  for (const Case& c : cases) {
    for (const bool fold : {false, true}) {
      for (const bool keep : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.tests << " tests, " << c.players << " players, fold "
                                        << fold << ", keep " << keep);
        const auto reads = generatedTests(c.tests + fold, c.tests, c.players);
        history::Model model(keep ? history::KeepTests::yes : history::KeepTests::no, fold, c.hash);
        model.countWeekTo(WeekEnd);
        for (const Read& read : reads) {
          model.add(read.test, read.order);
        }
        const std::vector<Group> expected = referenceGroups(reads, fold, keep);
        // The figures compared are there to compare.
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [](const Group& g) { return g.week.days != 0; }));
        EXPECT_EQ(fold, std::any_of(expected.begin(), expected.end(),
                                    [](const Group& g) { return !g.spellings.empty(); }));
        expectSameGroups(std::move(model).groups(), expected);
      }
    }
  }
}

// The figures update() works out see the tests in the order read, not the
// order taken: two files read one way round or the other must give the
// same. A figure added there belongs in this list (see model.h).
TEST(Model, OrderFreeFiguresDoNotDependOnWhichFileIsReadFirst) {
  const auto first = generatedTests(21, 3000, 40);
  const auto second = generatedTests(22, 3000, 40);
  const auto read = [](const std::vector<Read>& a, const std::vector<Read>& b) {
    history::Model model(history::KeepTests::no, false);
    std::uint64_t sequence = 0;
    for (const auto* file : {&a, &b}) {
      for (const Read& test : *file) {
        model.add(test.test, {test.order.when, sequence++});
      }
    }
    return std::move(model).groups();
  };
  const std::vector<Group> oneWay = read(first, second);
  const std::vector<Group> otherWay = read(second, first);
  ASSERT_EQ(oneWay.size(), otherWay.size());
  for (std::size_t i = 0; i < oneWay.size(); ++i) {
    const Group& a = oneWay[i];
    const Group& b = otherWay[i];
    SCOPED_TRACE(testing::Message() << "'" << a.player << "' " << a.bound);
    EXPECT_EQ(a.player, b.player);
    EXPECT_EQ(a.bound, b.bound);
    EXPECT_EQ(a.tests, b.tests);
    EXPECT_EQ(fields(a.first), fields(b.first));
    EXPECT_EQ(fields(a.last), fields(b.last));
    EXPECT_EQ(a.bestPercent, b.bestPercent);
    EXPECT_EQ(a.percentTotal, b.percentTotal);
    EXPECT_EQ(a.bestScore, b.bestScore);
  }
}

// A name of `length` bytes: letters with blanks and digits between them,
// a letter at each of `letters`, a capital at each of `capitals` (of them)
// and nowhere else.
std::string nameWithCapitals(std::size_t length, const std::vector<std::size_t>& letters,
                             const std::vector<std::size_t>& capitals) {
  std::string name;
  for (std::size_t i = 0; i < length; ++i) {
    const bool inside = i > 0 && i + 1 < length;
    name += inside && i % 9 == 5 ? ' ' : (i % 13 == 6 ? '7' : static_cast<char>('a' + i % 26));
  }
  for (const std::size_t at : letters) {
    name[at] = static_cast<char>('a' + at % 26);
  }
  for (const std::size_t at : capitals) {
    name[at] = static_cast<char>(name[at] - 'a' + 'A');
  }
  return name;
}

TEST(FoldName, TheKeyAndItsCapitalsGiveTheSpellingBackAtEveryLength) {
  std::mt19937_64 random(7);
  for (std::size_t length = 0; length <= 130; ++length) {
    std::string spelling;
    for (std::size_t i = 0; i < length; ++i) {
      spelling += "aZq9 \xc3M"[random() % 7];
    }
    spelling = trimmed(spelling);
    std::string key;
    std::string capitals;
    history::foldName(" \t" + spelling + "\t ", key, capitals);
    SCOPED_TRACE(spelling);
    EXPECT_EQ(key, foldedKey(spelling));
    EXPECT_EQ(key, history::nameKey(spelling, true));
    ASSERT_EQ(capitals.size(), history::capitalBytes(key.size()));
    std::string back = key;
    history::raiseCapitals(back, 0, capitals);
    EXPECT_EQ(back, spelling);
    // From a byte past the first 16, as the model keeps a long key's bits.
    back = key;
    history::raiseCapitals(back, 0, capitals.substr(0, std::min<std::size_t>(capitals.size(), 2)));
    history::raiseCapitals(back, 16, capitals.size() > 2 ? capitals.substr(2) : "");
    EXPECT_EQ(back, spelling);
  }
}

// Long names whose spellings differ in one capital past the tally's first
// 16 bytes, or past 64, are told apart and each spelt back exactly; one
// spelt alike throughout counts no spellings.
TEST(Model, SpellsLongNamesBackWithEveryCapitalWhereverItIs) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> first;  // capitals of the first spelling
    std::size_t other;               // a byte the second spelling also raises
  };
  const std::vector<Case> cases{
      {15, {0, 14}, 3},      {16, {0, 15}, 10},         {17, {0}, 16},       {17, {16}, 0},
      {24, {0, 17, 23}, 20}, {40, {1, 16, 31, 32}, 39}, {64, {0, 63}, 62},   {65, {0, 63}, 64},
      {100, {2, 64}, 71},    {100, {16, 99}, 98},       {130, {0, 129}, 65},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> raised = c.first;
    raised.push_back(c.other);
    const std::string first = nameWithCapitals(c.length, raised, c.first);
    const std::string second = nameWithCapitals(c.length, raised, raised);
    SCOPED_TRACE(first + " / " + second);
    ASSERT_NE(first, second);
    history::Model model(history::KeepTests::no, true);
    TestRecord test;
    test.bound = 10;
    const std::vector<std::pair<std::string, std::int32_t>> spelt{
        {first, 10}, {second, 10}, {first, 10}, {second, 20}, {second, 20}};
    for (std::size_t i = 0; i < spelt.size(); ++i) {
      test.player = spelt[i].first;
      test.bound = spelt[i].second;
      model.add(test, {static_cast<std::int64_t>(i), i});
    }
    const std::vector<Group> groups = std::move(model).groups();
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0].key, foldedKey(first));
    EXPECT_EQ(groups[0].player, first);
    EXPECT_EQ(groups[0].spellings,
              (std::vector<history::SpellingUse>{{first, 2, 2}, {second, 1, 1}}));
    EXPECT_EQ(groups[1].player, second);
    EXPECT_TRUE(groups[1].spellings.empty());
  }
}

// Models of different players, each given its players' tests in the order
// read, absorbed into one: the groups of one model given every test.
TEST(Model, AbsorbingModelsOfOtherPlayersGivesTheModelOfAllTheirTests) {
  struct Case {
    std::size_t models;
    history::GroupIndex::Hash hash;
  };
  const std::vector<Case> cases{
      {2, history::GroupIndex::keyedHash}, {5, history::GroupIndex::keyedHash}, {3, oneTag}};
  for (const Case& c : cases) {
    for (const bool fold : {false, true}) {
      for (const bool keep : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << c.models << " models, fold " << fold << ", keep " << keep);
        const auto reads = generatedTests(31 + c.models, 3000, 600);
        history::Model first(keep ? history::KeepTests::yes : history::KeepTests::no, fold, c.hash);
        first.countWeekTo(WeekEnd);
        std::vector<history::Model> others;
        for (std::size_t m = 1; m < c.models; ++m) {
          others.push_back(first.emptyLike());
        }
        std::string key;
        for (const Read& read : reads) {
          history::Model::groupKey(read.test.player, fold, key);
          const std::size_t model = std::hash<std::string>{}(key) % c.models;
          (model == 0 ? first : others[model - 1]).add(read.test, read.order);
        }
        first.sortGroups();  // sorted before: absorbing sorts anew
        for (history::Model& other : others) {
          first.absorb(std::move(other));
        }
        expectSameGroups(std::move(first).groups(), referenceGroups(reads, fold, keep));
      }
    }
  }
}

TEST(Model, AbsorbsNothingOfAModelThatSharesAGroup) {
  const auto reads = generatedTests(41, 400, 30);
  history::Model model(history::KeepTests::no, true);
  history::Model other = model.emptyLike();
  for (std::size_t i = 0; i < reads.size(); ++i) {
    (i % 2 == 0 ? model : other).add(reads[i].test, reads[i].order);
  }
  model.sortGroups();
  const std::size_t before = model.groupCount();
  EXPECT_THROW(model.absorb(std::move(other)), std::invalid_argument);
  model.sortGroups();
  EXPECT_EQ(model.groupCount(), before);
}

// The keys and bounds of a sorted model's groups, in its order.
std::vector<std::pair<std::string, std::int32_t>> sortedOrder(const history::Model& model) {
  std::vector<std::pair<std::string, std::int32_t>> order;
  Group group;
  for (std::size_t i = 0; i < model.groupCount(); ++i) {
    model.fillGroup(i, group);
    order.emplace_back(model.keyAt(i), group.bound);
  }
  return order;
}

TEST(Model, SortsGroupsInOneOrderOnAnyNumberOfThreads) {
  // Enough groups to be sorted in parts, and new ones sorted in after a
  // first sort, of names alike in their first sixteen bytes.
  const auto reads = generatedTests(51, 40000, 5000);
  for (const bool fold : {false, true}) {
    std::vector<std::vector<std::pair<std::string, std::int32_t>>> orders;
    for (const unsigned threads : {1U, 2U, 7U}) {
      history::Model model(history::KeepTests::no, fold);
      for (std::size_t i = 0; i < reads.size(); ++i) {
        model.add(reads[i].test, reads[i].order);
        if (i == reads.size() / 3) {
          model.sortGroups(threads);
        }
      }
      model.sortGroups(threads);
      ASSERT_GE(model.groupCount(), 3U * 4096) << "too few groups to sort in parts";
      orders.push_back(sortedOrder(model));
    }
    EXPECT_TRUE(std::is_sorted(orders[0].begin(), orders[0].end()));
    EXPECT_EQ(orders[1], orders[0]) << "fold " << fold;
    EXPECT_EQ(orders[2], orders[0]) << "fold " << fold;
  }
}

}  // namespace
