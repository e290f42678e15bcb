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
#include <type_traits>

#include "zunt/common/simd.hpp"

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

// Four or eight floats or 32-bit integers side by side (the shared SIMD kit's lanes);
// comparisons give lanes of all ones or 0.
using F4 = simd::VecF<4>;
using I4 = simd::VecI<4>;
using F8 = simd::VecF<8>;
using I8 = simd::VecI<8>;
template <typename V>
using LaneMask = decltype(V{} < V{});

// The lane forms of the pieces above on a vector of either width, each lane's bits those of the
// scalar form on the same input: a choice by mask, |x|, `fast_floor`, `fsin` and
// `advance_phase`. Always inlined, so that a caller built for wider registers keeps them, and
// vectors never cross a call (so the notes on their passing are silenced here). Their bit casts
// are the compiler's own: std::bit_cast is a call in an unoptimised build, made without the
// caller's wider registers, and a vector passed across it is read wrongly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename V>
ZUNT_VEC V vpick(const LaneMask<V>& mask, const V& yes, const V& no) {
    using M = LaneMask<V>;
    return __builtin_bit_cast(
        V, (__builtin_bit_cast(M, yes) & mask) | (__builtin_bit_cast(M, no) & ~mask));
}
template <typename V>
ZUNT_VEC V vabs(const V& x) {
    return __builtin_bit_cast(V, __builtin_bit_cast(LaneMask<V>, x) & 0x7fffffff);
}

// Lanes of 2e9 or more (already whole) and NaN stay as they are, as `std::floor` leaves them.
template <typename V>
ZUNT_VEC V vfloor(const V& x) {
    const auto small = vabs(x) < 2.0e9f;
    const V t =
        __builtin_convertvector(__builtin_convertvector(vpick(small, x, V{}), LaneMask<V>), V);
    return vpick(small, vpick(t > x, t - 1.0f, t), x);
}

template <typename V>
ZUNT_VEC V vsin(const V& p) {
    const V d = p - vfloor(p + 0.5f);
    const V y = 8.0f * d * (1.0f - 2.0f * vabs(d));
    return y * (1.0f + 0.225f * (vabs(y) - 1.0f));
}

// From 2^23 on a float is whole, so the part kept is q - q (0, or NaN for an infinity).
template <typename V>
ZUNT_VEC V vadvance_phase(const V& p, const V& step) {
    const V q = p + step;
    const auto small = q < 8388608.0f;
    const V whole =
        __builtin_convertvector(__builtin_convertvector(vpick(small, q, V{}), LaneMask<V>), V);
    return vpick(q >= 1.0f, vpick(small, q - whole, q - q), q);
}

// The same for phases in [0, 1) and steps in [0, 1) (the integer parts taken off are then 0 or 1,
// chosen by masks), cheaper: lanes outside `moving` keep their phase.
template <typename V>
ZUNT_VEC V vadvance_unit_phase(const V& phase, const V& step, const LaneMask<V>& moving) {
    using M = LaneMask<V>;
    const M one = std::bit_cast<std::int32_t>(1.0f) + M{};
    const V p = phase + __builtin_bit_cast(V, __builtin_bit_cast(M, step) & moving);
    return p - __builtin_bit_cast(V, (p >= 1.0f) & one);
}
template <typename V>
ZUNT_VEC V vunit_sine(const V& p) {
    using M = LaneMask<V>;
    const M one = std::bit_cast<std::int32_t>(1.0f) + M{};
    const V d = p - __builtin_bit_cast(V, (p + 0.5f >= 1.0f) & one);
    const V y = 8.0f * d * (1.0f - 2.0f * vabs(d));
    return y * (1.0f + 0.225f * (vabs(y) - 1.0f));
}

// The same names on one float, so that a computation written once over lanes also runs on a
// single voice: the scalar forms above, with the bits the lane forms promise.
inline float vpick(bool pick, float yes, float no) {
    return pick ? yes : no;
}
inline float vabs(float x) {
    return std::fabs(x);
}
inline float vsin(float p) {
    return fsin(p);
}

// tanh within 4e-7 of its size: a rational function of degree 13 over 6 of x clamped to
// ±7.9053, x itself below 4e-4 in size; on one float or on lanes, with the same operations in
// the same order (the one-float names follow).
template <typename V>
ZUNT_VEC V rational_tanh(const V& a) {
    constexpr float kEdge = 7.90531110763549805f;
    const V x = simd::vmax(simd::vmin(a, V{} + kEdge), V{} - kEdge);
    const V x2 = x * x;
    V p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    p = x * p;
    V q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return vpick(vabs(a) < 0.0004f, a, p / q);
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

// A sample of state-variable filters side by side in lanes, each lane as
// `StateVariableFilter::run` with its state (low, band), input, coefficient, damping and mode.
template <typename V>
ZUNT_VEC V svf_lanes(V& lo, V& bd, const V& x, const V& g, const V& q, const LaneMask<V>& mode) {
    V high{};
    for (int k = 0; k < 4; ++k) {
        high = x - lo - q * bd;
        bd += g * high;
        lo += g * bd;
    }
    return vpick(mode == std::int32_t{kLowPass}, lo,
                 vpick(mode == std::int32_t{kHighPass}, high, bd));
}

// State-variable filters side by side in lanes (a multiple of four, at most 64), each with its
// input, coefficient, damping and mode, run together so that their independent chains overlap.
template <std::size_t Lanes>
struct SvfBank {
    static_assert(Lanes % 4 == 0 && Lanes <= 64);
    std::array<float, Lanes> low{};
    std::array<float, Lanes> band{};
    std::array<float, Lanes> in{};
    std::array<float, Lanes> out{};
    std::array<float, Lanes> g{};
    std::array<float, Lanes> q{};
    std::array<std::uint8_t, Lanes> mode{};

    // Eight lanes at a time where they divide, else four, each lane as
    // `StateVariableFilter::run`: the groups holding a lane of `busy` (bit i for lane i); the
    // others keep their state and output, so that the cost follows the lanes in use.
    [[gnu::always_inline]] void run(std::uint64_t busy = ~std::uint64_t{0}) {
        using V = std::conditional_t<Lanes % 8 == 0, F8, F4>;
        using M = LaneMask<V>;
        constexpr std::size_t width = sizeof(V) / sizeof(float);
        constexpr std::uint64_t group = (std::uint64_t{1} << width) - 1;
        for (std::size_t i = 0; i < Lanes; i += width) {
            if (((busy >> i) & group) == 0) continue;
            V lo = simd::load<V>(&low[i]), bd = simd::load<V>(&band[i]);
            M m;
            for (std::size_t j = 0; j < width; ++j) m[j] = mode[i + j];
            simd::store(&out[i], svf_lanes(lo, bd, simd::load<V>(&in[i]), simd::load<V>(&g[i]),
                                           simd::load<V>(&q[i]), m));
            simd::store(&low[i], lo);
            simd::store(&band[i], bd);
        }
    }
};

#pragma GCC diagnostic pop

}  // namespace zunt::daw::dsp
