// Finding the records files a command line names, and counting a test that
// several files hold once.
#include "history/read/inputs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "history/read/test_copies.h"

namespace {

namespace fs = std::filesystem;
using history::TestRecord;

// A folder of its own for a test, removed afterwards.
class Scratch {
 public:
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and it
  // returns a pointer into that same buffer. Assigning to root_ copies the name before pattern
  // goes out of scope.
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "inputs-test-XXXXXX").native();
    root_ = mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(root_); }
  // The destructor deletes the folder, so a copy going out of scope would take the files from the
  // object still in use.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Makes the file `relative` (and its folders); its full path.
  [[nodiscard]] std::string file(const std::string& relative) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is handed out.
    std::ofstream(path) << "x\n";
    return path.native();
  }
  // Joins text only and touches no disk: the file need not exist, and a ".." in `relative` stays
  // in the result.
  [[nodiscard]] std::string path(const std::string& relative = "") const {
    return (root_ / relative).native();
  }

 private:
  fs::path root_;
};

TEST(RecordsFileName, IsRecordsThenAnythingThenTxtInAnyCase) {
  struct Case {
    const char* name;
    bool matches;
  };
  for (const Case& test : std::vector<Case>{{"records.txt", true},
                                            {"records.sync-conflict-20261215-093000-AB.txt", true},
                                            {"records (1).txt", true},
                                            {"Records.TXT", true},
                                            {"records.txt.bak", false},
                                            {"old-records.txt", false},
                                            {"records.csv", false},
                                            {"records", false},
                                            {".txt", false},
                                            {"recordstxt", false}}) {
    EXPECT_EQ(history::isRecordsFileName(test.name), test.matches) << test.name;
  }
}

TEST(ExpandInputs, AFolderIsItsRecordsFilesAtAnyDepthFolderByFolder) {
  const Scratch scratch;
  // Files are made out of the expected order, so creation order can't produce the right answer.
  // The expected list puts a folder's own files before its subfolders, and records.txt before its
  // sync-conflict sibling, although plain byte order would put "records.s" ahead of "records.t".
  const std::string b = scratch.file("room/b/records.txt");
  const std::string a = scratch.file("room/a/records.txt");
  const std::string top = scratch.file("room/records.sync-conflict-1.txt");
  const std::string own = scratch.file("room/records.txt");
  const std::string deep = scratch.file("room/a/x/y/records.txt");
  static_cast<void>(scratch.file("room/notes.txt"));
  // This name has the form of a records file, so its absence from the result must come from the
  // folder it lies in.
  static_cast<void>(scratch.file("room/.stversions/records~1.txt"));
  // The link leads back to room/a, whose two records files must still be listed once, under their
  // real paths.
  fs::create_directory_symlink(scratch.path("room/a"), scratch.path("room/z-link"));

  const history::Inputs inputs = history::expandInputs({scratch.path("room")});
  EXPECT_EQ(inputs.files, (std::vector<std::string>{own, top, a, deep, b}));
  EXPECT_TRUE(inputs.problems.empty());
}

// A chain of `depth` folders "ab" in `root`, with a records.txt at every
// `every`-th depth and beside each such folder a folder "ab-x" holding one
// (which comes before the deeper ones: '-' sorts before '/'). Made relative
// to each parent, as the deepest paths are longer than the system takes
// whole. The records files in the order of reading.
std::vector<std::string> deepChain(const std::string& root, int depth, int every) {
  std::vector<std::string> inOrder;
  std::string path = root;
  int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; level <= depth && folder >= 0; ++level) {
    const bool holds = level % every == 0;
    if (holds) {
      EXPECT_EQ(mkdirat(folder, "ab-x", 0755), 0);
      close(openat(folder, "ab-x/records.txt", O_WRONLY | O_CREAT, 0644));
      inOrder.push_back(path + "/ab-x/records.txt");
    }
    EXPECT_EQ(mkdirat(folder, "ab", 0755), 0);
    const int next = openat(folder, "ab", O_RDONLY | O_DIRECTORY);
    close(folder);
    folder = next;
    path += "/ab";
    if (holds) {
      close(openat(folder, "records.txt", O_WRONLY | O_CREAT, 0644));
      // Each folder's own records.txt before the side folder of the next.
      inOrder.insert(inOrder.end() - 1, path + "/records.txt");
    }
  }
  close(folder);
  return inOrder;
}

