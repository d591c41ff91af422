// The drill's only source of randomness.
//
// A linear congruential generator with one 32-bit state for the whole process:
//   state = state * 1103515245 + 12345   (mod 2^32)
//   draw  = (state / 65536) mod 32768    (bits 16 to 30 of the new state)
// These are the constants of the sample rand() printed in POSIX, so one seed
// fixes the whole sequence of problems on every platform. The state is 1 until
// it is first seeded.
#pragma once

#include <cstdint>

namespace drill {

/// Largest value nextRandom returns.
constexpr int RandomMax = 32767;

/// Advances the state by one step and returns a value from 0 to 32767.
int nextRandom();

/// The state becomes the bit pattern of `seed`.
void seedRandom(std::uint32_t seed);

/// The state becomes the low 32 bits of the current calendar time.
void seedRandomFromClock();

/// How the drill starts: seeded from the clock, then reseeded with the first
/// draw, so a run starts from one of 32768 states.
void seedRandomForDrill();

}  // namespace drill
