/*
 * Copies names into the block opened last, and takes over another arena's blocks by moving their
 * owning pointers, not their bytes.
 */
#include "history/model/name_arena.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace history {

const char* NameArena::keep(std::string_view first, std::string_view second) {
  const std::size_t bytes = first.size() + second.size();
  // The null check gives even an empty first name a block: 0 bytes never exceed a room of 0.
  if (free_ == nullptr || bytes > room_) {
    const std::size_t count = blocks_.size();
    const std::size_t size =
        std::max(count < SmallBlocks ? FirstBlock << (2 * count) : HugePage, bytes);
    blocks_.push_back(blockOf<char>(size, HugePage / 2));
    free_ = blocks_.back().get();
    room_ = size;
  }
  char* name = free_;
  if (!first.empty()) {
    std::memcpy(name, first.data(), first.size());
  }
  if (!second.empty()) {
    std::memcpy(name + first.size(), second.data(), second.size());
  }
  free_ += bytes;
  room_ -= bytes;
  return name;
}

void NameArena::adopt(NameArena&& other) {
  // Names still go on at this arena's own `free_`, but adopted blocks count towards the next
  // block's size.
  blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
  other.blocks_.clear();
  // Without this reset, `other` would write its next name into a block it no longer owns.
  other.free_ = nullptr;
  other.room_ = 0;
}

}  // namespace history
