#pragma once
// The filter kit of the vocal effects ("Vocal Halo", "Vox Reverb", "Vox Filter"): a biquad in
// double precision (transposed direct form II, no denormal flushing: its doubles reach the
// denormal range far later than an f32 state would) with the cookbook designs, and the one-pole
// envelope follower. A design writes the coefficients only, so a filter redesigned while it runs
// keeps its state. Every design first clamps its frequency to 10 Hz .. 0.49 × the rate.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace zunt::daw::dsp {

struct VocalBiquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // divided by a0
    double s1 = 0, s2 = 0;

    double run(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    float run(float x) { return static_cast<float>(run(static_cast<double>(x))); }
};

// cos w and sin w of a design frequency.
struct VocalOmega {
    double c, s;
};
inline VocalOmega vocal_omega(double hz, double rate) {
    const double f = std::clamp(hz, 10.0, 0.49 * rate);
    const double w = 2.0 * std::numbers::pi * f / rate;
    return {std::cos(w), std::sin(w)};
}

inline void vocal_set(VocalBiquad& f, double b0, double b1, double b2, double a0, double a1,
                      double a2) {
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
}

// High-pass with α = sin w / `alpha_div` (1.4142 gives Q ≈ 0.7071; 2Q gives Q).
inline void vocal_highpass(VocalBiquad& f, double hz, double rate, double alpha_div = 1.4142) {
    const auto [c, s] = vocal_omega(hz, rate);
    const double alpha = s / alpha_div;
    vocal_set(f, (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

inline void vocal_lowpass(VocalBiquad& f, double hz, double rate, double alpha_div = 1.4142) {
    const auto [c, s] = vocal_omega(hz, rate);
    const double alpha = s / alpha_div;
    vocal_set(f, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// Band-pass of 0 dB at the centre.
inline void vocal_bandpass(VocalBiquad& f, double hz, double q, double rate) {
    const auto [c, s] = vocal_omega(hz, rate);
    const double alpha = s / (2 * q);
    vocal_set(f, alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

// Shelves of slope 1 with `db` of gain.
inline void vocal_high_shelf(VocalBiquad& f, double hz, double db, double rate) {
    const auto [c, s] = vocal_omega(hz, rate);
    const double a = std::pow(10.0, db / 40), alpha = s * 0.70710678, r = 2 * std::sqrt(a) * alpha;
    vocal_set(f, a * ((a + 1) + (a - 1) * c + r), -2 * a * ((a - 1) + (a + 1) * c),
              a * ((a + 1) + (a - 1) * c - r), (a + 1) - (a - 1) * c + r,
              2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - r);
}

inline void vocal_low_shelf(VocalBiquad& f, double hz, double db, double rate) {
    const auto [c, s] = vocal_omega(hz, rate);
    const double a = std::pow(10.0, db / 40), alpha = s * 0.70710678, r = 2 * std::sqrt(a) * alpha;
    vocal_set(f, a * ((a + 1) - (a - 1) * c + r), 2 * a * ((a - 1) - (a + 1) * c),
              a * ((a + 1) - (a - 1) * c - r), (a + 1) + (a - 1) * c + r,
              -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - r);
}

// What the filters and lines are fed for an input sample: a non-finite one is taken as silence, so
// one bad sample costs that sample and never leaves a filter state or line that stays NaN.
inline float vocal_finite(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

// x mod n for x below 2n: a delay line's read position, with one compare where a division would
// cost dozens of cycles per read.
inline std::size_t vocal_wrap(std::size_t x, std::size_t n) {
    return x >= n ? x - n : x;
}

// Follows |x| with separate rise and fall coefficients 1 − e^(−1/(t·rate)).
struct VocalFollower {
    float value = 0;
    float k_att = 1, k_rel = 1;

    VocalFollower() = default;
    VocalFollower(double attack_s, double release_s, double rate)
        : k_att(static_cast<float>(1 - std::exp(-1 / (attack_s * rate)))),
          k_rel(static_cast<float>(1 - std::exp(-1 / (release_s * rate)))) {}
    float follow(float x) {
        const float a = std::fabs(x);
        value += (a - value) * (a > value ? k_att : k_rel);
        return value;
    }
};

}  // namespace zunt::daw::dsp
