#pragma once
// The synthesiser's sine of a phase in turns, sin(2 pi t), one value at a time and four at a time
// with the same operations in the same order, so a voice sounds the same bits whichever way its
// operators are computed. The whole turns are dropped exactly before the polynomial, so a large
// phase loses nothing to a rounded 2 pi t; the result is within 2.5e-7 of the sine (the polynomial
// of the script audio engine's mixer).

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "zunt/common/simd.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::music {

inline constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The whole part of x toward zero, as std::trunc gives it but without a library call: from 2^23
// up every float is whole.
inline float whole_part(float x) noexcept {
    return std::fabs(x) < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : x;
}

// sin(x) for |x| <= pi / 2, for floats and vectors of floats alike.
template <class F>
[[gnu::always_inline]] inline F sin_poly(F x) noexcept {
    const F x2 = x * x;
    return x * (1.0f +
                x2 * (-1.0f / 6 +
                      x2 * (1.0f / 120 +
                            x2 * (-1.0f / 5040 + x2 * (1.0f / 362880 - x2 * (1.0f / 39916800))))));
}

inline float sin_turns(float t) noexcept {
    const float whole = std::fabs(t) < 8388608.0f ? whole_part(t + std::copysign(0.5f, t)) : t;
    float r = t - whole;  // |r| <= 0.5; NaN and infinities give NaN
    // sin(pi - x) = sin x, without a branch that the phase would mispredict.
    r = std::min(r, 0.5f - r);
    r = std::max(r, -0.5f - r);
    return sin_poly(r * kTwoPi);
}

using Floats4 = simd::VecF<4>;

// sin_turns of four phases.
[[gnu::always_inline]] inline Floats4 sin_turns(Floats4 t) noexcept {
    using I = simd::VecI<4>;
    const auto bits = [](Floats4 v) { return std::bit_cast<I>(v); };
    const auto fabs = [&](Floats4 v) { return std::bit_cast<Floats4>(bits(v) & 0x7FFFFFFF); };
    const auto whole = [&](Floats4 v) {
        const Floats4 cut = __builtin_convertvector(__builtin_convertvector(v, I), Floats4);
        return fabs(v) < 8388608.0f ? cut : v;
    };
    const Floats4 half = std::bit_cast<Floats4>(
        bits(simd::splat<Floats4>(0.5f)) | (bits(t) & static_cast<std::int32_t>(0x80000000u)));
    Floats4 r = t - (fabs(t) < 8388608.0f ? whole(t + half) : t);
    r = simd::vmin(r, 0.5f - r);
    r = simd::vmax(r, -0.5f - r);
    return sin_poly(r * kTwoPi);
}

}  // namespace zunt::music

#pragma GCC diagnostic pop
