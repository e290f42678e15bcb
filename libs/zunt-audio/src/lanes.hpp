#pragma once
// The mixer's lanes (the common SIMD lanes: 4 floats on the baseline instruction set, 8 with AVX2),
// so that several sources of one kind advance together, and the sine, exponential and hyperbolic
// tangent the mixer computes on them. Each function is plain vector arithmetic, always inlined, so
// a group's state stays in registers across a block, and a lane's result never depends on the width
// or on its neighbours: a source gives the same bits alone, in a group of 4 or of 8.
//
// Accuracy: the sine is within 2.5e-7 of the exact value, the exponential within 4e-7 of it
// (relative) and the tangent within 2e-7.

#include <bit>
#include <cstdint>
#include <limits>
#include <numbers>

#include "zunt/common/simd.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::audio::lanes {

#define ZUNT_LANES [[gnu::always_inline]] inline

template <int N>
using Width = simd::Lanes<N>;
using simd::lane_index;
using simd::splat;

// The lane count of a vector type.
template <class V>
inline constexpr int kCount = static_cast<int>(sizeof(V) / 4);

template <class F>
using IntsOf = typename Width<kCount<F>>::I;

template <class I>
ZUNT_LANES bool any(I m) {
    return simd::any_lane(m);
}

template <class F>
ZUNT_LANES F to_f(IntsOf<F> v) {
    return __builtin_convertvector(v, F);
}

// Toward zero; only for lanes within the int range (the callers select the others away).
template <class F>
ZUNT_LANES IntsOf<F> to_i(F v) {
    return __builtin_convertvector(v, IntsOf<F>);
}

template <class F>
ZUNT_LANES F fabs(F x) {
    return std::bit_cast<F>(std::bit_cast<IntsOf<F>>(x) & 0x7FFFFFFF);
}

// x with the sign of s.
template <class F>
ZUNT_LANES F with_sign(F x, F s) {
    using I = IntsOf<F>;
    return std::bit_cast<F>(std::bit_cast<I>(x) |
                            (std::bit_cast<I>(s) & static_cast<std::int32_t>(0x80000000u)));
}

// The whole part toward zero, for every float (from 2^23 up every float is whole).
template <class F>
ZUNT_LANES F trunc(F x) {
    return fabs(x) < 8388608.0f ? to_f<F>(to_i(x)) : x;
}

// A phase keeps only its fraction (truncation toward zero).
template <class F>
ZUNT_LANES F wrap_phase(F p) {
    return p - trunc(p);
}

// Rounded half away from zero.
template <class F>
ZUNT_LANES F round_half_away(F x) {
    const F ax = fabs(x);
    F t = trunc(ax);
    t = ax - t >= 0.5f ? t + 1.0f : t;
    return with_sign(t, x);
}

// sin(2 pi t) for t in turns: the whole turns are dropped exactly before the polynomial, so a
// large phase loses nothing to a rounded 2 pi t.
template <class F>
ZUNT_LANES F sin_turns(F t) {
    const F half = t < 0.0f ? splat<F>(-0.5f) : splat<F>(0.5f);
    const F whole = fabs(t) < 8388608.0f ? to_f<F>(to_i(t + half)) : t;  // NaN and inf stay
    F r = t - whole;                                                     // |r| <= 0.5
    r = r > 0.25f ? 0.5f - r : r;                                        // sin(pi - x) = sin x
    r = r < -0.25f ? -0.5f - r : r;
    const F x = r * (2.0f * std::numbers::pi_v<float>);  // |x| <= pi / 2
    const F x2 = x * x;
    return x * (1.0f +
                x2 * (-1.0f / 6 +
                      x2 * (1.0f / 120 +
                            x2 * (-1.0f / 5040 + x2 * (1.0f / 362880 - x2 * (1.0f / 39916800))))));
}

// e^x: 0 below -103, infinity above 88.72.
template <class F>
ZUNT_LANES F exp(F x) {
    using I = IntsOf<F>;
    F xc = x < -103.0f ? splat<F>(-103.0f) : x;
    xc = xc > 88.72f ? splat<F>(88.72f) : xc;
    xc = xc == xc ? xc : splat<F>(0.0f);
    const F half = xc < 0.0f ? splat<F>(-0.5f) : splat<F>(0.5f);
    const I ki = to_i(xc * 1.44269504f + half);
    const F k = to_f<F>(ki);
    const F f = (xc - k * 0.693145752f) - k * 1.42860677e-6f;  // ln 2 in two parts
    const F p =
        1.0f +
        f * (1.0f +
             f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720))))));
    // 2^k in two factors, so that k down to -149 still makes a (subnormal) number.
    const I h = ki >> 1;
    const F a = std::bit_cast<F>((h + 127) << 23);
    const F b = std::bit_cast<F>((ki - h + 127) << 23);
    F out = p * a * b;
    out = x < -103.0f ? splat<F>(0.0f) : out;
    out = x > 88.72f ? splat<F>(std::numeric_limits<float>::infinity()) : out;
    return x == x ? out : x;
}

template <class F>
ZUNT_LANES F tanh(F x) {
    const F ax = fabs(x);
    const F x2 = x * x;
    const F small = x * (1.0f + x2 * (-1.0f / 3 + x2 * (2.0f / 15 - x2 * (17.0f / 315))));
    const F large = with_sign(1.0f - 2.0f / (exp(2.0f * ax) + 1.0f), x);
    return ax < 0.0625f ? small : large;
}

}  // namespace zunt::audio::lanes

#pragma GCC diagnostic pop
