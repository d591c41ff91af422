#include "history/base/group_index.h"

#include <sys/random.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace history {
namespace {

// Up to 8 bytes as a little-endian number.
std::uint64_t loadBytes(const char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = count; i-- > 0;) {
    value = value << 8U | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

struct SipState {
  std::array<std::uint64_t, 4> v;

  void rounds(int count) {
    for (int i = 0; i < count; ++i) {
      v[0] += v[1];
      v[1] = std::rotl(v[1], 13) ^ v[0];
      v[0] = std::rotl(v[0], 32);
      v[2] += v[3];
      v[3] = std::rotl(v[3], 16) ^ v[2];
      v[0] += v[3];
      v[3] = std::rotl(v[3], 21) ^ v[0];
      v[2] += v[1];
      v[1] = std::rotl(v[1], 17) ^ v[2];
      v[2] = std::rotl(v[2], 32);
    }
  }
  void absorb(std::uint64_t word, int compression) {
    v[3] ^= word;
    rounds(compression);
    v[0] ^= word;
  }
};

// This process's key: 128 bits from the system, or where it has none to
// give, from the clock and the addresses the system chose for this run.
std::array<std::uint64_t, 2> drawKey() noexcept {
  std::array<std::uint64_t, 2> key{};
  if (getrandom(key.data(), sizeof(key), 0) != static_cast<ssize_t>(sizeof(key))) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    key[0] = static_cast<std::uint64_t>(now.tv_nsec) ^ std::bit_cast<std::uint64_t>(&key);
    key[1] = static_cast<std::uint64_t>(now.tv_sec) ^ std::bit_cast<std::uint64_t>(&drawKey);
  }
  return key;
}

const std::array<std::uint64_t, 2> ProcessKey = drawKey();

}  // namespace

std::uint64_t sipHash(std::uint64_t k0, std::uint64_t k1, std::string_view head,
                      std::string_view tail, int compression, int finalization) {
  SipState state{{k0 ^ 0x736f6d6570736575U, k1 ^ 0x646f72616e646f6dU, k0 ^ 0x6c7967656e657261U,
                  k1 ^ 0x7465646279746573U}};
  const std::size_t whole = head.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, head.data() + at, 8);  // little-endian machines
    state.absorb(word, compression);
  }
  // The head's last bytes and the tail: up to 15 more.
  std::array<char, 16> rest{};
  const std::size_t headRest = head.size() - whole;
  const std::size_t tailSize = std::min(tail.size(), std::size_t{8});
  std::copy_n(head.data() + whole, headRest, rest.data());  // either may be empty, data() null
  std::copy_n(tail.data(), tailSize, rest.data() + headRest);
  std::size_t restSize = headRest + tailSize;
  const char* last = rest.data();
  if (restSize >= 8) {
    state.absorb(loadBytes(last, 8), compression);
    last += 8;
    restSize -= 8;
  }
  const std::size_t length = whole + headRest + tailSize;
  state.absorb(static_cast<std::uint64_t>(length) << 56U | loadBytes(last, restSize), compression);
  state.v[2] ^= 0xFFU;
  state.rounds(finalization);
  return state.v[0] ^ state.v[1] ^ state.v[2] ^ state.v[3];
}

std::uint64_t GroupIndex::keyedHash(std::string_view key, std::int32_t bound) {
  std::array<char, 4> boundBytes{};
  const auto value = static_cast<std::uint32_t>(bound);
  for (std::size_t i = 0; i < boundBytes.size(); ++i) {
    boundBytes[i] = static_cast<char>(value >> (8 * i) & 0xFFU);
  }
  return sipHash(ProcessKey[0], ProcessKey[1], key, {boundBytes.data(), boundBytes.size()});
}

std::size_t KeyedNameHash::operator()(std::string_view name) const noexcept {
  return sipHash(ProcessKey[0], ProcessKey[1], name);
}

void GroupIndex::add(std::uint32_t tag, std::uint32_t place) {
  if (2 * (used_ + 1) > slotCount_) {
    grow();
  }
  slots_[freeSlot(tag)] = {tag, place + 1};
  ++used_;
}

// The first empty slot from where `tag` starts.
std::size_t GroupIndex::freeSlot(std::uint32_t tag) const {
  std::size_t at = start(tag);
  while (slots_[at].place != 0) {
    at = next(at);
  }
  return at;
}

// Grows the table, to twice its size or more, and files every slot anew by
// its tag.
void GroupIndex::grow() {
  const std::unique_ptr<Slot[], FreeBlock> old = std::move(slots_);  // NOLINT(*-avoid-c-arrays)
  const std::size_t oldCount = slotCount_;
  slotCount_ = std::max<std::size_t>(64, slotCount_ * 2);
  // A table of a quarter megabyte or more goes on huge pages (one page
  // fault, not one per 512 slots, and fewer page walks for the tests), and
  // then fills them: the room is there anyway, and the table grows less.
  constexpr std::size_t hugeFrom = std::size_t{1} << 18U;
  if (slotCount_ * sizeof(Slot) >= hugeFrom) {
    slotCount_ = std::max(slotCount_, HugePage / sizeof(Slot));
  }
  slots_ = blockOf<Slot>(slotCount_, hugeFrom);
  std::uninitialized_value_construct_n(slots_.get(), slotCount_);
  for (std::size_t at = 0; at < oldCount; ++at) {
    if (old[at].place != 0) {
      slots_[freeSlot(old[at].tag)] = old[at];
    }
  }
}

}  // namespace history
