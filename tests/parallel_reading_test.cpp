// Reading on several threads, in chunks, against reading on one: the same
// groups, every test in the same place of the order, the same outcomes and
// the same messages, for classes with copies, damaged files, unknown and
// same-second starts, selections and renamed players.
#include "history/model/parallel_reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "history/read/roster.h"
#include "same_groups.h"
#include "scratch_folder.h"
#include "time_zone.h"
#include "whole_entry.h"

namespace {

using history::FileOutcome;
using history::Group;
using history::KeepTests;
using history::Model;
using history::ParallelReading;
using history::Selection;
using history::TestRecord;

constexpr console::CalendarTime Start = 1725264000;  // Mon Sep 02 08:00:00 2024 UTC

// A whole entry as plinkor writes it; an unknown start as "(null)".
std::string entry(const std::string& name, console::CalendarTime start, int right, int bound,
                  bool unknownStart = false) {
  return test_entries::wholeEntry({.name = name,
                                   .start = start,
                                   .right = right,
                                   .bound = bound,
                                   .seconds = 50 + right,
                                   .unknownStart = unknownStart});
}

// Names that fold together, a long one, hostile ones.
const std::vector<std::string> Names{
    "Emma",      "EMMA", " emma", "O'Brien, Pat", "Zoë",  std::string(90, 'a'),
    "Tab\tName", "Ada",  "Ben",   "Cy",           "Dora", "Alexandrina Victoria"};

struct Damage {
  bool crlf = false;
  bool broken = false;   // entries cut short, stray lines, a header glued to a cut line
  bool unknown = false;  // starts unknown, the first entries' too
  bool sameSecond = false;
};

// A file of `tests` entries from `seed`, with the damage asked for.
std::string classText(unsigned seed, std::size_t tests, const Damage& damage) {
  std::mt19937 random(seed);
  std::string text;
  console::CalendarTime start = Start;
  for (std::size_t i = 0; i < tests; ++i) {
    start += damage.sameSecond && random() % 3 != 0 ? 0 : random() % 400;
    const bool unknown = damage.unknown && (i < 3 || random() % 7 == 0);
    std::string one = entry(Names[random() % Names.size()], start, static_cast<int>(random() % 21),
                            std::array{5, 10, 20}[random() % 3], unknown);
    if (damage.broken) {
      switch (random() % 12) {
        case 0:
          one.resize(random() % one.size());  // cut short: the next header glued on
          break;
        case 1:
          one += "stray line\nTest results for\n";
          break;
        case 2:
          one += std::string(3000, 'x') + "\n";  // longer than a line may be
          break;
        case 3:
          one += "Time/performance rating: 7\n";  // a rating line where none belongs
          break;
        default:
          break;
      }
    }
    text += one;
  }
  if (damage.crlf) {
    std::string crlf;
    for (const char c : text) {
      crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return crlf;
  }
  return text;
}

// Each test's files in a folder of its own.
class Folder : public scratch::Folder {
 public:
  Folder() : scratch::Folder("parallel") {}
};

struct Reading {
  std::vector<FileOutcome> outcomes;
  std::vector<Group> groups;
  std::string messages;
};

struct Request {
  Selection selection;
  bool keep = true;
  const history::DrillAliases* renaming = nullptr;
};

Reading readWith(const std::vector<std::string>& files, const Request& request,
                 const ParallelReading& how) {
  Model model(request.keep ? KeepTests::yes : KeepTests::no, request.selection.foldNames);
  model.countWeekTo(19970);  // 2024-09-04
  testing::internal::CaptureStderr();
  Reading reading;
  reading.outcomes = history::readIntoModel(files, request.selection, request.renaming, model, how);
  reading.messages = testing::internal::GetCapturedStderr();
  reading.groups = std::move(model).groups();
  return reading;
}

using same_groups::expectSameOutcomes;

using same_groups::expectSameGroups;

// Every thread count and chunk size against one thread.
void expectAsOnOneThread(const std::vector<std::string>& files, const Request& request) {
  const Reading one = readWith(files, request, {.jobs = 1});
  ASSERT_FALSE(one.groups.empty());
  for (const unsigned jobs : {2U, 3U, 8U}) {
    for (const std::uint64_t chunkBytes :
         {std::uint64_t{1}, std::uint64_t{700}, std::uint64_t{8192}, std::uint64_t{1} << 20U}) {
      SCOPED_TRACE(testing::Message() << jobs << " threads, chunks of " << chunkBytes);
      const Reading many = readWith(files, request, {.jobs = jobs, .chunkBytes = chunkBytes});
      expectSameOutcomes(many.outcomes, one.outcomes);
      expectSameGroups(many.groups, one.groups);
      EXPECT_EQ(many.messages, one.messages);
    }
  }
}

TEST(ParallelReading, ReadsEveryKindOfFileAsOneThreadDoes) {
  const TimeZone utc("UTC0");
  struct Case {
    const char* what;
    Damage damage;
  };
  const std::vector<Case> cases{
      {"whole entries", {}},
      {"CR LF", {.crlf = true}},
      {"damaged", {.broken = true}},
      {"damaged, CR LF", {.crlf = true, .broken = true}},
      {"unknown starts", {.unknown = true}},
      {"same-second starts, damaged", {.broken = true, .sameSecond = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Folder folder;
    const std::string file = folder.write("records.txt", classText(7, 400, c.damage));
    for (const bool fold : {true, false}) {
      for (const bool keep : {true, false}) {
        SCOPED_TRACE(testing::Message() << "fold " << fold << ", keep " << keep);
        Request request;
        request.selection.foldNames = fold;
        request.keep = keep;
        expectAsOnOneThread({file}, request);
      }
    }
  }
}

// A file and a copy of its start that went on, one named twice, a damaged
// one, and names that open no file: the copies count once, noted by the
// file that holds them; the files that cannot be read are said in order.
TEST(ParallelReading, CountsCopiesAndSaysWhatCouldNotBeReadAsOneThreadDoes) {
  const TimeZone utc("UTC0");
  const Folder folder;
  const std::string first = classText(11, 500, {.unknown = true});
  const std::string a = folder.write("records-a.txt", first);
  const std::string copy =
      folder.write("records-b.txt", first.substr(0, first.size() / 3) +
                                        classText(12, 200, {.crlf = true, .sameSecond = true}));
  const std::string damaged = folder.write("records-c.txt", classText(13, 300, {.broken = true}));
  const std::vector<std::string> files{
      a, folder.path() + "/missing.txt", copy, damaged, folder.path(), a};
  Request request;
  request.selection.foldNames = true;
  const Reading one = readWith(files, request, {.jobs = 1});
  ASSERT_GT(one.outcomes[2].copies, 0U);
  ASSERT_GT(one.outcomes[5].copies, 0U);
  ASSERT_FALSE(one.outcomes[1].read);
  expectAsOnOneThread(files, request);
}

TEST(ParallelReading, SelectsAsOneThreadDoes) {
  const TimeZone utc("UTC0");
  const Folder folder;
  const std::string text = classText(17, 900, {.broken = true, .unknown = true});
  const std::vector<std::string> files{
      folder.write("records.txt", text),
      folder.write("records-copy.txt", text.substr(text.size() / 2))};
  struct Case {
    const char* what;
    Selection selection;
  };
  std::vector<Case> cases(5);
  cases[0] = {"a player, folded", Selection{}};
  cases[0].selection.player = "emma";
  cases[1] = {"a player, exact", Selection{}};
  cases[1].selection.player = "EMMA";
  cases[2] = {"one day", Selection{}};
  cases[2].selection.sinceDay = cases[2].selection.untilDay = 19969;  // 2024-09-03
  cases[3] = {"a report's day, later kept", Selection{}};
  cases[3].selection.reportDay = 19969;
  cases[4] = {"a report's day, later left out", Selection{}};
  cases[4].selection.reportDay = 19969;
  cases[4].selection.leaveOutLater = true;
  for (Case& c : cases) {
    c.selection.foldNames = c.selection.player != "EMMA";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request request;
    request.selection = c.selection;
    expectAsOnOneThread(files, request);
  }
}

// Tests under a roster's drill names are the pupil's: their shard is the
// pupil's, while the copy filter sees the names the entries hold.
TEST(ParallelReading, RenamesAsOneThreadDoes) {
  const TimeZone utc("UTC0");
  const std::optional<history::Roster> roster = history::parseRoster(
      "Name,Drill name\n"
      "Emma Stone,\"Emma; Zoë\"\n"
      "Pat O'Brien,\"O'Brien, Pat\"\n",
      "roster.csv");
  ASSERT_TRUE(roster);
  const history::DrillAliases aliases(*roster);
  const Folder folder;
  const std::string text = classText(19, 600, {.sameSecond = true});
  const std::vector<std::string> files{folder.write("records.txt", text),
                                       folder.write("records-2.txt", text.substr(text.size() / 4))};
  Request request;
  request.selection.foldNames = true;
  request.renaming = &aliases;
  const Reading one = readWith(files, request, {.jobs = 1});
  ASSERT_TRUE(std::any_of(one.groups.begin(), one.groups.end(),
                          [](const Group& g) { return g.player == "Emma Stone"; }));
  expectAsOnOneThread(files, request);
}

}  // namespace