TEST(ExpandInputs, AFolderThousandsDeepIsWalkedWholeInOrder) {
  const Scratch scratch;
  fs::create_directory(scratch.path("deep"));
  const std::vector<std::string> inOrder = deepChain(scratch.path("deep"), 2000, 250);
  const history::Inputs inputs = history::expandInputs({scratch.path("deep")});
  EXPECT_EQ(inputs.problems, std::vector<std::string>{});
  EXPECT_EQ(inputs.files.size(), inOrder.size());
  EXPECT_TRUE(inputs.files == inOrder);  // the paths run to pages: not printed
}

// The folder's times back as they were, as a change within one tick of the
// file system's clock leaves them: only its change time tells.
void keepTimes(const std::string& folder, const std::function<void()>& change) {
  struct stat before {};
  ASSERT_EQ(stat(folder.c_str(), &before), 0);
  change();
  const std::array<timespec, 2> times{before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times.data(), 0), 0);
}

// Every folder in `root` as if last changed a minute ago: kept listings of
// them are used again.
void age(const std::string& root) {
  timespec now{};
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
  const std::array<timespec, 2> times{now, timespec{now.tv_sec - 60, now.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, root.c_str(), times.data(), 0), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink()) {
      ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times.data(), 0), 0);
    }
  }
}

TEST(ExpandInputs, KeptListingsGiveWhatAWalkAfreshGives) {
  const Scratch scratch;
  static_cast<void>(scratch.file("room/a/records.txt"));
  static_cast<void>(scratch.file("room/b/c/records.txt"));
  const std::vector<std::string> room{scratch.path("room")};
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"a copy beside a file, its folder's times kept",
       [&] {
         keepTimes(scratch.path("room/a"),
                   [&] { static_cast<void>(scratch.file("room/a/records-1.txt")); });
       }},
      {"a folder among folders", [&] { static_cast<void>(scratch.file("room/b/d/records.txt")); }},
      {"a file removed", [&] { fs::remove(scratch.path("room/b/c/records.txt")); }},
      {"a folder removed", [&] { fs::remove_all(scratch.path("room/b")); }},
      {"a folder made anew",
       [&] {
         fs::remove_all(scratch.path("room/a"));
         static_cast<void>(scratch.file("room/a/records (2).txt"));
       }},
      {"a link to a records file", [&] {
         fs::create_symlink(scratch.path("room/a/records (2).txt"),
                            scratch.path("room/records.txt"));
       }}};
  history::KeptListings kept;
  for (const auto& [change, make] : changes) {
    age(scratch.path("room"));
    for (int settle = 0; settle < 2; ++settle) {
      EXPECT_EQ(history::expandInputs(room, &kept).files, history::expandInputs(room).files);
    }
    make();
    EXPECT_EQ(history::expandInputs(room, &kept).files, history::expandInputs(room).files)
        << change;
  }
}

TEST(ExpandInputs, FilesStayAsNamedAndEachIsReadOnce) {
  const Scratch scratch;
  const std::string inside = scratch.file("room/records.txt");
  const std::string other = scratch.file("other.txt");
  fs::create_symlink(other, scratch.path("link.txt"));
  // Seven arguments leave four entries, in order of first mention. The folder yields `inside`, so
  // naming that file again, directly or through "..", adds nothing, and link.txt resolves to
  // other.txt. A file named directly needs no records name, and "-" and a missing path are kept as
  // given.
  const history::Inputs inputs =
      history::expandInputs({other, "-", scratch.path("missing.txt"), scratch.path("room"), inside,
                             scratch.path("link.txt"), scratch.path("room/../room/records.txt")});
  EXPECT_EQ(inputs.files,
            (std::vector<std::string>{other, "-", scratch.path("missing.txt"), inside}));
}

TEST(ExpandInputs, AFolderWithoutRecordsIsNamed) {
  const Scratch scratch;
  static_cast<void>(scratch.file("room/notes.txt"));
  const history::Inputs inputs = history::expandInputs({scratch.path("room")});
  EXPECT_TRUE(inputs.files.empty());
  EXPECT_TRUE(inputs.problems.empty());
  // A folder with nothing to read is reported apart from problems, spelled as it was passed in.
  EXPECT_EQ(inputs.emptyFolders, std::vector<std::string>{scratch.path("room")});
}

// Built whole: g++ 12 at -O3 takes a literal assigned to a string for an
// overlapping copy (-Wrestrict).
TestRecord aTest() {
  // The facts agree with each other: 9:30:00 to 9:31:35 is 95 seconds, and 17 right of 20 is 85
  // percent.
  return {.player = "Ada",
          .start = {true, 2026, 12, 15, 9, 30, 0},
          .end = {true, 2026, 12, 15, 9, 31, 35},
          .elapsedSeconds = 95,
          .problems = 20,
          .bound = 12,
          .right = 17,
          .percent = 85,
          .grade = "B",
          .score = 152};
}

