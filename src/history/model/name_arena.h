// Names kept end to end in blocks that never move, as a group keeps a
// pointer to its name for as long as the model lives.
// Stage: model; includes base, read.
//
// Layout: each name is its bytes alone (no length, no terminator: the
// group that keeps the pointer keeps the length). Blocks grow four times
// over, from 4 KiB, while a file holds few long names:
//
//   block 0   4 KiB      block 1   16 KiB      block 2   64 KiB
//   block 3, 4, ...      one huge page (2 MiB) each
//
// A name longer than the room left starts a new block (one of its own when
// it is longer than a block); the rest of the old block is not used again.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "history/base/stable_blocks.h"

namespace history {

/// Bytes that stay where they are put.
class NameArena {
 public:
  /// Copies `first` and then `second` end to end, and says where they start.
  const char* keep(std::string_view first, std::string_view second = {});
  /// Takes over the bytes `other` kept, which stay where they are.
  void adopt(NameArena&& other);

 private:
  static constexpr std::size_t FirstBlock = 4096;
  static constexpr std::size_t SmallBlocks = 3;

  std::vector<std::unique_ptr<char[], FreeBlock>> blocks_;  // NOLINT(*-avoid-c-arrays)
  char* free_ = nullptr;                                    // where the next name goes
  std::size_t room_ = 0;                                    // bytes free there
};

}  // namespace history
