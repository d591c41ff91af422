/*
 * Gets raw aligned memory for the block templates of the header and hands it back through
 * std::free.
 */
#include "history/base/stable_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

namespace history {

void* allocateBlock(std::size_t bytes, std::size_t alignment, std::size_t hugeFrom) {
  const bool huge = bytes >= hugeFrom;
  alignment = huge ? HugePage : std::max(alignment, alignof(std::max_align_t));
  // std::aligned_alloc takes a size that is a multiple of the alignment: 100 bytes at 16 become
  // 112, and a huge block fills its last page.
  const std::size_t whole = (bytes + alignment - 1) / alignment * alignment;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): aligned blocks, freed by FreeBlock
  void* block = std::aligned_alloc(alignment, whole);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  if (huge) {
    madvise(block, whole, MADV_HUGEPAGE);  // a hint: without it, plain pages
  }
#endif
  return block;
}

void FreeBlock::operator()(void* block) const {
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc)
}

}  // namespace history
