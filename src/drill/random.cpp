/*
 * Keeps one generator state that each draw advances and each seeding replaces, so the order of
 * calls fixes the sequence.
 */
#include "drill/random.h"

#include "console/clock.h"

namespace drill {
namespace {

constexpr std::uint32_t Multiplier = 1103515245U;
constexpr std::uint32_t Increment = 12345U;

std::uint32_t state = 1;

}  // namespace

int nextRandom() {
  state = state * Multiplier + Increment;  // unsigned: wraps modulo 2^32
  return static_cast<int>((state >> 16U) & static_cast<std::uint32_t>(RandomMax));
}

void seedRandom(std::uint32_t seed) { state = seed; }

void seedRandomFromClock() { seedRandom(static_cast<std::uint32_t>(console::calendarNow())); }

void seedRandomForDrill() {
  seedRandomFromClock();
  // The draw is taken from the clock's state before seedRandom overwrites it.
  seedRandom(static_cast<std::uint32_t>(nextRandom()));
}

}  // namespace drill
