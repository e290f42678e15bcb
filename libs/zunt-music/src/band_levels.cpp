// Band levels of a track around a time, with the per-thread plan cache.
#include "zunt/music/band_levels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "zunt/canvas/convert.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::music {

namespace {

// The last transform this thread used here, with its window.
struct BandPlan {
    RealFft fft;
    std::vector<float> window;
    explicit BandPlan(std::size_t n) : fft(n), window(hann_window(n)) {}
};

BandPlan& band_plan(std::size_t n) {
    // Each thread has its own plan, so no lock is needed. The returned reference holds until the
    // same thread asks for another size, which destroys the old plan and its buffers.
    thread_local std::optional<BandPlan> plan;
    if (!plan || plan->fft.size() != n) plan.emplace(n);
    return *plan;
}

}  // namespace

std::size_t band_fft_size(std::uint64_t requested) {
    // Clamped before rounding, so bit_ceil never meets a value whose next power of two does not
    // fit: 65,537 becomes 65,536, and 100 rounds up to 128.
    const std::uint64_t clamped =
        std::min<std::uint64_t>(std::max<std::uint64_t>(requested, kMinBandFft), kMaxBandFft);
    return static_cast<std::size_t>(std::bit_ceil(clamped));
}

std::vector<float> track_band_levels(std::span<const float> mono, std::uint32_t rate,
                                     std::uint64_t size, std::size_t bands, float seconds) {
    bands = std::min(bands, kMaxBandCount);
    std::vector<float> levels(bands, 0.0f);
    if (rate == 0 || mono.empty() || bands == 0) return levels;
    const std::size_t n = band_fft_size(size), half = n / 2;

    // The comparison is false for NaN as well as for negative times, so both read the start of the
    // track.
    const float centre_f = seconds > 0.0f ? seconds * static_cast<float>(rate) : 0.0f;
    const auto centre = canvas::trunc_sat<std::uint64_t>(centre_f);
    const std::uint64_t start = centre < half ? 0 : centre - half;
    BandPlan& plan = band_plan(n);
    std::span<float> in = plan.fft.input();
    // The samples of the frame that lie in the track; a start past its end leaves none.
    const std::size_t present =
        start < mono.size()
            ? std::min<std::size_t>(n, mono.size() - static_cast<std::size_t>(start))
            : 0;
    // All n inputs are written, zeros included, since the cached plan's buffer still holds the
    // frame of an earlier call.
    for (std::size_t i = 0; i < n; ++i)
        in[i] = i < present ? mono[static_cast<std::size_t>(start) + i] * plan.window[i] : 0.0f;
    // One value short of the n / 2 + 1 bins, so the bin at half the sample rate is left out.
    std::vector<float> mags(half);
    plan.fft.magnitudes(mags);

    const float bin_width = static_cast<float>(rate) / static_cast<float>(n);
    // A full-scale sine on a bin has a magnitude of about n / 4 under the Hann window, so this
    // factor of 4 / n brings it to about 1: for 8,192 points, 2,048 / 2,048.
    const float scale = 2.0f / (static_cast<float>(n) * 0.5f);
    const float top = std::min(static_cast<float>(rate) * 0.5f, 16000.0f);
    const float ratio = top / 30.0f;
    const float g = static_cast<float>(bands);
    for (std::size_t j = 0; j < bands; ++j) {
        // Band edges lie at equal ratios from 30 Hz to the top. With 7 bands at 44,100 Hz and
        // 8,192 points, the first band runs from 30 to about 73.6 Hz; bins are 5.38 Hz wide, so it
        // takes bins 5 to 13.
        std::size_t lo = canvas::trunc_sat<std::size_t>(
            30.0f * std::pow(ratio, static_cast<float>(j) / g) / bin_width);
        // Bin 0, the constant offset, is never read, and lo stays below half so that lo + 1 is
        // still a valid end.
        lo = lo == 0 ? 1 : std::min(lo, half - 1);
        std::size_t hi = canvas::trunc_sat<std::size_t>(
            std::ceil(30.0f * std::pow(ratio, static_cast<float>(j + 1) / g) / bin_width));
        // At least one bin per band, which also keeps the division below from being by zero.
        hi = lo < hi ? std::min(hi, half) : lo + 1;
        float sum = 0.0f;
        for (std::size_t k = lo; k < hi; ++k) sum += mags[k];
        levels[j] = sum / static_cast<float>(hi - lo) * scale;
    }
    return levels;
}

}  // namespace zunt::music
