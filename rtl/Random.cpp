/*
 * Produces pseudo-random numbers from a single state of four words. Seeding spreads one 64-bit
 * value over these words, and RandomBits steps them. The ranged and floating-point draws are built
 * on RandomBits, so each of them advances the same sequence.
 */
#include "rtl/Random.h"

#include <chrono>

namespace rtl {
namespace {

struct GeneratorState {
    uint64_t s[4];
};

uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Seed(GeneratorState& g, uint64_t seed) {
    // SplitMix64 never gives four zero words, so the state is valid.
    for (uint64_t& word : g.s) word = SplitMix64(seed);
}

GeneratorState& State() {
    // Seeded with 0 on first use, so draws made before any seeding follow a fixed sequence.
    static GeneratorState state = [] {
        GeneratorState g{};
        Seed(g, 0);
        return g;
    }();
    return state;
}

// k must lie in 1 to 63; a shift by 64 is undefined.
inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Randomize() {
    const uint64_t wall = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    const uint64_t mono = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    RandSeed(wall ^ Rotl(mono, 32));
}

void RandSeed(uint64_t seed) { Seed(State(), seed); }

uint64_t RandomBits() {
    uint64_t* s = State().s;
    // Taken from the state before it is stepped; the updates below depend on their order.
    const uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

uint64_t RandomUInt64(uint64_t range) {
    if (range == 0) return 0;
    // Values below 2^64 mod range would make the low results more likely.
    const uint64_t threshold = (0 - range) % range;
    uint64_t x = RandomBits();
    while (x < threshold) x = RandomBits();
    return x % range;
}

int64_t Random(int64_t range) {
    if (range <= 0) return 0;
    return int64_t(RandomUInt64(uint64_t(range)));
}

// The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up to
// 1.
double Random() { return double(RandomBits() >> 11) * 0x1.0p-53; }

}  // namespace rtl
