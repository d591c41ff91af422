#include "history/base/group_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using history::GroupIndex;

TEST(SipHash, GivesThePublishedValues) {
  // SipHash-2-4 of the bytes 0 to 14 under the key of bytes 0 to 15, as
  // published with it; the message may come in two parts.
  std::string message;
  for (char c = 0; c < 15; ++c) {
    message += c;
  }
  const std::uint64_t k0 = 0x0706050403020100U;
  const std::uint64_t k1 = 0x0F0E0D0C0B0A0908U;
  constexpr std::uint64_t expected = 0xA129CA6149BE45E5U;
  const std::string_view all = message;
  EXPECT_EQ(history::sipHash(k0, k1, all, {}, 2, 4), expected);
  for (const std::size_t split : {0, 7, 8, 13}) {
    if (all.size() - split <= 8) {
      EXPECT_EQ(history::sipHash(k0, k1, all.substr(0, split), all.substr(split), 2, 4), expected)
          << split;
    }
  }
  // The empty message, from the same table.
  EXPECT_EQ(history::sipHash(k0, k1, {}, {}, 2, 4), 0x726FDB47DD0E0E31U);
}

// Names and bounds that an unkeyed hash of the name XOR bound * an odd
// constant puts on one 32-bit tag, as a file made against it would hold.
std::vector<std::pair<std::string, std::int32_t>> collidingUnderUnkeyedHash(std::size_t count) {
  constexpr std::uint32_t multiplier = 0x7F4A7C15U;  // low half of 0x9E3779B97F4A7C15
  std::uint32_t inverse = multiplier;                // Newton's steps for the inverse mod 2^32
  for (int i = 0; i < 5; ++i) {
    inverse *= 2U - multiplier * inverse;
  }
  std::vector<std::pair<std::string, std::int32_t>> found;
  for (int number = 0; found.size() < count; ++number) {
    std::string name = "Player " + std::to_string(number);
    const auto low = static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    const std::uint32_t bound = low * inverse;  // tag 0
    if (bound < 0x80000000U) {
      found.emplace_back(std::move(name), static_cast<std::int32_t>(bound));
    }
  }
  return found;
}

TEST(GroupIndex, KeyedHashSpreadsAFileMadeAgainstAnUnkeyedOne) {
  const auto pairs = collidingUnderUnkeyedHash(2000);
  const GroupIndex index;
  std::set<std::uint32_t> tags;
  std::set<std::uint32_t> slots;  // of a table of 4096 slots
  for (const auto& [name, bound] : pairs) {
    const std::uint64_t unkeyed = std::hash<std::string_view>{}(name) ^
                                  static_cast<std::uint32_t>(bound) * 0x9E3779B97F4A7C15U;
    ASSERT_EQ(static_cast<std::uint32_t>(unkeyed), 0U) << name;  // the file is what it claims
    tags.insert(index.tagOf(name, bound));
    slots.insert(index.tagOf(name, bound) & 4095U);
  }
  EXPECT_GE(tags.size(), pairs.size() - 2);
  EXPECT_GT(slots.size(), 1000U);  // about 1570 for 2000 random draws
}

TEST(GroupIndex, KeyedHashTellsKeyAndBoundApart) {
  const GroupIndex index;
  // The bound's bytes follow the key's: moving a byte from one to the
  // other makes another message.
  EXPECT_NE(index.tagOf("Ada", 0), index.tagOf("Ada", 1));
  EXPECT_NE(index.tagOf("Ada", 5), index.tagOf("ada", 5));
  EXPECT_NE(index.tagOf(std::string_view("Ada\0", 4), 0), index.tagOf("Ada", 0));
  EXPECT_EQ(index.tagOf("Ada", 5), index.tagOf(std::string("Ada"), 5));
}

std::uint64_t oneTag(std::string_view /*key*/, std::int32_t /*bound*/) { return 7; }

std::uint64_t plainHash(std::string_view key, std::int32_t bound) {
  return std::hash<std::string_view>{}(key)*31 + static_cast<std::uint32_t>(bound);
}

TEST(GroupIndex, FindsEveryPlaceThroughGrowthWhateverTheTags) {
  for (const GroupIndex::Hash hash : {&oneTag, &plainHash}) {
    GroupIndex index(hash);
    std::vector<std::string> keys;
    for (std::uint32_t place = 0; place < 3000; ++place) {
      keys.push_back("key " + std::to_string(place));
      const std::uint32_t tag = index.tagOf(keys.back(), 0);
      const auto isKey = [&](std::uint32_t at) { return keys[at] == keys.back(); };
      ASSERT_EQ(index.find(tag, isKey), GroupIndex::None);
      index.add(tag, place);
      ASSERT_EQ(index.find(tag, isKey), place);
    }
    for (std::uint32_t place = 0; place < keys.size(); ++place) {
      const std::uint32_t tag = index.tagOf(keys[place], 0);
      ASSERT_EQ(index.find(tag, [&](std::uint32_t at) { return keys[at] == keys[place]; }), place);
      index.prefetch(tag);
    }
    // A guess names a place of the same tag: with one tag, the first added.
    if (hash == &oneTag) {
      EXPECT_EQ(index.guess(7), 0U);
      EXPECT_EQ(index.guess(8), GroupIndex::None);
    }
  }
}

TEST(GroupIndex, AnEmptyIndexFindsNothing) {
  const GroupIndex index;
  EXPECT_EQ(index.guess(0), GroupIndex::None);
  EXPECT_EQ(index.find(0, [](std::uint32_t) { return true; }), GroupIndex::None);
  index.prefetch(0);
}

}  // namespace
