// Onset envelope, tempo, onsets and the beat grid.
#include "zunt/music/tempo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame_chunks.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::music {

using canvas::trunc_sat;

namespace {

// Envelope frames per minute at a rate: F = rate × (1 ÷ 512) × 60.
float frames_per_minute(std::uint32_t rate) {
    // At 44,100 Hz this is about 5,168, so a beat of 43 frames is 5,168 / 43, or about 120.2 beats
    // per minute.
    return static_cast<float>(rate) * (1.0f / 512.0f) * 60.0f;
}

}  // namespace

// Each value is the sum over all bins of how much the magnitude rose since the previous frame;
// falls are left out, so the end of a note does not count. The sums are then divided by the
// largest, which becomes 1.
std::vector<float> onset_envelope(std::span<const float> mono) {
    constexpr std::size_t kBins = MagnitudeFrames::kBins;
    const std::size_t count = magnitude_frame_count(mono.size());
    if (count < 2) return {};
    std::vector<float> env(count, 0.0f);
    // A range writes only its own part of `env` and computes the preceding frame itself, so no
    // range waits for another. For frames 10 to 19 it transforms 9 to 19.
    detail::over_frame_ranges(count, [&](std::size_t begin, std::size_t end) {
        // The frames of the range and the one before it: flux needs each frame's predecessor.
        const std::size_t first = begin == 0 ? 0 : begin - 1;
        std::vector<float> mags((end - first) * kBins);
        detail::frames_into(mono, first, end - first, mags);
        // Frame 0 has no predecessor and keeps the 0 it was created with.
        for (std::size_t j = std::max<std::size_t>(begin, 1); j < end; ++j) {
            const float* now = mags.data() + (j - first) * kBins;
            const float* before = now - kBins;
            float flux = 0.0f;
            for (std::size_t k = 0; k < kBins; ++k) {
                const float rise = now[k] - before[k];
                flux += rise > 0.0f ? rise : 0.0f;  // a NaN rise adds nothing
            }
            env[j] = flux;
        }
    });
    const float top = max_skipping_nan(env);
    // Silence has a top of 0; dividing by it would fill the envelope with NaN.
    if (top > 0.0f)
        for (float& v : env) v /= top;
    return env;
}

// A lag of 80 frames at 44,100 Hz is 64.6 beats per minute, which doubles to 129.2; a lag of 28 is
// 184.6, which halves to 92.3.
float tempo_of_lag(std::uint32_t rate, std::size_t lag) {
    float bpm = frames_per_minute(rate) / static_cast<float>(std::max<std::size_t>(lag, 1));
    // Neither loop below would end for a wrong value: 0 stays 0 when doubled and an infinity stays
    // infinite when halved.
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) return 0.0f;
    while (bpm < 70.0f) bpm *= 2.0f;
    while (bpm > 170.0f) bpm *= 0.5f;
    return std::round(bpm * 10.0f) / 10.0f;
}

