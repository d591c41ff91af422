// A few records files of one class made from the fuzzer's bytes: entries of
// a small pool of names (some alike but for case), raw bytes between them,
// a conflict copy of an earlier file that went on, CR LF line ends, a file
// named twice. Read in every order of the inputs, the tests handed over and
// each file's copies and holders must be what they are when every test goes
// through the copy filter, not only those of names that two files hold.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "../whole_entry.h"
#include "fuzz_files.h"
#include "history/read/reading.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

using fuzz_files::Bytes;

std::string entry(std::uint8_t pick, const char* name = nullptr) {
  static const char* const names[] = {"Ada", "ada", "Bo", "Cy"};
  return test_entries::wholeEntry(
      {.name = name != nullptr ? name : names[pick % 4],
       .start = test_entries::DefaultStart + 60 * (pick / 4 % 4)});  // a few alike: copies
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return out;
}

// Each file's text, from the bytes.
std::vector<std::string> textsOf(Bytes& bytes) {
  std::vector<std::string> texts(2 + bytes.next() % 3);
  for (std::size_t at = 0; at < texts.size(); ++at) {
    const std::uint8_t how = bytes.next();
    if (at > 0 && how % 3 == 0) {  // a copy of an earlier file, which went on
      const std::string& earlier = texts[how / 3 % at];
      texts[at] = earlier.substr(0, earlier.size() * bytes.next() / 255);
    }
    for (std::uint8_t pieces = bytes.next() % 8; pieces > 0 && !bytes.done(); --pieces) {
      const std::uint8_t pick = bytes.next();
      if (pick < 200) {
        texts[at] += entry(pick);
      } else {
        for (std::uint8_t raw = pick - 200; raw > 0; --raw) {
          texts[at] += static_cast<char>(bytes.next());
        }
      }
    }
    if (how % 5 == 0) {
      texts[at] = withCrLf(texts[at]);
    }
  }
  // A name of each file's own, so that not every name is held by two.
  static const char* const own[] = {"Only 0", "Only 1", "Only 2", "Only 3"};
  for (std::size_t at = 0; at < texts.size(); ++at) {
    texts[at] += entry(0, own[at]);
  }
  return texts;
}

// The tests handed over (player, place in the order) and each file's copies
// with their holders.
using Reading = std::pair<std::vector<std::pair<std::string, std::uint64_t>>,
                          std::vector<std::vector<std::pair<std::string, std::uint64_t>>>>;

history::TestUse keeper(Reading& reading) {
  return [&reading](const history::TestRecord& test, history::TestOrder order) {
    reading.first.emplace_back(test.player, order.sequence);
    return true;
  };
}

Reading throughTheScan(const std::vector<std::string>& inputs) {
  Reading reading;
  for (const auto& outcome : history::readTests(inputs, {}, keeper(reading))) {
    reading.second.push_back(outcome.copiesAlsoIn);
  }
  return reading;
}

Reading everyTestThroughTheFilter(const std::vector<std::string>& inputs) {
  Reading reading;
  history::ReadingState shared(history::Selection{}, true);
  std::map<std::uint32_t, std::string> readingNames;
  for (const std::string& name : inputs) {
    history::RecordsFile file(name);
    const history::ReadResult result = file.read(shared, keeper(reading), true);
    readingNames[file.reading()] = name;
    auto& held = reading.second.emplace_back();
    for (const auto& [holder, tests] : result.copiesHeldBy) {
      held.emplace_back(readingNames.at(holder), tests);
    }
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setenv("TZ", "UTC0", 1);
  static const std::filesystem::path folder = fuzz_files::scratchFolder("shared-fuzz");
  Bytes bytes(data, size);
  const std::vector<std::string> texts = textsOf(bytes);
  std::vector<std::string> inputs;
  for (std::size_t at = 0; at < texts.size(); ++at) {
    inputs.push_back((folder / ("class" + std::to_string(at) + ".txt")).string());
    std::ofstream(inputs.back(), std::ios::binary | std::ios::trunc) << texts[at];
  }
  if (const std::uint8_t twice = bytes.next(); twice % 2 == 1) {
    inputs.push_back(inputs[twice / 2 % inputs.size()]);
  }
  std::vector<std::size_t> order(inputs.size());
  std::iota(order.begin(), order.end(), 0);
  do {
    std::vector<std::string> ordered;
    for (const std::size_t at : order) {
      ordered.push_back(inputs[at]);
    }
    check(throughTheScan(ordered) == everyTestThroughTheFilter(ordered));
  } while (std::ranges::next_permutation(order).found);
  return 0;
}
