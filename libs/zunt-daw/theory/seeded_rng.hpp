#pragma once
// The one deterministic random generator of generated parts and derived sounds: the published
// xorshift64* generator over one 64-bit word, seeded from part settings's seed. A part generated
// twice from the same settings gets the same notes because every generator draws from its own
// `SeededRng` in the order its code fixes; another order is other music, and saved part settings
// must regenerate the same notes. Used by one thread at a time, passed by mutable reference.

#include <cstdint>

namespace zunt::daw {

struct SeededRng {
    std::uint64_t state = 0;  // never 0: seeding makes it odd
};

// seed × 0x9E3779B97F4A7C15 with bit 0 cleared (after the product, so seeds 2k and 2k + 1
// differ), XOR 0xD1B54A32D192ED03.
inline SeededRng seeded_rng_new(std::uint64_t seed) {
    return {((seed * 0x9E3779B97F4A7C15ull) & ~std::uint64_t{1}) ^ 0xD1B54A32D192ED03ull};
}

// One xorshift step; the raw state, which a few generators use directly.
inline std::uint64_t rng_step(SeededRng& rng) {
    std::uint64_t s = rng.state;
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    rng.state = s;
    return s;
}

// The step's state times 0x2545F4914F6CDD1D (the state itself is not multiplied).
inline std::uint64_t rng_next_u64(SeededRng& rng) {
    return rng_step(rng) * 0x2545F4914F6CDD1Dull;
}

// [0, 1) from the top 53 bits.
inline double rng_next_unit(SeededRng& rng) {
    return static_cast<double>(rng_next_u64(rng) >> 11) * 0x1p-53;
}

// [0, n) for n > 0, by the remainder.
inline std::uint64_t rng_pick(SeededRng& rng, std::uint64_t n) {
    return rng_next_u64(rng) % n;
}

}  // namespace zunt::daw
