// Bytes as a few records files of a class that copy one another: each file
// is a run of tests drawn from a small pool (so that repeats are common), or
// the start of an earlier file that then went on with tests of its own, as a
// conflict copy does. Read in every order of the files, the filter must let
// through as many tests as the rule gives, counted here without it: a test
// counts as often as the file that holds it most often holds it. A test it
// calls a copy must be one that the file it names as the holder holds at
// least as often as the file being read has held it so far.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numeric>
#include <vector>

#include "history/read/test_copies.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

constexpr std::size_t MostFiles = 4;
constexpr std::size_t PoolSize = 6;
constexpr std::size_t MostOwnTests = 12;

// The fuzzer's bytes, one small number at a time; zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t below(std::size_t limit) { return at_ < size_ ? data_[at_++] % limit : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Tests alike in all but one fact, so that only the fingerprint tells them apart.
history::TestRecord pooled(std::size_t number) {
  history::TestRecord test;
  test.player = number % 2 == 0 ? "Ada" : "ada";
  test.start = {true, 2026, 12, 15, 9, 30, 0};
  test.end = {true, 2026, 12, 15, 9, 31, 35};
  test.elapsedSeconds = 95;
  test.problems = 20;
  test.bound = 12;
  test.right = 17;
  test.percent = 85;
  test.grade = "B";
  test.score = static_cast<std::int32_t>(150 + number / 2);
  return test;
}

// Each file as the numbers of its tests in the pool.
using Files = std::vector<std::vector<std::size_t>>;

Files filesOf(Bytes& bytes) {
  Files files(2 + bytes.below(MostFiles - 1));
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (file > 0 && bytes.below(2) == 1) {  // a copy of an earlier file, which went on
      const auto& earlier = files[bytes.below(file)];
      files[file].assign(earlier.begin(), earlier.begin() + static_cast<std::ptrdiff_t>(
                                                                bytes.below(earlier.size() + 1)));
    }
    for (std::size_t own = bytes.below(MostOwnTests + 1); own > 0; --own) {
      files[file].push_back(bytes.below(PoolSize));
    }
  }
  return files;
}

// The rule, counted from the files themselves.
std::size_t testsByTheRule(const Files& files) {
  std::size_t tests = 0;
  for (std::size_t number = 0; number < PoolSize; ++number) {
    std::size_t most = 0;
    for (const auto& file : files) {
      most = std::max<std::size_t>(most, std::ranges::count(file, number));
    }
    tests += most;
  }
  return tests;
}

// The tests the filter lets through, with the files read in `order`.
std::size_t testsThrough(const Files& files, const std::vector<std::size_t>& order,
                         const std::vector<history::TestRecord>& pool) {
  history::CopyFilter filter;
  std::size_t through = 0;
  std::size_t all = 0;
  for (std::size_t place = 0; place < order.size(); ++place) {
    const auto& file = files[order[place]];
    std::map<std::size_t, std::size_t> heldSoFar;
    for (const std::size_t number : file) {
      ++all;
      ++heldSoFar[number];
      if (filter.isNew(pool[number], static_cast<std::uint32_t>(place + 1))) {
        ++through;
        continue;
      }
      const std::uint32_t holder = filter.lastHolder();
      check(holder >= 1 && holder <= place);  // a file read before this one
      const auto& held = files[order[holder - 1]];
      check(static_cast<std::size_t>(std::ranges::count(held, number)) >= heldSoFar[number]);
    }
  }
  check(filter.copies() == all - through);
  return through;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const Files files = filesOf(bytes);
  std::vector<history::TestRecord> pool;
  for (std::size_t number = 0; number < PoolSize; ++number) {
    pool.push_back(pooled(number));
  }
  const std::size_t expected = testsByTheRule(files);
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  do {
    check(testsThrough(files, order, pool) == expected);
  } while (std::ranges::next_permutation(order).found);
  return 0;
}
