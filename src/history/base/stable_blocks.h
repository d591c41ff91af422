// Values in blocks that never move: adding one copies nothing, and a
// reference to one stays good as long as its StableBlocks lives; and the
// blocks themselves, on huge pages from a size on (blockOf, BlockAllocator).
// Stage: base; includes no other stage.
//
// Layout: place p is in the block that holds it, found by arithmetic, not a
// search:
//
//   block 0          FirstBlock values            places 0 ..  63
//   block 1          2 * FirstBlock values        places 64 .. 191
//   block 2, 3, ...  one huge page (2 MiB) each   places 192 ..
//
// The two small blocks keep a file of a few players small; a class's
// values go on huge pages, so that filling them costs one page fault per
// 2 MiB instead of one per 4 KiB (about 12 µs each on the reference
// machine: 16 MB touched a page at a time take 46 to 63 ms, on huge pages
// about 1 ms).
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace history {

/// The size of a huge page, where the system offers them.
constexpr std::size_t HugePage = std::size_t{2} << 20U;

/// Room for `bytes` bytes aligned to `alignment`, from std::aligned_alloc;
/// on whole huge pages (with a hint to the system) once `bytes` reaches
/// `hugeFrom`. Memory is not touched here: each page is mapped as it is
/// first written. Throws std::bad_alloc when there is no room.
void* allocateBlock(std::size_t bytes, std::size_t alignment, std::size_t hugeFrom);

/// Frees a block of allocateBlock; the values in it need no destructor.
struct FreeBlock {
  void operator()(void* block) const;
};

/// A block of `count` values of T, not yet made (see allocateBlock).
template <typename T>
std::unique_ptr<T[], FreeBlock> blockOf(std::size_t count,  // NOLINT(*-avoid-c-arrays)
                                        std::size_t hugeFrom = HugePage) {
  static_assert(std::is_trivially_destructible_v<T>);
  return std::unique_ptr<T[], FreeBlock>(  // NOLINT(*-avoid-c-arrays)
      static_cast<T*>(allocateBlock(count * sizeof(T), alignof(T), hugeFrom)));
}

/// A standard allocator on allocateBlock, for a container that grows with a
/// class: from half a huge page on, its memory is on huge pages too.
template <typename T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <typename U>
  explicit BlockAllocator(const BlockAllocator<U>& /*other*/) noexcept {}
  T* allocate(std::size_t count) {
    return static_cast<T*>(allocateBlock(count * sizeof(T), alignof(T), HugePage / 2));
  }
  void deallocate(T* values, std::size_t /*count*/) noexcept { FreeBlock{}(values); }
  friend bool operator==(const BlockAllocator& /*a*/, const BlockAllocator& /*b*/) { return true; }
};

/// Values of T added one at a time and reached by their place (0, 1, ...).
template <typename T>
class StableBlocks {
 public:
  /// A value-initialised T at place size().
  T& add() {
    if (count_ == capacity()) {
      addBlock();
    }
    return *new (&at(count_++)) T{};
  }

  /// Room for `count` values more, at places size() on, none made yet:
  /// each is made with make() before anything else reaches it, so that
  /// threads can make them apart (and fault their pages in) at once.
  void addUnmade(std::size_t count) {
    while (capacity() < count_ + count) {
      addBlock();
    }
    count_ += count;
  }
  /// The value-initialised T at `place`, one that addUnmade() left.
  T& make(std::size_t place) { return *new (&at(place)) T{}; }

  T& operator[](std::size_t place) { return at(place); }
  const T& operator[](std::size_t place) const { return at(place); }
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  static constexpr std::size_t FirstBlock = 64;
  static constexpr std::size_t SmallBlocks = 2;
  static constexpr std::size_t SmallValues = FirstBlock * ((std::size_t{1} << SmallBlocks) - 1);
  static constexpr std::size_t HugeBlock = HugePage / sizeof(T);

  [[nodiscard]] std::size_t capacity() const {
    return blocks_.size() < SmallBlocks ? FirstBlock * ((std::size_t{1} << blocks_.size()) - 1)
                                        : SmallValues + (blocks_.size() - SmallBlocks) * HugeBlock;
  }

  // The next block: a huge one is asked for on huge pages from half a page
  // on, as it is rounded up to the whole page anyway.
  void addBlock() {
    const bool small = blocks_.size() < SmallBlocks;
    blocks_.push_back(small ? blockOf<T>(FirstBlock << blocks_.size())
                            : blockOf<T>(HugeBlock, HugePage / 2));
  }

  // Small block k holds FirstBlock << k values, so place p is in block
  // log2(p / FirstBlock + 1); huge blocks follow.
  [[nodiscard]] T& at(std::size_t place) const {
    if (place < SmallValues) {
      const std::size_t block = std::bit_width(place / FirstBlock + 1) - 1;
      return blocks_[block][place - FirstBlock * ((std::size_t{1} << block) - 1)];
    }
    const std::size_t inHuge = place - SmallValues;
    return blocks_[SmallBlocks + inHuge / HugeBlock][inHuge % HugeBlock];
  }

  std::vector<std::unique_ptr<T[], FreeBlock>> blocks_;  // NOLINT(*-avoid-c-arrays)
  std::size_t count_ = 0;
};

}  // namespace history
