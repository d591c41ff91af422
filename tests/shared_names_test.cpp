#include "history/read/shared_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "history/read/reading.h"
#include "history/read/test_record.h"
#include "time_zone.h"
#include "whole_entry.h"

namespace {

using history::findSharedNames;
using history::SharedNames;

// Tue Mar 02 14:06:20 2004 UTC.
constexpr console::CalendarTime Start = 1078236380;

// A whole entry as plinkor writes it; `right` and `start` tell tests apart.
std::string entry(const std::string& name, console::CalendarTime start = Start,
                  std::int32_t right = 17) {
  const TimeZone utc("UTC0");
  return test_entries::wholeEntry({.name = name, .start = start, .right = right});
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return out;
}

// A folder of records files, removed at the end.
class Folder : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string file(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  static std::filesystem::path newFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "shared-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      throw std::filesystem::filesystem_error("mkdtemp",
                                              std::error_code(errno, std::generic_category()));
    }
    return folder;
  }

  std::filesystem::path folder_ = newFolder();
};

using SharedNamesScan = Folder;

// The junk that a line of `length` bytes makes, ended by an LF.
std::string junkLine(std::size_t length) { return std::string(length, 'x') + "\n"; }

TEST_F(SharedNamesScan, HoldsTheNamesThatTwoInputsHoldAndNoOther) {
  const std::string header = "-------- plinkor.exe freeware from quillfen.example.org---------\n";
  struct Case {
    const char* what;
    std::vector<std::string> texts;   // the files' texts
    std::vector<std::size_t> inputs;  // the inputs, as numbers of those files
    std::vector<std::string> held;
    std::vector<std::string> notHeld;
  };
  const Case cases[] = {
      {"the same name in two files, with different tests",
       {entry("Ada", Start) + entry("Bo"), entry("Ada", Start + 600, 12) + entry("Cy")},
       {0, 1},
       {"Ada"},
       {"Bo", "Cy"}},
      {"a conflict copy that went on",
       {entry("Ada") + entry("Bo"), entry("Ada") + entry("Bo") + entry("Cy")},
       {0, 1},
       {"Ada", "Bo"},
       {"Cy"}},
      {"the same file named twice", {entry("Ada")}, {0, 0}, {"Ada"}, {}},
      {"CR LF in one file, LF in the other",
       {withCrLf(entry("Ada") + entry("Bo")), entry("Ada")},
       {0, 1},
       {"Ada"},
       {"Ada\r", "Bo"}},
      {"a name line cut short, the next entry's header glued on",
       {"Test results for Ad" + entry("Ada") + entry("Solo"), entry("Ada")},
       {0, 1},
       {"Ada"},
       {"Ad", "Solo"}},
      {"a name line cut short at the end of a file",
       {entry("Bo") + header + "Test results for Ada", entry("Ada")},
       {0, 1},
       {},
       {"Ada", "Bo"}},
      {"names alike but for case or blanks",
       {entry("Ada") + entry("Bo "), entry("ada") + entry("Bo")},
       {0, 1},
       {},
       {"Ada", "ada", "Bo", "Bo "}},
      {"names with a colon, a percent sign, a NUL byte",
       {entry("a:b") + entry("100%") + entry(std::string("n\0l", 3)) + entry("Solo"),
        entry("a:b") + entry("100%") + entry(std::string("n\0l", 3))},
       {0, 1},
       {"a:b", "100%", std::string("n\0l", 3)},
       {"a", "n", "Solo"}},
      {"every name held by two files: any name is taken as held, without a look",
       {entry("Ada") + entry("Bo"), entry("Bo") + entry("Ada")},
       {0, 1},
       {"Ada", "Bo", "Zed"},
       {}},
      {"a name held many times by one file alone",
       {entry("Ada") + entry("Ada") + entry("Ada", Start + 60), entry("Bo")},
       {0, 1},
       {},
       {"Ada", "Bo"}},
      {"a name line across the scan's blocks",
       {junkLine(history::NameScanBlock - entry("Ada").find("Test") - 10) + entry("Ada"),
        entry("Ada") + entry("Solo")},
       {0, 1},
       {"Ada"},
       {"Solo"}},
      {"a line longer than a block before the entry",
       {junkLine(history::NameScanBlock * 3 / 2) + entry("Ada"), entry("Ada") + entry("Solo")},
       {0, 1},
       {"Ada"},
       {"Solo"}},
      {"a line ending as a name line but too long to be one, then an entry",
       {"Test results for " + std::string(2 * history::NameScanBlock, 'y') + ":\n" + entry("Ada"),
        entry("Ada") + entry("Solo")},
       {0, 1},
       {"Ada"},
       {"Solo"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (std::size_t at = 0; at < c.texts.size(); ++at) {
      paths.push_back(file("records" + std::to_string(at) + ".txt", c.texts[at]));
    }
    std::vector<std::string> inputs;
    for (const std::size_t number : c.inputs) {
      inputs.push_back(paths.at(number));
    }
    // Pieces so small that lines, CR LF and the scan's blocks run across them.
    const bool small = std::filesystem::file_size(paths[0]) < 100000;
    const std::array<std::uint64_t, 3> pieces = {history::NamePieceBytes, small ? 61U : 100003U,
                                                 small ? 1U : 200000U};
    for (const std::uint64_t piece : pieces) {
      const std::optional<SharedNames> names = findSharedNames(inputs, 2, piece);
      ASSERT_TRUE(names) << c.what;
      for (const std::string& name : c.held) {
        EXPECT_TRUE(names->holds(name)) << c.what << ", pieces of " << piece << ": " << name;
      }
      for (const std::string& name : c.notHeld) {
        EXPECT_FALSE(names->holds(name)) << c.what << ", pieces of " << piece << ": " << name;
      }
    }
  }
}

TEST_F(SharedNamesScan, AFileThatCannotBeOpenedOrAFolderHoldsNoName) {
  const std::string ada = file("ada.txt", entry("Ada"));
  const std::optional<SharedNames> names =
      findSharedNames({ada, (folder_ / "none.txt").string(), folder_.string(), ada}, 4);
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->holds("Ada"));
  EXPECT_EQ(names->size(), 1U);
}

TEST_F(SharedNamesScan, NothingWhenAnInputCannotBeReadTwice) {
  const std::string ada = file("ada.txt", entry("Ada"));
  const std::string pipe = (folder_ / "pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opened for reading, the pipe would wait for a writer: it must not be.
  for (const std::string& other : {std::string("-"), pipe, std::string("/dev/null")}) {
    EXPECT_FALSE(findSharedNames({ada, other, ada}, 2)) << other;
  }
}

TEST_F(SharedNamesScan, FindsTheSameNamesOnAnyNumberOfThreads) {
  std::mt19937 random(37);
  std::vector<std::string> inputs;
  std::vector<std::string> names;
  for (int n = 0; n < 60; ++n) {
    names.push_back("Pupil " + std::to_string(n));
  }
  for (int at = 0; at < 40; ++at) {
    std::string text;
    for (int test = 0; test < 5; ++test) {
      text += entry(names[random() % names.size()], Start + 60 * test);
    }
    inputs.push_back(file("room" + std::to_string(at) + ".txt", text));
  }
  const std::optional<SharedNames> one = findSharedNames(inputs, 1);
  ASSERT_TRUE(one);
  EXPECT_GT(one->size(), 0U);
  EXPECT_LT(one->size(), names.size());
  for (const unsigned threads : {2U, 3U, 16U, 100U}) {
    for (const std::uint64_t piece : {history::NamePieceBytes, std::uint64_t{100}}) {
      const std::optional<SharedNames> many = findSharedNames(inputs, threads, piece);
      ASSERT_TRUE(many);
      EXPECT_EQ(many->size(), one->size()) << threads;
      for (const std::string& name : names) {
        EXPECT_EQ(many->holds(name), one->holds(name))
            << threads << " threads, pieces of " << piece << ": " << name;
      }
    }
  }
}

// ---- reading through the scan ------------------------------------------

// What reading a list of files gave: each test handed over, and each file's
// copies and their holders.
struct Reading {
  std::vector<std::pair<std::string, std::uint64_t>> tests;  // player and place in the order
  std::vector<std::uint64_t> copies;
  std::vector<std::vector<std::pair<std::string, std::uint64_t>>> copiesAlsoIn;
  bool operator==(const Reading&) const = default;
};

history::TestUse keeper(Reading& reading) {
  return [&reading](const history::TestRecord& test, history::TestOrder order) {
    reading.tests.emplace_back(test.player, order.sequence);
    return true;
  };
}

// As readTests reads them, but with every test through the copy filter.
Reading everyTestThroughTheFilter(const std::vector<std::string>& files,
                                  const history::Selection& selection) {
  Reading reading;
  history::ReadingState shared(selection, true);
  std::map<std::uint32_t, std::string> readingNames;
  for (const std::string& name : files) {
    history::RecordsFile file(name);
    const history::ReadResult result = file.read(shared, keeper(reading), true);
    readingNames[file.reading()] = name;
    reading.copies.push_back(result.copies);
    auto& held = reading.copiesAlsoIn.emplace_back();
    for (const auto& [holder, tests] : result.copiesHeldBy) {
      held.emplace_back(readingNames.at(holder), tests);
    }
  }
  return reading;
}

Reading readThroughTheScan(const std::vector<std::string>& files,
                           const history::Selection& selection) {
  Reading reading;
  for (const history::FileOutcome& outcome :
       history::readTests(files, selection, keeper(reading))) {
    reading.copies.push_back(outcome.copies);
    reading.copiesAlsoIn.push_back(outcome.copiesAlsoIn);
  }
  return reading;
}

// Random classes of a few files that copy one another: tests of a small
// pool of names (alike but for case), a file named twice, a conflict copy
// of an earlier file that went on, CR LF line ends, an entry cut short and
// stray lines. Read in several orders, with and without a player asked for,
// the scan must leave every count as the filter of every test makes it.
class RandomClass {
 public:
  explicit RandomClass(unsigned seed) : random_(seed) {}

  // Each file's text; some are copies of an earlier one.
  std::vector<std::string> texts() {
    std::vector<std::string> texts(2 + below(4));
    for (std::size_t at = 0; at < texts.size(); ++at) {
      if (at > 0 && below(3) == 0) {
        const std::string& earlier = texts[below(at)];
        texts[at] = earlier.substr(0, earlier.size() * below(5) / 4);
      }
      for (std::size_t own = below(8); own > 0; --own) {
        texts[at] += piece();
      }
      if (below(4) == 0) {
        texts[at] = withCrLf(texts[at]);
      }
    }
    // A name of each file's own, so that not every name is held by two.
    for (std::size_t at = 0; at < texts.size(); ++at) {
      texts[at] += entry("Only " + std::to_string(at));
    }
    return texts;
  }

  std::size_t below(std::size_t limit) { return random_() % limit; }

  static constexpr std::array<const char*, 5> Names = {"Ada", "ada", "Bo", "Cy Ng", "Dee"};

 private:
  // An entry of the pool, damaged now and then.
  std::string piece() {
    std::string text = entry(Names[below(Names.size())], Start + 60 * static_cast<int>(below(3)),
                             static_cast<std::int32_t>(15 + below(3)));
    switch (below(8)) {
      case 0:
        return text.substr(0, below(text.size()));  // cut short
      case 1:
        return "stray line\n" + text;
      default:
        return text;
    }
  }

  std::mt19937 random_;
};

TEST_F(Folder, ReadingThroughTheScanCountsAsReadingEveryTestThroughTheFilter) {
  std::vector<history::Selection> selections(2);
  selections[1].player = "ADA";
  selections[1].foldNames = true;
  std::uint64_t copiesFound = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    RandomClass made(seed);
    const std::vector<std::string> texts = made.texts();
    std::vector<std::string> inputs;
    for (std::size_t at = 0; at < texts.size(); ++at) {
      inputs.push_back(file("class" + std::to_string(at) + ".txt", texts[at]));
    }
    if (made.below(3) == 0) {
      inputs.push_back(inputs[made.below(inputs.size())]);  // a file named twice
    }
    // Files looked over in pieces as small as a few bytes hold what they hold whole.
    const std::optional<SharedNames> whole = findSharedNames(inputs, 2);
    ASSERT_TRUE(whole);
    for (const std::uint64_t piece : {3U, 37U, 300U}) {
      const std::optional<SharedNames> pieces = findSharedNames(inputs, 3, piece);
      ASSERT_TRUE(pieces);
      for (const char* name : RandomClass::Names) {
        EXPECT_EQ(pieces->holds(name), whole->holds(name))
            << "seed " << seed << ", pieces of " << piece << ": " << name;
      }
    }
    for (int order = 0; order < 4; ++order) {
      std::ranges::shuffle(inputs, std::mt19937(seed * 4 + static_cast<unsigned>(order)));
      for (const history::Selection& selection : selections) {
        const Reading expected = everyTestThroughTheFilter(inputs, selection);
        copiesFound += std::accumulate(expected.copies.begin(), expected.copies.end(), 0ULL);
        EXPECT_EQ(readThroughTheScan(inputs, selection), expected)
            << "seed " << seed << ", order " << order << ", player "
            << selection.player.value_or("any");
      }
    }
  }
  EXPECT_GT(copiesFound, 0U);  // the classes hold copies to find
}

}  // namespace
