// The spectrum steps of the estimate: the averaged power spectrum and its strongest peaks.
#include <algorithm>
#include <cmath>

#include "zunt/body/analysis.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {

// Averages |bin|² over frames that start every n/2 samples, so neighbours overlap by half. The
// first frame runs even when the input is shorter than n; later ones must fit whole. With n = 1024
// and 2048 samples, frames start at 0, 512 and 1024.
std::vector<float> power_spectrum_average(std::span<const float> samples, StftAnalyser& plan) {
    const std::size_t n = plan.size();
    std::vector<double> sums(n / 2 + 1, 0.0);
    std::size_t frames = 0;
    for (std::size_t at = 0; frames == 0 || (samples.size() >= n && at <= samples.size() - n);
         at += n / 2) {
        const auto bins = plan.forward(samples, at);
        for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += std::norm(bins[k]);
        ++frames;
    }
    std::vector<float> mean(sums.size());
    for (std::size_t k = 0; k < sums.size(); ++k)
        mean[k] = static_cast<float>(sums[k] / static_cast<double>(frames));
    return mean;
}

namespace {

// A bin index from a frequency expression, saturating (a rate of 0 or NaN gives huge or 0).
std::size_t bin_index(double v) {
    return canvas::trunc_sat<std::size_t>(v);
}

}  // namespace

std::vector<SpectralPeak> spectral_peaks(std::span<const float> power, std::size_t n, float sr) {
    float c = 0;
    for (float p : power) c = p > c ? p : c;  // NaN compares false and is skipped
    // With fewer than three bins no bin has two neighbours, and size() - 2 below could wrap.
    if (c <= 0 || power.size() < 3) return {};
    const double rate = sr, size = static_cast<double>(n);
    // At 48 kHz and n = 4096, 40 Hz falls at bin 3.41, so lo is 4; hi is 1843, exclusive. These
    // bounds keep j - 1 and j + 1 inside the array.
    const std::size_t lo = std::max<std::size_t>(bin_index(std::ceil(40.0 * size / rate)), 2);
    const std::size_t hi = std::min(bin_index(std::floor(0.45 * size)), power.size() - 2);
    std::vector<SpectralPeak> found;
    for (std::size_t j = lo; j < hi; ++j) {
        const float pj = power[j];
        // Strict on the left only, so a flat top such as 1, 5, 5, 1 counts once, at its left bin.
        if (!(pj > power[j - 1] && pj > 0.001f * c && pj >= power[j + 1])) continue;
        const double a = std::log(std::max(static_cast<double>(power[j - 1]), 1e-30));
        const double b = std::log(static_cast<double>(pj));
        const double g = std::log(std::max(static_cast<double>(power[j + 1]), 1e-30));
        const double d = a - 2 * b + g;
        // Vertex of the parabola through the three log powers, in bins from j: logs 0, 2, 1 give d
        // = -3 and an offset of +1/6, towards the stronger neighbour.
        const double offset = std::abs(d) > 1e-12 ? std::clamp((a - g) * 0.5 / d, -0.5, 0.5) : 0;
        const double freq = rate * (static_cast<double>(j) + offset) / size;
        const float half = pj * 0.5f;
        // Without a half-power crossing on a side, the search limit stands in for it.
        std::size_t lower = lo, upper = hi;
        for (std::size_t k = j; k-- > lo;)
            if (power[k] <= half) {
                lower = k;
                break;
            }
        for (std::size_t k = j + 1; k < hi; ++k)
            if (power[k] <= half) {
                upper = k;
                break;
            }
        const double width = rate * static_cast<double>(upper - lower) / size / freq;
        found.push_back({j, static_cast<float>(freq), pj, static_cast<float>(width)});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const SpectralPeak& x, const SpectralPeak& y) { return x.power > y.power; });
    std::vector<SpectralPeak> chosen;
    for (const SpectralPeak& p : found) {
        // Stronger peaks come first and win: one at 1000 Hz drops others within 60 Hz, one at 500
        // Hz within 40 Hz.
        const bool near = std::any_of(chosen.begin(), chosen.end(), [&](const SpectralPeak& s) {
            return std::abs(p.freq - s.freq) <= std::max(0.06f * s.freq, 40.0f);
        });
        if (!near) chosen.push_back(p);
        if (chosen.size() == 6) break;
    }
    return chosen;
}

}  // namespace zunt::body
