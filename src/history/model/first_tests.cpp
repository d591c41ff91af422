/*
 * Keeps the earliest tests by inserting each into two parallel arrays ordered by start, so
 * percents() only copies the first count_ entries. Offsets count from the first test added; one
 * that started before it gets a negative offset. save() and load() must take the fields in the
 * same order.
 */
#include "history/model/first_tests.h"

#include <algorithm>
#include <limits>

namespace history {

void FirstTests::add(std::int32_t percent, std::int64_t start) {
  if (count_ == 0) {
    base_ = start;
  }
  std::int64_t offset = 0;
  if (__builtin_sub_overflow(start, base_, &offset)) {
    offset = start < base_ ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
  }
  // Clamped, since a bare cast would wrap: 3,000,000,000 would become -1,294,967,296 and sort
  // first.
  const auto fitted = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      offset, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  const std::int32_t* const first = offsets_.data();
  // After every test of the same start: those were added first.
  const auto at = static_cast<std::size_t>(std::upper_bound(first, first + count_, fitted) - first);
  if (at == GrowthTests) {
    return;  // later than all of the first
  }
  const std::size_t kept = std::min<std::size_t>(count_ + 1U, GrowthTests);
  // From the end down, so that no entry is overwritten before it is copied; in full arrays the
  // latest test drops out.
  for (std::size_t i = kept - 1; i > at; --i) {
    offsets_[i] = offsets_[i - 1];
    percents_[i] = percents_[i - 1];
  }
  offsets_[at] = fitted;
  percents_[at] = static_cast<std::uint8_t>(std::clamp(percent, 0, 100));
  count_ = static_cast<std::uint8_t>(kept);
}

void FirstTests::percents(std::vector<std::int32_t>& out) const {
  out.assign(percents_.begin(), percents_.begin() + count_);
}

void FirstTests::save(ByteWriter& out) const {
  out.put(base_);
  out.put(offsets_);
  out.put(percents_);
  out.put(count_);
}

void FirstTests::load(ByteReader& in) {
  base_ = in.get<std::int64_t>();
  in.get(offsets_);
  in.get(percents_);
  // Places past count_ are checked too: they are saved as zeros.
  if (std::any_of(percents_.begin(), percents_.end(), [](std::uint8_t p) { return p > 100; })) {
    in.fail();
  }
  count_ = in.get<std::uint8_t>();
  if (count_ > GrowthTests) {
    in.fail();
  }
}

}  // namespace history