// Compares the envelope with itself shifted by each lag and takes the lag that agrees best.
// Returns 0 when there is no tempo to give.
float estimate_bpm_of_envelope(std::span<const float> env, std::uint32_t rate) {
    const std::size_t n = env.size();
    if (n < 16) return 0.0f;
    // An envelope without any flux has no tempo (every lag would score 0).
    if (!(max_skipping_nan(env) > 0.0f)) return 0.0f;
    const float f = frames_per_minute(rate);
    // Lags from 200 down to 60 beats per minute: 25 to 87 frames at 44,100 Hz. The cap at n / 2
    // keeps at least half of the envelope overlapping at every lag.
    const std::size_t shortest = std::max<std::size_t>(trunc_sat<std::size_t>(f / 200.0f), 1);
    const std::size_t longest = std::min(trunc_sat<std::size_t>(std::ceil(f / 60.0f)), n / 2);
    // Also keeps `span` above 0, which the weight divides by.
    if (longest <= shortest) return 0.0f;

    float sum = 0.0f;
    for (float v : env) sum += v;
    // Without taking off the mean, a steady level would count as agreement and favour short lags,
    // which sum more products.
    const float mean = sum / static_cast<float>(n);
    std::vector<float> c(n);
    for (std::size_t i = 0; i < n; ++i) c[i] = env[i] - mean;

    const float middle = static_cast<float>(shortest + longest) * 0.5f;
    const float span = static_cast<float>(longest - shortest);
    std::size_t best = shortest;
    float best_score = std::numeric_limits<float>::lowest();
    for (std::size_t lag = shortest; lag <= longest; ++lag) {
        float r = 0.0f;
        for (std::size_t i = 0; i + lag < n; ++i) r += c[i] * c[i + lag];
        // A mild preference for the middle of the range: the weight is 1 there and falls to 0.925
        // at either end.
        const float weight = 1.0f - 0.15f * std::fabs(static_cast<float>(lag) - middle) / span;
        const float score = weight * r;
        // On a tie the shorter lag stays, and a NaN score never wins.
        if (score > best_score) {
            best_score = score;
            best = lag;
        }
    }
    return tempo_of_lag(rate, best);
}

float estimate_bpm(std::span<const float> mono, std::uint32_t rate) {
    return estimate_bpm_of_envelope(onset_envelope(mono), rate);
}

// An onset is a local peak that also stands 0.08 above the mean of up to 17 frames around it.
std::vector<float> onsets_of_envelope(std::span<const float> env, std::uint32_t rate) {
    const std::size_t n = env.size();
    std::vector<float> times;
    if (n < 3 || rate == 0) return times;
    const float seconds_per_frame = 512.0f / static_cast<float>(rate);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // The window is clipped at the ends and the mean divides by its real length: in a long
        // envelope frame 1 averages frames 0 to 9.
        const std::size_t lo = i >= 8 ? i - 8 : 0, hi = std::min(i + 8, n - 1);
        float sum = 0.0f;
        for (std::size_t j = lo; j <= hi; ++j) sum += env[j];
        const float threshold = sum / static_cast<float>(hi - lo + 1) + 0.08f;
        // Strict on the left and not on the right, so a plateau such as 0, 1, 1, 0 counts once, at
        // its first frame.
        if (env[i] > env[i - 1] && env[i] > threshold && env[i] >= env[i + 1])
            times.push_back(static_cast<float>(i) * seconds_per_frame);
    }
    return times;
}

std::vector<float> detect_onsets(std::span<const float> mono, std::uint32_t rate) {
    return onsets_of_envelope(onset_envelope(mono), rate);
}

// One envelope serves both the tempo and the onsets, so the transforms run once.
std::vector<float> beat_grid(std::span<const float> mono, std::uint32_t rate) {
    const std::vector<float> env = onset_envelope(mono);
    const float bpm = estimate_bpm_of_envelope(env, rate);
    std::vector<float> beats;
    if (!(bpm > 0.0f)) return beats;
    const float period = 60.0f / bpm;
    const float length =
        static_cast<float>(mono.size()) / static_cast<float>(std::max<std::uint32_t>(rate, 1));
    const std::vector<float> onsets = onsets_of_envelope(env, rate);
    // Folds the first onset back to the earliest beat in step with it: with a period of 0.5 an
    // onset at 0.8 starts the grid at 0.3. Without onsets the grid starts at 0.
    float t = std::fmod(onsets.empty() ? 0.0f : onsets.front(), period);
    while (t < length) {
        // Only the stored time is rounded to milliseconds; `t` keeps its precision, so the
        // rounding does not add up from beat to beat.
        beats.push_back(std::round(t * 1000.0f) / 1000.0f);
        const float next = t + period;
        if (next == t) break;  // so far out that a period no longer moves the time
        t = next;
    }
    return beats;
}

}  // namespace zunt::music
