#pragma once
// The program's pseudo-random generator: one process-wide xoshiro256**
// state, the same sequence for a given seed on every build and platform.
// Not thread-safe; the program draws on its GUI thread only.
#include <cstdint>

namespace rtl {

// Seeds the generator from the clocks (once at program start).
void Randomize();
// Seeds the generator with a fixed value; the sequence that follows depends
// only on the seed.
void RandSeed(uint64_t seed);

// The next raw 64 bits.
uint64_t RandomBits();
// Uniform 0 <= r < range; 0 when range <= 0.
int64_t Random(int64_t range);
// Uniform 0 <= r < range over unsigned 64 bits; 0 when range is 0.
uint64_t RandomUInt64(uint64_t range);
// Uniform 0 <= r < 1 with 53 random bits.
double Random();

}  // namespace rtl
