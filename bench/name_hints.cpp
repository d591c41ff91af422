// Times closeNames on a large class: 20,000 roster names without tests
// against 20,000 unmatched names, three ways:
//   random  names of 5 to 20 random letters, hardly any close;
//   near    1,000 names spelt 20 ways each on either side (up to two
//           random edits), so a roster name has about 15 close names;
//   crowded "Pupil 00001" to "Pupil 20000" against "Pupil 20001" to
//           "Pupil 40000": about 95 close names each, and many more
//           within four edits, which are all checked;
//   dense   10,000 names "Pupil " and two Cyrillic letters against 10,000
//           with another first letter: every pair is within two edits, so
//           every roster name has 10,000 close names (run once).
// Prints the least of five runs of each, in wall and processor time (the
// latter less bent by other programs on the machine). Build and run:
//   cmake --preset release && cmake --build build-release -j2 --target name_hints_bench
//   build-release/name_hints_bench
#include "history/base/name_hints.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "history/class/students.h"

namespace {

std::mt19937 random{1215};

std::size_t draw(std::size_t below) { return random() % below; }

char letter() { return static_cast<char>('a' + draw(26)); }

std::string randomName() {
  std::string name(5 + draw(16), ' ');
  std::ranges::generate(name, letter);
  return name;
}

// `name` after up to two random inserts, deletes or substitutions.
std::string misspelt(std::string name) {
  for (std::size_t edits = draw(3); edits > 0; --edits) {
    const std::size_t at = draw(name.size());
    switch (draw(3)) {
      case 0:
        name.insert(at, 1, letter());
        break;
      case 1:
        name.erase(at, 1);
        break;
      default:
        name[at] = letter();
    }
  }
  return name;
}

std::vector<std::string> randomNames(std::size_t count) {
  std::vector<std::string> names(count);
  std::ranges::generate(names, randomName);
  return names;
}

std::vector<std::string> nearNames(const std::vector<std::string>& bases, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(misspelt(bases[i % bases.size()]));
  }
  return names;
}

// "Pupil " and two letters of 100 from U+0410 each, the first `shift`
// letters on; UTF-8, so each letter is one whatever its bytes.
std::vector<std::string> dense(char32_t shift) {
  const auto utf8 = [](char32_t code) {
    return std::string{static_cast<char>(0xC0 | (code >> 6U)),
                       static_cast<char>(0x80 | (code & 0x3FU))};
  };
  std::vector<std::string> names;
  for (char32_t first = 0; first < 100; ++first) {
    for (char32_t second = 0; second < 100; ++second) {
      names.push_back("Pupil " + utf8(0x410 + shift + first) + utf8(0x410 + second));
    }
  }
  return names;
}

std::vector<std::string> numbered(std::size_t first, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t number = first; number < first + count; ++number) {
    const std::string digits = std::to_string(number);
    names.push_back("Pupil " + std::string(5 - std::min<std::size_t>(digits.size(), 5), '0') +
                    digits);
  }
  return names;
}

void time(const char* what, const std::vector<std::string>& absent,
          const std::vector<std::string>& unmatched, int runs = 5) {
  double least = 1e9;
  double leastCpu = 1e9;
  std::size_t hints = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t startCpu = std::clock();
    const auto found = history::closeNames(absent, unmatched, history::MostHints);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    least = std::min(least, took.count());
    leastCpu = std::min(leastCpu, static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC);
    hints = 0;
    for (const auto& some : found) {
      hints += some.size();
    }
  }
  std::printf("%-8s %zu x %zu names: %.3f s (%.3f s of processor time), %zu hints\n", what,
              absent.size(), unmatched.size(), least, leastCpu, hints);
}

}  // namespace

int main() {
  constexpr std::size_t Count = 20000;
  const std::vector<std::string> absent = randomNames(Count);
  const std::vector<std::string> unmatched = randomNames(Count);
  time("random", absent, unmatched);
  const std::vector<std::string> bases = randomNames(Count / 20);
  time("near", nearNames(bases, Count), nearNames(bases, Count));
  time("crowded", numbered(1, Count), numbered(Count + 1, Count));
  time("dense", dense(0x70), dense(0), 1);
}