// How many of `files` (each a list of tests) the filter lets through.
std::size_t kept(history::CopyFilter& filter, const std::vector<std::vector<TestRecord>>& files) {
  std::size_t count = 0;
  std::uint32_t file = 0;
  for (const auto& tests : files) {
    ++file;
    for (const TestRecord& test : tests) {
      // The filter keeps state between calls, so each test is offered exactly once, file after
      // file. Numbers start at 1, and a changed number is what tells the filter that another file
      // has begun.
      count += filter.isNew(test, file) ? 1 : 0;
    }
  }
  return count;
}

// The expected count is the largest number in one file, not the sum. With one test in the first
// file and three in the second, the first file gives 1, the second adds 2, and 1 of the 4 is a
// copy.
TEST(CopyFilter, ATestInSeveralFilesCountsAsOftenAsTheFileHoldingItMost) {
  const TestRecord test = aTest();
  struct Case {
    std::vector<std::vector<TestRecord>> files;
    std::size_t kept;
  };
  const std::vector<Case> cases{
      {{{test}, {test}}, 1},                     // a copy
      {{{test}, {test}, {test}}, 1},             // two copies
      {{{test, test}}, 2},                       // two alike in one file: two tests
      {{{test, test}, {test, test}}, 2},         // ... and its copy
      {{{test}, {test, test, test}}, 3},         // a copy that grew
      {{{test, test, test}, {test}, {test}}, 3}  // copies that did not
  };
  for (const Case& c : cases) {
    // All cases use the same record, so a filter carried over would take later cases for copies of
    // earlier ones.
    history::CopyFilter filter;
    std::size_t all = 0;
    for (const auto& file : c.files) {
      all += file.size();
    }
    EXPECT_EQ(kept(filter, c.files), c.kept);
    // Every test is either kept or a copy, so this must be read after kept() has run: for files of
    // 3, 1 and 1, 5 - 3 = 2.
    EXPECT_EQ(filter.copies(), all - c.kept);
  }
}

// Enough tests that the filter's table grows many times over while a file
// is read: every count is still found after it moved.
TEST(CopyFilter, CountsHoldAsTheTableGrows) {
  std::vector<TestRecord> file;
  for (int i = 0; i < 5000; ++i) {
    TestRecord test = aTest();
    test.player = "Pupil " + std::to_string(i % 700);
    test.score = i;
    file.push_back(test);
  }
  std::vector<TestRecord> grown = file;  // a copy that went on
  grown.push_back(file.front());
  std::vector<TestRecord> twice = file;  // a file holding its tests twice
  twice.insert(twice.end(), file.begin(), file.end());
  history::CopyFilter filter;
  EXPECT_EQ(kept(filter, {file, grown, twice}), 2 * file.size());
  EXPECT_EQ(filter.copies(), file.size() + grown.size() + twice.size() - 2 * file.size());
}

TEST(CopyFilter, TestsThatDifferInAnyFactAreApart) {
  // Each change touches one field, even where the record then contradicts itself, as with 96
  // seconds between times 95 apart. "Ada " and "ada" show that names are compared without trimming
  // or folding case.
  const std::vector<std::function<void(TestRecord&)>> changes{
      [](TestRecord& t) { t.player = std::string("Ada "); },
      [](TestRecord& t) { t.player = std::string("ada"); },
      [](TestRecord& t) { t.bound = 13; },
      [](TestRecord& t) { t.start.second = 1; },
      [](TestRecord& t) { t.start.known = false; },
      [](TestRecord& t) { t.end.minute = 32; },
      [](TestRecord& t) { t.elapsedSeconds = 96; },
      [](TestRecord& t) { t.problems = 19; },
      [](TestRecord& t) { t.right = 16; },
      [](TestRecord& t) { t.percent = 80; },
      [](TestRecord& t) { t.grade = std::string("B+"); },
      [](TestRecord& t) { t.score = 151; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    TestRecord other = aTest();
    changes[i](other);
    history::CopyFilter filter;
    // The two records must sit in separate files. Within one file even identical tests both count,
    // so the result would be 2 whether or not the filter noticed the change.
    EXPECT_EQ(kept(filter, {{aTest()}, {other}}), 2U) << "change " << i;
  }
}

}  // namespace
