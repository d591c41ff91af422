// A group's first tests by their start: the percents that growth compares
// with the latest ones. Tests come in the order read, not the order taken:
// one read late takes its place among the first if it started before them.
// Stage: model; includes base, read.
//
// Layout (56 bytes, the fourth cache line of a group's tally; see model.h):
//
//   base_      8   the start of the first test added, in seconds
//   offsets_  32   GrowthTests starts, as seconds from base_ (int32)
//   percents_  8   GrowthTests percents, 0 to 100 (a byte each)
//   count_     1   tests kept, up to GrowthTests
//
// A start more than 68 years from base_ is kept as the farthest offset that
// fits: such tests (only an unknown start before a file's first known one
// gives them; see reading.cpp) keep their order among the others, and among
// themselves go in the order added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/base/byte_record.h"

namespace history {

/// How many of a group's first and latest tests growth compares.
constexpr std::size_t GrowthTests = 8;

class FirstTests {
 public:
  /// Adds a test of a percent (clamped to 0 to 100) and a start. Of two
  /// tests with the same start, the one added later is the later.
  void add(std::int32_t percent, std::int64_t start);

  /// The percents, oldest first, into `out`.
  void percents(std::vector<std::int32_t>& out) const;

  /// The tests as bytes, and back: load() fails the reader on a count or a
  /// percent out of range.
  void save(ByteWriter& out) const;
  void load(ByteReader& in);

 private:
  std::int64_t base_ = 0;
  std::array<std::int32_t, GrowthTests> offsets_{};
  std::array<std::uint8_t, GrowthTests> percents_{};
  std::uint8_t count_ = 0;
};

static_assert(sizeof(FirstTests) == 56);

}  // namespace history
