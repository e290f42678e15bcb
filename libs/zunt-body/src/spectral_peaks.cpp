/*
 * Picks at most six of the strongest local maxima from a power spectrum and gives each a refined
 * frequency and a relative width. One scan over the bins gathers the candidates, a stable sort
 * puts the strongest first, and a greedy pass keeps a candidate only if no kept peak lies near it.
 * An input without positive power, or with an unusable size or rate, gives an empty list.
 */
#include "zunt/body/spectral_peaks.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::body {

std::vector<SpectralPeak> spectral_peaks(std::span<const float> power, std::size_t n, float sr) {
    std::vector<SpectralPeak> out;
    float c = 0.0f;
    for (const float p : power)
        if (p > c) c = p;  // NaN never compares greater
    if (c <= 0.0f || n == 0 || !(sr > 0.0f) || power.size() < 3) return out;

    const double nd = static_cast<double>(n), srd = sr;
    const std::size_t lo = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(40.0 * nd / srd)), 2);
    const std::size_t hi =
        std::min(static_cast<std::size_t>(std::floor(0.45 * nd)), power.size() - 2);
    std::vector<SpectralPeak> found;
    const auto log_power = [&](std::size_t k) { return std::log(std::max(double{power[k]}, 1e-30)); };
    for (std::size_t j = lo; j < hi; ++j) {
        const float p = power[j];
        // Strict on the left and loose on the right, so a flat top of equal bins counts once, at
        // its first bin.
        if (!(p > power[j - 1] && p > 0.001f * c && p >= power[j + 1])) continue;
        const double a = log_power(j - 1), b = log_power(j), g = log_power(j + 1);
        const double d = a - 2 * b + g;
        // Vertex of the parabola through the three log powers, in bins: logs 0, 2, 1 give d = -3
        // and an offset of about 0.17 towards the larger neighbour.
        const double offset = std::abs(d) > 1e-12 ? std::clamp((a - g) * 0.5 / d, -0.5, 0.5) : 0.0;
        const auto freq = static_cast<float>(srd * (static_cast<double>(j) + offset) / nd);
        const float half = p * 0.5f;
        std::size_t lower = std::max(j - 1, lo);
        while (lower > lo && power[lower] > half) --lower;
        std::size_t upper = j + 1;
        while (upper < hi && power[upper] > half) ++upper;
        const auto width =
            static_cast<float>(srd * static_cast<double>(upper - lower) / nd / freq);
        found.push_back({j, freq, p, width});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const SpectralPeak& x, const SpectralPeak& y) { return x.power > y.power; });
    for (const SpectralPeak& pk : found) {
        // A kept peak at 1000 Hz bars others within 60 Hz; below about 667 Hz the 40 Hz floor
        // decides.
        const bool near = std::any_of(out.begin(), out.end(), [&](const SpectralPeak& s) {
            return std::abs(s.freq - pk.freq) <= std::max(0.06f * s.freq, 40.0f);
        });
        if (near) continue;
        out.push_back(pk);
        if (out.size() == 6) break;
    }
    return out;
}

}  // namespace zunt::body
