#include "history/model/recent_ring.h"

#include <algorithm>
#include <limits>

namespace history {

void RecentRing::add(std::int32_t percent, std::int32_t score, std::int64_t start,
                     WideStarts& wide) {
  // A percent from 0 to 100, as every whole entry holds, fits a byte.
  percent = std::clamp(percent, 0, 100);
  if (count_ == 0) {
    base_ = start;
  }
  if (count_ != 0 && start < startAt(slot(count_ - 1U), wide)) {
    insert(percent, start, wide);  // read out of order: an older one
    return;
  }
  set(slot(count_), percent, start, wide);  // in order: the usual case
  if (count_ < RecentTests) {
    ++count_;
  } else {
    head_ = static_cast<std::uint8_t>(slot(1));
  }
  lastScore_ = score;
}

void RecentRing::percents(std::vector<std::int32_t>& out) const {
  out.resize(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    out[i] = percents_[slot(i)];
  }
}

std::int64_t RecentRing::startAt(std::size_t slot, const WideStarts& wide) const {
  return wide_ != 0 ? wide[wide_ - 1][slot] : base_ + offsets_[slot];
}

void RecentRing::set(std::size_t slot, std::int32_t percent, std::int64_t start, WideStarts& wide) {
  percents_[slot] = static_cast<std::uint8_t>(percent);
  if (wide_ == 0) {
    std::int64_t offset = 0;
    if (!__builtin_sub_overflow(start, base_, &offset) &&
        offset >= std::numeric_limits<std::int32_t>::min() &&
        offset <= std::numeric_limits<std::int32_t>::max()) {
      offsets_[slot] = static_cast<std::int32_t>(offset);
      return;
    }
    // Too far from base_ (see the top of recent_ring.h): whole from now on.
    auto& whole = wide.emplace_back();
    for (std::size_t i = 0; i < RecentTests; ++i) {
      whole[i] = base_ + offsets_[i];
    }
    wide_ = static_cast<std::uint32_t>(wide.size());
  }
  wide[wide_ - 1][slot] = start;
}

// Puts a test older than the latest in its place: the ring is laid out
// oldest first from slot 0, with the test among them; when the ring is
// full, the oldest goes, unless the new test is older still.
void RecentRing::insert(std::int32_t percent, std::int64_t start, WideStarts& wide) {
  std::array<std::int64_t, RecentTests> starts{};
  std::array<std::int32_t, RecentTests> values{};
  const std::size_t count = count_;
  for (std::size_t i = 0; i < count; ++i) {
    starts[i] = startAt(slot(i), wide);
    values[i] = percents_[slot(i)];
  }
  const auto end = static_cast<std::ptrdiff_t>(count);
  auto at = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.begin() + end, start) -
                                     starts.begin());
  std::size_t kept = count;
  if (count == RecentTests) {
    if (at == 0) {
      return;  // older than all of the latest
    }
    --at;  // the oldest goes; the tests before the new one move down
    const auto to = static_cast<std::ptrdiff_t>(at) + 1;
    std::move(starts.begin() + 1, starts.begin() + to, starts.begin());
    std::move(values.begin() + 1, values.begin() + to, values.begin());
  } else {
    const auto from = static_cast<std::ptrdiff_t>(at);
    std::move_backward(starts.begin() + from, starts.begin() + end, starts.begin() + end + 1);
    std::move_backward(values.begin() + from, values.begin() + end, values.begin() + end + 1);
    ++kept;
  }
  starts[at] = start;
  values[at] = percent;
  head_ = 0;
  count_ = static_cast<std::uint8_t>(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    set(i, values[i], starts[i], wide);
  }
}

void RecentRing::save(ByteWriter& out) const {
  out.put(base_);
  out.put(offsets_);
  out.put(percents_);
  out.put(wide_);
  out.put(lastScore_);
  out.put(count_);
  out.put(head_);
}

void RecentRing::load(ByteReader& in, std::size_t wideRings) {
  base_ = in.get<std::int64_t>();
  in.get(offsets_);
  in.get(percents_);
  if (std::any_of(percents_.begin(), percents_.end(), [](std::uint8_t p) { return p > 100; })) {
    in.fail();
  }
  wide_ = in.get<std::uint32_t>();
  lastScore_ = in.get<std::int32_t>();
  count_ = in.get<std::uint8_t>();
  head_ = in.get<std::uint8_t>();
  if (wide_ > wideRings || count_ > RecentTests || head_ >= RecentTests) {
    in.fail();
  }
}

}  // namespace history
