#pragma once
// Small signal pieces the synthesised instruments share: the fast sine of their oscillators, the
// 32-bit xorshift generator with fixed seeds, and the state-variable filter (four iterations per
// sample, low/high/band-pass by a mode byte, its coefficient from the cutoff by one sine).

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zunt::daw::dsp {

// floor through an integer conversion where the value fits one (the same result, cheaper
// without SSE4.1's rounding instruction).
inline float fast_floor(float x) {
    if (!(std::fabs(x) < 2.0e9f)) return std::floor(x);
    float t = static_cast<float>(static_cast<std::int32_t>(x));
    return t > x ? t - 1.0f : t;
}

// A sine of a phase in cycles: a parabola corrected toward the sine, within about 0.1 %.
inline float fsin(float p) {
    const float d = p - fast_floor(p + 0.5f);
    const float y = 8.0f * d * (1.0f - 2.0f * std::fabs(d));
    return y * (1.0f + 0.225f * (std::fabs(y) - 1.0f));
}

// A phase advanced by `step` cycles and kept in [0, 1) by taking off its integer part (skipped
// below 1, where that part is 0).
inline float advance_phase(float p, float step) {
    p += step;
    return p >= 1.0f ? p - std::trunc(p) : p;
}

// Four floats or four 32-bit integers in one register; comparisons give lanes of all ones or 0.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// The lane forms of the pieces above, four lanes a call, each lane's bits those of the scalar
// form on the same input: loads and stores, a choice by mask, |x|, `fast_floor`, `fsin` and
// `advance_phase`.
inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
inline F4 pick4(I4 mask, F4 yes, F4 no) {
    return std::bit_cast<F4>((std::bit_cast<I4>(yes) & mask) | (std::bit_cast<I4>(no) & ~mask));
}
inline F4 fabs4(F4 x) { return std::bit_cast<F4>(std::bit_cast<I4>(x) & 0x7fffffff); }

// Lanes of 2e9 or more (already whole) and NaN stay as they are, as `std::floor` leaves them.
inline F4 floor4(F4 x) {
    const I4 small = fabs4(x) < 2.0e9f;
    const F4 t = __builtin_convertvector(__builtin_convertvector(pick4(small, x, F4{}), I4), F4);
    return pick4(small, pick4(t > x, t - 1.0f, t), x);
}

inline F4 fsin4(F4 p) {
    const F4 d = p - floor4(p + 0.5f);
    const F4 y = 8.0f * d * (1.0f - 2.0f * fabs4(d));
    return y * (1.0f + 0.225f * (fabs4(y) - 1.0f));
}

// From 2^23 on a float is whole, so the part kept is q - q (0, or NaN for an infinity).
inline F4 advance_phase4(F4 p, F4 step) {
    const F4 q = p + step;
    const I4 small = q < 8388608.0f;
    const F4 whole = __builtin_convertvector(__builtin_convertvector(pick4(small, q, F4{}), I4), F4);
    return pick4(q >= 1.0f, pick4(small, q - whole, q - q), q);
}

// The same for phases in [0, 1) and steps in [0, 1) (the integer parts taken off are then 0 or 1,
// chosen by masks), cheaper: lanes outside `moving` keep their phase.
inline F4 advance_unit_phase4(F4 p, F4 step, I4 moving) {
    const I4 one = std::bit_cast<std::int32_t>(1.0f) + I4{};
    p += std::bit_cast<F4>(std::bit_cast<I4>(step) & moving);
    return p - std::bit_cast<F4>((p >= 1.0f) & one);
}
inline F4 unit_sine4(F4 p) {
    const I4 one = std::bit_cast<std::int32_t>(1.0f) + I4{};
    const F4 d = p - std::bit_cast<F4>((p + 0.5f >= 1.0f) & one);
    const F4 y = 8.0f * d * (1.0f - 2.0f * fabs4(d));
    return y * (1.0f + 0.225f * (fabs4(y) - 1.0f));
}

// x ^= x << 13; x ^= x >> 17; x ^= x << 5, a draw mapped to [0, 1) as x × 2^-32.
struct XorShift32 {
    std::uint32_t state;
    float draw() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) * 2.3283064e-10f;
    }
    float bipolar() { return 2.0f * draw() - 1.0f; }
};

enum SvfMode : std::uint8_t { kLowPass = 0, kHighPass = 1, kBandPass = 2 };

// The coefficient of a cutoff: 2 sin(π fc' / (4 sr)) at most 0.6, fc' within 20 Hz .. 0.45 sr.
inline float svf_coefficient(float cutoff, float rate) {
    const float fc = std::clamp(cutoff, 20.0f, std::max(20.0f, 0.45f * rate));
    return std::min(2.0f * std::sin(3.14159265f * fc / (4.0f * rate)), 0.6f);
}

struct StateVariableFilter {
    float low = 0;
    float band = 0;
    std::uint8_t mode = kLowPass;

    float run(float in, float g, float q) {
        float high = 0;
        for (int i = 0; i < 4; ++i) {
            high = in - low - q * band;
            band += g * high;
            low += g * band;
        }
        return mode == kLowPass ? low : mode == kHighPass ? high : band;
    }
    void clear() { low = band = 0; }
};

// State-variable filters side by side in lanes (a multiple of four), each with its input,
// coefficient, damping and mode, run together so that their independent chains overlap.
template <std::size_t Lanes>
struct SvfBank {
    static_assert(Lanes % 4 == 0);
    std::array<float, Lanes> low{};
    std::array<float, Lanes> band{};
    std::array<float, Lanes> in{};
    std::array<float, Lanes> out{};
    std::array<float, Lanes> g{};
    std::array<float, Lanes> q{};
    std::array<std::uint8_t, Lanes> mode{};

    // Four lanes at a time, each lane as `StateVariableFilter::run`.
    void run() {
        for (std::size_t i = 0; i < Lanes; i += 4) {
            F4 lo, bd, x, gi, qi, high{};
            std::memcpy(&lo, &low[i], sizeof lo);
            std::memcpy(&bd, &band[i], sizeof bd);
            std::memcpy(&x, &in[i], sizeof x);
            std::memcpy(&gi, &g[i], sizeof gi);
            std::memcpy(&qi, &q[i], sizeof qi);
            for (int k = 0; k < 4; ++k) {
                high = x - lo - qi * bd;
                bd += gi * high;
                lo += gi * bd;
            }
            std::memcpy(&low[i], &lo, sizeof lo);
            std::memcpy(&band[i], &bd, sizeof bd);
            const I4 m = {mode[i], mode[i + 1], mode[i + 2], mode[i + 3]};
            const I4 is_low = m == std::int32_t{kLowPass}, is_high = m == std::int32_t{kHighPass};
            const I4 chosen = (std::bit_cast<I4>(lo) & is_low) | (std::bit_cast<I4>(high) & is_high) |
                              (std::bit_cast<I4>(bd) & ~(is_low | is_high));
            std::memcpy(&out[i], &chosen, sizeof chosen);
        }
    }
};

}  // namespace zunt::daw::dsp
