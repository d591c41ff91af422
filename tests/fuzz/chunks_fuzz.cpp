// Records files made of whole entries, their lines one by one, stray bytes,
// CRs, long lines and rating lines where none belongs, read on one thread
// and on three in small chunks: every group, every test's place in the
// order, and every count of every file must be the same.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../whole_entry.h"
#include "fuzz_files.h"
#include "history/model/parallel_reading.h"

namespace {

using fuzz_files::Bytes;

std::string entry(std::uint8_t pick, std::uint8_t time) {
  static const char* const names[] = {"Ada", "ADA ", "Bo", "Cy", "Alexandrina Victoria"};
  // Same seconds, out of order, and unknown.
  return test_entries::wholeEntry({.name = names[pick % 5],
                                   .start = test_entries::DefaultStart + 30 * (time % 16),
                                   .right = pick % 21,
                                   .bound = 10 + pick % 3,
                                   .unknownStart = time >= 224});
}

// The lines of an entry, with their line ends.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::string piece(Bytes& bytes) {
  const std::uint8_t kind = bytes.next();
  const std::uint8_t pick = bytes.next();
  switch (kind % 10) {
    case 0:
    case 1:
    case 2:
      return entry(pick, bytes.next());
    case 3: {  // a line of an entry alone
      const std::vector<std::string> lines = linesOf(entry(pick, bytes.next()));
      return lines[bytes.next() % lines.size()];
    }
    case 4: {  // an entry cut short
      const std::string whole = entry(pick, bytes.next());
      return whole.substr(0, bytes.next() * whole.size() / 256);
    }
    case 5:
      return std::string(1, static_cast<char>(pick));
    case 6:
      return pick % 2 == 0 ? "\r" : "\r\n";
    case 7:
      return std::string(1000 + pick, 'x');
    case 8:
      return "Time/performance rating: " + std::to_string(pick) + (kind % 3 == 0 ? "\r\n" : "\n");
    default: {  // an entry in CR LF
      std::string crlf;
      for (const char c : entry(pick, bytes.next())) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
      }
      return crlf;
    }
  }
}

auto timeFields(const history::Timestamp& t) {
  return std::tuple(t.known, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Everything a reading gave, as one value to compare.
auto facts(const std::vector<history::FileOutcome>& outcomes, std::vector<history::Group> groups) {
  std::vector<std::tuple<bool, std::uint64_t, std::uint64_t, std::uint64_t,
                         std::vector<std::pair<std::string, std::uint64_t>>>>
      files;
  for (const history::FileOutcome& file : outcomes) {
    files.emplace_back(file.read, file.skippedLines, file.copies, file.later, file.copiesAlsoIn);
  }
  std::vector<
      std::tuple<std::string, std::int32_t, std::uint64_t, std::vector<std::int32_t>,
                 std::vector<std::int32_t>, std::int64_t, std::vector<history::SpellingUse>>>
      kept;
  std::vector<
      std::tuple<std::string, std::int64_t, std::uint64_t, std::int32_t, decltype(timeFields({}))>>
      tests;
  for (const history::Group& group : groups) {
    kept.emplace_back(group.player, group.bound, group.tests, group.recentPercents,
                      group.firstPercents, group.latestWhen, group.spellings);
    for (const history::OrderedTest& test : group.all) {
      tests.emplace_back(test.test.player, test.order.when, test.order.sequence, test.test.right,
                         timeFields(test.test.start));
    }
  }
  return std::tuple(files, kept, tests);
}

auto readAll(const std::vector<std::string>& files, const history::ParallelReading& how) {
  history::Model model(history::KeepTests::yes, true);
  history::Selection selection;
  selection.foldNames = true;
  const auto outcomes = history::readIntoModel(files, selection, nullptr, model, how);
  return facts(outcomes, std::move(model).groups());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setenv("TZ", "UTC0", 1);
  static const std::filesystem::path folder = fuzz_files::scratchFolder("chunks-fuzz");
  Bytes bytes(data, size);
  const std::uint64_t chunkBytes = 1 + bytes.next() * 4U;
  const std::uint8_t copied = bytes.next();
  std::string text;
  while (!bytes.done()) {
    text += piece(bytes);
  }
  // The second file a copy of the first's start that went on by itself.
  const std::vector<std::string> files{(folder / "records-a.txt").string(),
                                       (folder / "records-b.txt").string()};
  std::ofstream(files[0], std::ios::binary | std::ios::trunc) << text;
  std::ofstream(files[1], std::ios::binary | std::ios::trunc)
      << text.substr(0, copied * text.size() / 256) << entry(copied, copied);
  if (readAll(files, {.jobs = 1}) != readAll(files, {.jobs = 3, .chunkBytes = chunkBytes})) {
    std::abort();
  }
  return 0;
}
