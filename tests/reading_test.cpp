#include "history/read/reading.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/read/line_source.h"
#include "history/read/records_reader.h"
#include "history/read/test_copies.h"
#include "time_zone.h"
#include "whole_entry.h"

namespace {

using history::ReadResult;
using history::ReadStatus;
using history::RecordsFile;

// Tue Mar 02 14:06:20 2004 UTC.
constexpr console::CalendarTime Start = 1078236380;

// A whole entry as plinkor writes it: 17 right in 95 seconds.
std::string entry(const char* name, console::CalendarTime start = Start) {
  const TimeZone utc("UTC0");
  return test_entries::wholeEntry({.name = name, .start = start});
}

std::filesystem::path newFolder() {
  std::string folder = (std::filesystem::temp_directory_path() / "reading-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    throw std::filesystem::filesystem_error("mkdtemp",
                                            std::error_code(errno, std::generic_category()));
  }
  return folder;
}

// A records file in a folder of its own, and what reading it gave.
class FollowedFile : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const std::string& text, std::ios::openmode mode = std::ios::trunc) const {
    std::ofstream(path_, std::ios::binary | mode) << text;
  }
  void append(const std::string& text) const { write(text, std::ios::app); }

  // Reads on, keeping the players of the tests handed over.
  ReadResult readOn(bool finishing = false) {
    return file_.read(
        shared_,
        [this](const history::TestRecord& test, history::TestOrder) {
          players_.push_back(test.player);
          return true;
        },
        finishing);
  }

  std::filesystem::path folder_ = newFolder();
  std::filesystem::path path_ = folder_ / "records.txt";
  history::ReadingState shared_{history::Selection{}};
  RecordsFile file_{path_.string()};
  std::vector<std::string> players_;
};

TEST_F(FollowedFile, AnEntryWrittenInTwoHalvesIsOneTestWithoutDamage) {
  const std::string ada = entry("Ada");
  const std::size_t half = ada.find("Elapsed") + 5;  // within a line
  write(ada.substr(0, half));
  ReadResult result = readOn();
  EXPECT_EQ(result.status, ReadStatus::read);
  EXPECT_EQ(result.tests, 0U);
  EXPECT_EQ(result.skippedLines, 0U);
  append(ada.substr(half));
  result = readOn();
  EXPECT_EQ(result.tests, 1U);
  EXPECT_EQ(result.skippedLines, 0U);
  EXPECT_FALSE(result.restarted);
  EXPECT_EQ(players_, std::vector<std::string>{"Ada"});
}

TEST_F(FollowedFile, AnUnfinishedEntryIsDamageOnlyWhenReadingFinishes) {
  const std::string ben = entry("Ben");
  // Three whole lines and half of a fourth, which has no line end yet.
  const std::size_t cut = ben.find("Starting") + 3;
  write(entry("Ada") + ben.substr(0, cut));
  EXPECT_EQ(readOn().skippedLines, 0U);
  EXPECT_EQ(readOn().skippedLines, 0U);  // nothing new: still waiting
  const ReadResult last = readOn(true);
  EXPECT_EQ(last.tests, 0U);
  EXPECT_EQ(last.skippedLines, 4U);
  EXPECT_EQ(players_, std::vector<std::string>{"Ada"});
}

TEST_F(FollowedFile, AppendedBytesAreReadWithoutReadingTheStartAgain) {
  write(entry("Ada") + entry("Ben"));
  EXPECT_EQ(readOn().tests, 2U);
  EXPECT_EQ(file_.bytesRead(), std::filesystem::file_size(path_));
  append(entry("Cy"));
  const ReadResult more = readOn();
  EXPECT_FALSE(more.restarted);
  EXPECT_EQ(more.tests, 1U);
  EXPECT_EQ(file_.bytesRead(), std::filesystem::file_size(path_));
  EXPECT_EQ(players_, (std::vector<std::string>{"Ada", "Ben", "Cy"}));
}

