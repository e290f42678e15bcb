// Pitch detection, pitch scoring and the timing judgement.
#include "zunt/music/pitch.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/common/simd.hpp"
#include "zunt/music/fft.hpp"

// The lag loop is built for AVX2 and the baseline and chosen at load time; its vectors never
// cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::music {

namespace {

constexpr int kLanes = 8;
using Vec = simd::VecF<kLanes>;

// For lags first .. first + 7 at once (every lane summing in the scalar order):
//   a(τ) = Σ x[k]·x[k+τ] and m(τ) = Σ (x[k+τ]² + x[k]²) over k = 0 .. n − τ − 1.
// `sq` holds x². Lanes whose lag exceeds `last` are left alone.
[[gnu::target_clones("avx2", "default")]] void lag_sums(const float* x, const float* sq,
                                                        std::size_t n, std::size_t first,
                                                        std::size_t last, float* a_out,
                                                        float* m_out) {
    // Every lane runs k up to n − τ − 1 of its own lag: together up to n − (first + 7) − 1, then
    // each lane finishes alone.
    const std::size_t lanes = std::min<std::size_t>(kLanes, last - first + 1);
    const std::size_t common = n - (first + kLanes - 1);  // k < common is valid for all 8 lags
    Vec a = {}, m = {};
    for (std::size_t k = 0; k < common; ++k) {
        Vec y, y2;
        std::memcpy(&y, x + k + first, sizeof y);
        std::memcpy(&y2, sq + k + first, sizeof y2);
        a += simd::splat<Vec>(x[k]) * y;
        m += y2 + simd::splat<Vec>(sq[k]);
    }
    for (std::size_t l = 0; l < lanes; ++l) {
        float al = a[l], ml = m[l];
        const std::size_t tau = first + l;
        for (std::size_t k = common; k + tau < n; ++k) {
            al += x[k] * x[k + tau];
            ml += sq[k + tau] + sq[k];
        }
        a_out[l] = al;
        m_out[l] = ml;
    }
}

}  // namespace

LagRange pitch_lag_range(std::size_t samples, std::uint32_t rate) {
    const float r = static_cast<float>(rate);
    LagRange range;
    range.shortest = std::max<std::uint64_t>(canvas::trunc_sat<std::uint64_t>(r / 1000.0f), 2);
    range.longest = std::min<std::uint64_t>(canvas::trunc_sat<std::uint64_t>(std::ceil(r / 55.0f)),
                                            samples / 2);
    return range;
}

std::optional<float> detect_pitch(std::span<const float> x, std::uint32_t rate) {
    const std::size_t n = x.size();
    if (n < 256) return std::nullopt;
    float energy = 0.0f;
    for (float v : x) energy += v * v;
    if (!(std::sqrt(energy / static_cast<float>(n)) >= 0.001f)) return std::nullopt;
    const LagRange range = pitch_lag_range(n, rate);
    if (range.empty()) return std::nullopt;
    const std::size_t lo = range.shortest, hi = range.longest;  // hi ≤ n/2, so small

    std::vector<float> sq(n);
    for (std::size_t k = 0; k < n; ++k) sq[k] = x[k] * x[k];
    // d(τ) for τ in lo .. hi, at d[τ − lo]. The lanes' reads reach index first + 7 + common − 1 =
    // n − 1 at most, so no lane reads past the samples.
    std::vector<float> d(hi - lo + 1);
    float a[kLanes], m[kLanes];
    for (std::size_t first = lo; first <= hi; first += kLanes) {
        const std::size_t last = std::min(hi, first + kLanes - 1);
        lag_sums(x.data(), sq.data(), n, first, last, a, m);
        for (std::size_t l = 0; first + l <= last; ++l)
            d[first + l - lo] = m[l] > 0.0f ? 2.0f * a[l] / m[l] : 0.0f;
    }
    const auto at = [&](std::size_t tau) { return d[tau - lo]; };
    const float peak = max_skipping_nan(d);
    if (peak < 0.3f) return std::nullopt;
    const float threshold = 0.85f * peak;
    for (std::size_t tau = lo + 1; tau < hi; ++tau) {
        const float before = at(tau - 1), here = at(tau), after = at(tau + 1);
        if (!(here > threshold && here >= before && here >= after)) continue;
        const float curve = before - 2.0f * here + after;
        const float offset = std::fabs(curve) > 1e-9f ? (before - after) * 0.5f / curve : 0.0f;
        const float refined = static_cast<float>(tau) + offset;
        if (!(refined > 0.0f)) return std::nullopt;
        return static_cast<float>(rate) / refined;
    }
    return std::nullopt;
}

float pitch_match_score(float a, float b) {
    if (!(a > 0.0f) || !(b > 0.0f)) return 0.0f;
    const float pa = 12.0f * std::log2(a / 440.0f) + 69.0f;
    const float pb = 12.0f * std::log2(b / 440.0f) + 69.0f;
    const float cents = std::fmod(std::fabs(pa - pb) * 100.0f, 1200.0f);
    const float other = 1200.0f - cents;
    const float distance = std::isnan(other) ? cents : std::min(cents, other);
    const float score = 1.0f - distance / 100.0f;
    if (!(score > 0.0f)) return 0.0f;  // also an infinite frequency, whose distance is NaN
    return std::min(score, 1.0f);
}

int music_judge(float error_ms) {
    const float x = std::fabs(error_ms);
    if (x <= 30.0f) return 0;
    if (x <= 60.0f) return 1;
    if (x <= 100.0f) return 2;
    if (x <= 140.0f) return 3;
    return 4;
}

std::string_view music_grade_name(std::int32_t grade) {
    switch (grade) {
        case 0: return "PERFECT";
        case 1: return "GREAT";
        case 2: return "GOOD";
        case 3: return "OK";
        default: return "MISS";
    }
}

}  // namespace zunt::music
