// Bytes as a report's state, for a reading of a small records file that
// goes on from it: nothing may crash it. The first byte tells how the rest
// is taken:
// - even: as the state itself. Unless the state is ignored, the reading
//   is exactly one from the start (random bytes never pass its sum: they
//   try what comes before it).
// - odd: as changes to a true state of the file (a byte at a place changed,
//   then the state cut short), sealed with the sum again, so that damage
//   past the sum is tried. Unchanged, the state goes on as a reading from
//   the start; changed, whatever it is taken as, the state the reading
//   then keeps gives that reading again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../whole_entry.h"
#include "fuzz_files.h"
#include "history/base/byte_record.h"
#include "history/base/group_index.h"
#include "history/model/state_file.h"

namespace {

using fuzz_files::Bytes;

constexpr std::size_t SumBytes = sizeof(std::uint64_t);
constexpr std::int64_t WeekTo = 12480;  // 2004-03-03

const history::StateLabel Label{"fuzz", "fold"};

// Players of short and long keys, spelt several ways; the first start
// unknown; an entry half written at the end.
std::string recordsText() {
  static const char* const names[] = {"Ada", "ADA ", "Bo", "Alexandrina Victoria",
                                      "alexandrina VICTORIA"};
  std::string text;
  for (int i = 0; i < 24; ++i) {
    text += test_entries::wholeEntry({.name = names[i % 5],
                                      .start = test_entries::DefaultStart + 3600 * (i * 7 % 30),
                                      .right = i % 21,
                                      .bound = 10 + i % 3,
                                      .unknownStart = i == 0 || i % 11 == 4});
  }
  const std::string half = test_entries::wholeEntry({.name = "Cy"});
  return text + half.substr(0, half.size() / 2);
}

std::string sealed(std::string body) {
  history::ByteWriter(body).put(history::stateSum(body));
  return body;
}

auto timeFields(const history::Timestamp& t) {
  return std::tuple(t.known, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Everything a reading gave, as one value to compare.
auto factsOf(const std::vector<history::FileOutcome>& outcomes, history::Model&& model) {
  std::vector<std::tuple<std::string, bool, std::uint64_t, std::uint64_t, std::uint64_t,
                         std::uint64_t, std::vector<std::pair<std::string, std::uint64_t>>>>
      files;
  for (const history::FileOutcome& f : outcomes) {
    files.emplace_back(f.name, f.read, f.skippedLines, f.outsideWindow, f.copies, f.later,
                       f.copiesAlsoIn);
  }
  std::vector<
      std::tuple<std::string, std::string, std::int32_t, std::uint64_t, decltype(timeFields({})),
                 decltype(timeFields({})), std::int32_t, double, std::int32_t, std::int32_t,
                 std::vector<std::int32_t>, std::vector<std::int32_t>, std::int64_t,
                 std::vector<history::SpellingUse>, std::uint8_t, std::uint64_t>>
      groups;
  for (const history::Group& g : std::move(model).groups()) {
    groups.emplace_back(g.key, g.player, g.bound, g.tests, timeFields(g.first), timeFields(g.last),
                        g.bestPercent, g.percentTotal, g.bestScore, g.lastScore, g.recentPercents,
                        g.firstPercents, g.latestWhen, g.spellings, g.week.days,
                        g.week.milliseconds);
  }
  return std::tuple(files, groups);
}

history::Model emptyModel() {
  history::Model model(history::KeepTests::no, true);
  model.countWeekTo(WeekTo);
  return model;
}

history::Selection selection() {
  history::Selection selection;
  selection.foldNames = true;
  selection.reportDay = WeekTo - 1;
  return selection;
}

struct Run {
  history::StateReading going;
  decltype(factsOf({}, emptyModel())) facts;
};

Run goOn(const std::vector<std::string>& files, std::string_view saved) {
  history::Model model = emptyModel();
  Run run;
  run.going = history::readGoingOn(files, selection(), nullptr, model, {.jobs = 1}, Label,
                                   saved.empty() ? std::nullopt : std::optional(saved));
  if (run.going.unchanged) {
    run.going.next = saved;  // the state to go on from is the one given
  }
  run.facts = factsOf(run.going.files, std::move(model));
  return run;
}

// The true state's bytes with the changes the input asks for, sealed.
std::string changed(const std::string& state, Bytes& bytes) {
  std::string body = state.substr(0, state.size() - SumBytes);
  while (!bytes.done()) {
    const std::size_t at = bytes.next() | static_cast<std::size_t>(bytes.next()) << 8U;
    const std::uint8_t change = bytes.next();
    if (change == 0) {  // a cut instead
      body.resize(body.size() * (at & 0xFFU) / 256);
    } else if (!body.empty()) {
      body[at % body.size()] = static_cast<char>(body[at % body.size()] ^ change);
    }
  }
  return sealed(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setenv("TZ", "UTC0", 1);
  static const std::vector<std::string> files = [] {
    const std::filesystem::path folder = fuzz_files::scratchFolder("state-fuzz");
    const std::string file = (folder / "records.txt").string();
    std::ofstream(file, std::ios::binary) << recordsText();
    return std::vector{file};
  }();
  static const Run fresh = goOn(files, {});
  static const std::string& state = fresh.going.next;
  if (state.empty() || sealed(state.substr(0, state.size() - SumBytes)) != state) {
    std::abort();  // no state kept, or not sealed as this target seals one
  }
  Bytes bytes(data, size);
  if (bytes.next() % 2 == 0) {
    const std::string_view saved(reinterpret_cast<const char*>(data), size);
    const Run run = goOn(files, saved.substr(std::min<std::size_t>(size, 1)));
    if (run.going.ignored.empty() && run.facts != fresh.facts) {
      std::abort();
    }
    return 0;
  }
  const bool unchanged = bytes.done();
  const Run run = goOn(files, changed(state, bytes));
  if (unchanged && (!run.going.ignored.empty() || run.facts != fresh.facts)) {
    std::abort();
  }
  if (!run.going.next.empty() && goOn(files, run.going.next).facts != run.facts) {
    std::abort();
  }
  return 0;
}