TEST_F(FollowedFile, AFileThatShrankWasReplacedOrRewrittenIsReadFromItsStart) {
  struct Case {
    const char* what;
    void (*change)(const std::filesystem::path& path);
    const char* firstPlayer;  // once read again
  };
  static const std::string ada = entry("Ada");
  static const std::string same = entry("Bob");  // as long as Ada's entry
  const Case cases[] = {
      {"shrank, its start as it was",
       [](const auto& path) { std::filesystem::resize_file(path, 2 * ada.size()); }, "Ada"},
      {"replaced",
       [](const auto& path) {
         const auto other = path.parent_path() / "new.txt";
         std::ofstream(other, std::ios::binary) << same + ada + ada + ada;
         std::filesystem::rename(other, path);
       },
       "Bob"},
      {"rewritten at the same size",
       [](const auto& path) { std::ofstream(path, std::ios::binary) << same + ada + ada + ada; },
       "Bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsFile file(path_.string());
    write(ada + ada + ada + ada);  // more than the first bytes that are kept
    const auto ignore = [](const history::TestRecord&, history::TestOrder) { return true; };
    ASSERT_EQ(file.read(shared_, ignore, false).tests, 4U);
    c.change(path_);
    players_.clear();
    const ReadResult again = file.read(
        shared_,
        [this](const history::TestRecord& test, history::TestOrder) {
          players_.push_back(test.player);
          return true;
        },
        false);
    EXPECT_TRUE(again.restarted);
    EXPECT_EQ(again.status, ReadStatus::read);
    ASSERT_FALSE(players_.empty());
    EXPECT_EQ(players_.front(), c.firstPlayer);
    EXPECT_EQ(file.bytesRead(), std::filesystem::file_size(path_));
  }
}

// What a copy tool or an in-place sync does: the file written over from its
// start, its first bytes as they were, longer than before.
TEST_F(FollowedFile, AFileRewrittenLongerWithItsFirstBytesAsTheyWereIsReadAnew) {
  const std::string ada = entry("Ada");
  const std::string ben = entry("Ben", Start + 60);
  const std::string cy = entry("Cy", Start + 120);
  const std::string dan = entry("Dan", Start + 180);
  struct Case {
    const char* what;
    std::string rewritten;
    std::vector<std::string> players;
  };
  const Case cases[] = {
      {"an entry inserted before the old end",
       ada + ada + dan + ben + cy,
       {"Ada", "Ada", "Dan", "Ben", "Cy"}},
      {"the last entry replaced", ada + ada + dan + cy, {"Ada", "Ada", "Dan", "Cy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsFile file(path_.string(), true);
    write(ada + ada + ben);
    ASSERT_GT(2 * ada.size(), 512U);  // the first bytes kept before reach no further
    players_.clear();
    const auto keep = [this](const history::TestRecord& test, history::TestOrder) {
      players_.push_back(test.player);
      return true;
    };
    ASSERT_EQ(file.read(shared_, keep, false).tests, 3U);
    std::ofstream(path_, std::ios::binary | std::ios::in | std::ios::out) << c.rewritten;
    players_.clear();
    const ReadResult again = file.read(shared_, keep, false);
    EXPECT_TRUE(again.restarted);
    EXPECT_EQ(players_, c.players);
  }
}

// Read a few bytes at a time, a file gives what it gives read at once: an
// entry, a line and a line too long to keep go on from one call to the next.
TEST_F(FollowedFile, AFileReadInSlicesGivesWhatItGivesReadAtOnce) {
  const std::string tooLong(3 * history::LineSource::LongestLine, 'x');
  const std::string text = entry("Ada") + tooLong + "\n" + entry("Ben") + "stray\r\n" + entry("Cy");
  write(text);
  for (const std::uint64_t slice : {1U, 7U, 100U, 1025U, 4096U}) {
    SCOPED_TRACE(slice);
    RecordsFile file(path_.string(), true);
    players_.clear();
    std::uint64_t skipped = 0;
    for (ReadResult result; result.more || file.bytesRead() < text.size();) {
      result = file.read(
          shared_,
          [this](const history::TestRecord& test, history::TestOrder) {
            players_.push_back(test.player);
            return true;
          },
          false, slice);
      ASSERT_LE(result.bytes, slice);
      skipped += result.skippedLines;
    }
    EXPECT_EQ(players_, (std::vector<std::string>{"Ada", "Ben", "Cy"}));
    EXPECT_EQ(skipped, 2U);
  }
}

TEST_F(FollowedFile, AFollowedFileThatIsNoRegularFileIsNeitherOpenedNorRead) {
  const std::filesystem::path fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it would wait
  const std::filesystem::path zero = folder_ / "zero";
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const auto& path : {fifo, zero}) {
    SCOPED_TRACE(path.filename());
    RecordsFile file(path.string(), true);
    const ReadResult result = file.read(
        shared_, [](const auto&, auto) { return true; }, false);
    EXPECT_EQ(result.status, ReadStatus::notRegular);
    EXPECT_EQ(result.bytes, 0U);
  }
}

// Files followed in turns: each file's count of a test goes on where it was.
TEST(CopyFilter, EqualTestsOfOneFileCountApartWhateverIsReadBetweenThem) {
  history::TestRecord ada;
  ada.player = "Ada";
  struct Case {
    const char* what;
    std::vector<std::uint32_t> files;  // the file that gives the test, one after another
    std::size_t kept;
  };
  const Case cases[] = {
      {"a copy read between the two", {1, 2, 1}, 2},
      {"twice in each, in turns", {1, 2, 1, 2}, 2},
      {"twice in one, three times in the other", {1, 2, 2, 1, 2}, 3},
      {"three files in turns", {1, 2, 3, 1, 3, 2}, 2},
  };
  for (const Case& c : cases) {
    history::CopyFilter filter(true);
    std::size_t kept = 0;
    for (const std::uint32_t file : c.files) {
      kept += filter.isNew(ada, file) ? 1 : 0;
    }
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST_F(FollowedFile, SaysWhyAFileCannotBeOpenedAndOpensItOnceItIsThere) {
  ReadResult result = readOn();
  EXPECT_EQ(result.status, ReadStatus::cannotOpen);
  EXPECT_EQ(result.error, ENOENT);
  write(entry("Ada"));
  result = readOn();
  EXPECT_EQ(result.status, ReadStatus::read);
  EXPECT_EQ(result.tests, 1U);

  RecordsFile folder(folder_.string());
  result = folder.read(
      shared_, [](const auto&, auto) { return true; }, true);
  EXPECT_EQ(result.status, ReadStatus::cannotOpen);
  EXPECT_EQ(result.error, EISDIR);
}

// Reads `text` once to its end through RecordsReader.
std::pair<std::size_t, std::uint64_t> testsAndSkipped(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  lseek(fileno(file), 0, SEEK_SET);
  history::RecordsReader reader(fileno(file));
  history::TestRecord test;
  std::size_t tests = 0;
  while (reader.next(test)) {
    ++tests;
  }
  std::fclose(file);
  return {tests, reader.skippedLines()};
}

TEST(RecordsReader, SkipsElapsedTimesThatNoClockGives) {
  // With its score as the time gives it (0 from 1445 s on), so that only the
  // time can be wrong.
  struct Case {
    const char* elapsed;
    bool taken;
  };
  const Case cases[] = {{"9.22337e+18", true}, {"-9.22337e+18", true}, {"1e+300", false},
                        {"-1e+300", false},    {"1.84467e+19", false}, {"inf", false},
                        {"nan", false}};
  for (const auto& [elapsed, taken] : cases) {
    std::string text = entry("E");
    text.replace(text.find("95 seconds"), 2, elapsed);
    text.replace(text.find("rating: 15"), 10, "rating: 0");
    if (std::string_view(elapsed).starts_with('-')) {
      text.replace(text.find("rating: 0"), 9, "rating: 1445");
    }
    const auto [tests, skipped] = testsAndSkipped(text);
    EXPECT_EQ(tests, taken ? 1U : 0U) << elapsed;
    EXPECT_EQ(skipped, taken ? 0U : 9U) << elapsed;
  }
}

// Names of 16 bytes that libstdc++'s std::hash (_Hash_bytes, a MurmurHash2
// of 8-byte words) gives one value: each name's second word is the one that
// brings the hash's state from where its first word left it to zero, all of
// whose steps can be undone. Lower case letters first, and no blank at the
// ends, so that folding leaves them as they are.
std::vector<std::string> collidingUnderStdHash(std::size_t count) {
  constexpr std::uint64_t mul = 0xc6a4a7935bd1e995U;
  std::uint64_t inverse = mul;  // Newton's steps for the inverse mod 2^64
  for (int i = 0; i < 6; ++i) {
    inverse *= 2U - mul * inverse;
  }
  const auto shiftMix = [](std::uint64_t v) { return v ^ (v >> 47U); };  // its own inverse
  std::vector<std::string> names;
  for (std::uint64_t number = 0; names.size() < count; ++number) {
    std::string name(16, '\0');
    for (std::size_t i = 0; i < 8; ++i) {
      name[i] = static_cast<char>('a' + (number >> (3 * i) & 7U));
    }
    std::uint64_t first = 0;
    std::memcpy(&first, name.data(), 8);
    const std::uint64_t state = (0xc70f6907U ^ (16 * mul) ^ (shiftMix(first * mul) * mul)) * mul;
    const std::uint64_t second = shiftMix(state * inverse) * inverse;  // its word: the state
    std::memcpy(name.data() + 8, &second, 8);
    if (history::nameKey(name, true) == name && name.find('\n') == std::string::npos) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

TEST(KeyedNameHash, SpreadsNamesThatCollideUnderStdHash) {
  const std::vector<std::string> names = collidingUnderStdHash(2000);
  const std::size_t one = std::hash<std::string>{}(names.front());
  for (const std::string& name : names) {
    if (std::hash<std::string>{}(name) != one) {
      GTEST_SKIP() << "this std::hash is not libstdc++'s";
    }
  }
  history::NameSet set(names.begin(), names.end());
  std::size_t fullest = 0;
  for (std::size_t bucket = 0; bucket < set.bucket_count(); ++bucket) {
    fullest = std::max(fullest, set.bucket_size(bucket));
  }
  EXPECT_EQ(set.size(), names.size());
  EXPECT_LT(fullest, 10U);  // all 2000 in one under std::hash
}

}  // namespace
