// Finds a group's place from its name key and bound (GroupIndex), and the
// keyed hash of the other tables of names read from files (NameMap, NameSet).
// Stage: base; includes no other stage.
//
// GroupIndex is an open-addressing table over places kept elsewhere (see
// model.h). The index never looks at a group itself; the caller says whether
// the group at a place is the one it seeks.
//
// Layout: a power-of-two count of 8-byte slots, at most half of them used:
//
//   slot   | tag: 32 bits of the key's hash | place + 1: 32 bits (0: empty) |
//
// A group's first slot is its tag's low bits; a taken slot sends the search
// on to the next (linear probing). The tag is kept whole, so that growing
// places the slots anew without asking for their groups' keys, and a probe
// compares a key only where the tags agree.
//
// The hash is keyed: SipHash-1-3 over the key and the bound together, under
// 128 bits drawn from the system when the program starts. Names and bounds
// are typed freely by players, and an unkeyed hash lets a file be prepared
// whose groups all take one slot, making each search walk every group
// before it (100,000 such groups took two minutes, against 0.14 s). Without
// the key nobody can tell which names collide. Its cost does not show in
// the benchmark: the class report (400,000 tests) took 152 ms with the
// unkeyed hash and 153 ms with this one, least of 12 runs each, taken in
// turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "history/base/stable_blocks.h"

namespace history {

/// SipHash with `compression` and `finalization` rounds of the message
/// `head` followed by `tail` (at most 8 bytes), under the 128-bit key
/// `k0`, `k1` (little-endian halves).
std::uint64_t sipHash(std::uint64_t k0, std::uint64_t k1, std::string_view head,
                      std::string_view tail = {}, int compression = 1, int finalization = 3);

/// A hash for the other tables of names read from files: SipHash-1-3 under
/// this process's key, so that no file can be made whose names all fall in
/// one bucket, as it can against std::hash.
struct KeyedNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept;
};

/// Tables keyed by names from files, under the keyed hash.
template <typename Value>
using NameMap = std::unordered_map<std::string, Value, KeyedNameHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, KeyedNameHash, std::equal_to<>>;

class GroupIndex {
 public:
  /// A hash of a group's key and bound: its low 32 bits are the group's tag.
  using Hash = std::uint64_t (*)(std::string_view key, std::int32_t bound);

  /// SipHash-1-3 of the key then the bound's four bytes, under this
  /// process's key.
  static std::uint64_t keyedHash(std::string_view key, std::int32_t bound);

  /// No place.
  static constexpr std::uint32_t None = UINT32_MAX;

  /// `hash` may be replaced in tests, e.g. to give every key one tag.
  explicit GroupIndex(Hash hash = keyedHash) : hash_(hash) {}

  [[nodiscard]] Hash hash() const { return hash_; }

  [[nodiscard]] std::uint32_t tagOf(std::string_view key, std::int32_t bound) const {
    return static_cast<std::uint32_t>(hash_(key, bound));
  }

  /// Starts fetching the slot where a search for `tag` begins. With
  /// guess(), this lets the model fetch the memory of a batch of tests
  /// together (model.cpp: 150 ms for the class report with it, 178 without).
  void prefetch(std::uint32_t tag) const {
    if (slotCount_ != 0) {
      __builtin_prefetch(&slots_[tag & (slotCount_ - 1)]);
    }
  }

  /// The first place filed under `tag`, or None: only a guess, to fetch
  /// its group early, since no key is compared.
  [[nodiscard]] std::uint32_t guess(std::uint32_t tag) const {
    for (std::size_t at = start(tag); slotCount_ != 0 && slots_[at].place != 0; at = next(at)) {
      if (slots_[at].tag == tag) {
        return slots_[at].place - 1;
      }
    }
    return None;
  }

  /// The place filed under `tag` for which `isSought(place)` is true, or
  /// None.
  template <typename IsSought>
  [[nodiscard]] std::uint32_t find(std::uint32_t tag, const IsSought& isSought) const {
    for (std::size_t at = start(tag); slotCount_ != 0 && slots_[at].place != 0; at = next(at)) {
      if (slots_[at].tag == tag && isSought(slots_[at].place - 1)) {
        return slots_[at].place - 1;
      }
    }
    return None;
  }

  /// Files `place` (below None) under `tag`; the table grows first when
  /// it would be more than half full.
  void add(std::uint32_t tag, std::uint32_t place);

  /// Calls `use(tag, place)` for every place filed, in no set order.
  template <typename Use>
  void forEach(const Use& use) const {
    for (std::size_t at = 0; at < slotCount_; ++at) {
      if (slots_[at].place != 0) {
        use(slots_[at].tag, slots_[at].place - 1);
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t place = 0;  // the place plus one; 0 for an empty slot
  };

  [[nodiscard]] std::size_t start(std::uint32_t tag) const { return tag & (slotCount_ - 1); }
  [[nodiscard]] std::size_t next(std::size_t at) const { return (at + 1) & (slotCount_ - 1); }
  [[nodiscard]] std::size_t freeSlot(std::uint32_t tag) const;
  void grow();

  Hash hash_;
  std::unique_ptr<Slot[], FreeBlock> slots_;  // NOLINT(*-avoid-c-arrays): slotCount_ of them
  std::size_t slotCount_ = 0;                 // 0 or a power of two
  std::size_t used_ = 0;
};

}  // namespace history
