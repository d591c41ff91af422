/*
 * Checks that values in StableBlocks and names in NameArena stay at the address first given out
 * while many more are added. Both tests fill the container first and compare afterwards, so that a
 * later move or overwrite would show.
 */
#include "history/base/stable_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "history/model/name_arena.h"

namespace {

// Eight bytes and 120 more make 128, a whole multiple of the alignment of 64.
struct alignas(64) Wide {
  std::uint64_t place = 0;
  std::array<char, 120> rest{};
};

TEST(StableBlocks, KeepsEveryValueInPlaceAcrossBlocks) {
  // Past the small blocks and three huge ones.
  history::StableBlocks<Wide> blocks;
  std::vector<const Wide*> addresses;
  constexpr std::size_t count = 192 + 3 * (history::HugePage / sizeof(Wide)) + 5;
  for (std::size_t place = 0; place < count; ++place) {
    Wide& added = blocks.add();
    ASSERT_EQ(added.place, 0U);  // made anew
    added.place = place;
    addresses.push_back(&added);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(&added) % alignof(Wide), 0U);
  }
  ASSERT_EQ(blocks.size(), count);
  for (std::size_t place = 0; place < count; ++place) {
    ASSERT_EQ(&blocks[place], addresses[place]) << place;
    ASSERT_EQ(blocks[place].place, place);
  }
}

TEST(NameArena, KeepsNamesWhereTheyArePut) {
  history::NameArena arena;
  // keep returns only a pointer, so the length has to be remembered beside it. A name and its
  // spelling are expected back to back, as one text.
  std::vector<std::pair<const char*, std::string>> kept;
  // Short names over several blocks, one longer than a block, and empty ones.
  for (std::size_t i = 0; i < 40000; ++i) {
    std::string name = "name " + std::to_string(i);
    if (i == 1000) {
      name.assign(history::HugePage + 3, 'x');
    } else if (i % 777 == 0) {
      name.clear();
    }
    // At 0 both parts are empty; at 777 the name is empty and the spelling is just "+".
    const std::string spelling = i % 2 == 0 ? "" : "+" + name;
    kept.emplace_back(arena.keep(name, spelling), name + spelling);
  }
  for (const auto& [at, text] : kept) {
    ASSERT_EQ(std::string(at, text.size()), text);
  }
}

}  // namespace
