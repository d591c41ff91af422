// A group's latest tests: the percents the sparkline shows, and the score
// of the latest.
// Stage: model; includes base, read.
//
// Tests mostly come oldest first; one read out of order (from an older
// file, or an entry copied in late) takes its place by its start, and a test
// older than all of the latest is left out.
//
// Layout (120 bytes, to fit with a group's other figures in three cache
// lines; see model.h):
//
//   base_      8   the start of the group's first test, in seconds
//   offsets_  80   RecentTests starts, as seconds from base_ (int32)
//   wide_      4   0, or 1 + the index of this ring's starts in a WideStarts
//   lastScore_ 4   the score of the latest test
//   percents_ 20   RecentTests percents, 0 to 100 (a byte each)
//   count_     1   tests in the ring, up to RecentTests
//   head_      1   where the oldest stands; the ring runs on from there
//
// Starts as 32-bit offsets keep the ring small; a start more than 68 years
// from base_ does not fit. The usual cause is an unknown start before a
// file's first known one: such a test is ordered at the least 64-bit number
// (see reading.cpp), and any known start is then far from it. From then on
// the ring's starts are kept whole, in a WideStarts beside the groups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/base/byte_record.h"

namespace history {

/// How many of a group's latest tests the sparklines show.
constexpr std::size_t RecentTests = 20;

/// Whole starts of the rings that need them, shared by a model's rings.
using WideStarts = std::vector<std::array<std::int64_t, RecentTests>>;

class RecentRing {
 public:
  /// Adds a test of a percent (clamped to 0 to 100), a score and a start.
  /// Of two tests with the same start, the one added later is the later.
  void add(std::int32_t percent, std::int32_t score, std::int64_t start, WideStarts& wide);

  /// The percents, oldest first, into `out`.
  void percents(std::vector<std::int32_t>& out) const;

  /// The score of the latest test; 0 before any.
  [[nodiscard]] std::int32_t lastScore() const { return lastScore_; }

  /// For a ring copied from one model to another: its whole starts, if it
  /// keeps any in `from`, are kept in `to` instead.
  void rehome(const WideStarts& from, WideStarts& to) {
    if (wide_ != 0) {
      to.push_back(from[wide_ - 1]);
      wide_ = static_cast<std::uint32_t>(to.size());
    }
  }

  /// The start of the latest test; 0 before any.
  [[nodiscard]] std::int64_t latestStart(const WideStarts& wide) const {
    return count_ == 0 ? 0 : startAt(slot(count_ - 1U), wide);
  }

  /// The ring as bytes, and back: load() fails the reader on a ring that
  /// cannot be (a count or place out of range, whole starts of a ring past
  /// the `wideRings` a model keeps).
  void save(ByteWriter& out) const;
  void load(ByteReader& in, std::size_t wideRings);

 private:
  [[nodiscard]] std::size_t slot(std::size_t index) const { return (head_ + index) % RecentTests; }
  [[nodiscard]] std::int64_t startAt(std::size_t slot, const WideStarts& wide) const;
  void set(std::size_t slot, std::int32_t percent, std::int64_t start, WideStarts& wide);
  void insert(std::int32_t percent, std::int64_t start, WideStarts& wide);

  std::int64_t base_ = 0;
  std::array<std::int32_t, RecentTests> offsets_{};
  std::uint32_t wide_ = 0;
  std::int32_t lastScore_ = 0;
  std::array<std::uint8_t, RecentTests> percents_{};
  std::uint8_t count_ = 0;
  std::uint8_t head_ = 0;
};

static_assert(sizeof(RecentRing) == 120);

}  // namespace history
