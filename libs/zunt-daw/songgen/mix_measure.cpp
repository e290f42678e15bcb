/*
 * Measures a stereo signal in four passes over the same interleaved samples: levels and stereo
 * width, gated loudness, how often it plays, and spectrum. mixai_analyse_tracks checks the input
 * first and then runs the passes, each of which writes its own fields of one MixMeasure and reads
 * none from another pass. The last three return early when the signal is too short or too quiet
 * for them, and their fields then keep the defaults.
 */
#include "songgen/mix_measure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "zunt/music/fft.hpp"

namespace zunt::daw {
namespace {

// Frames per transform, so a bin is rate / 2048 wide: about 23.4 Hz at 48 kHz.
constexpr std::size_t kMeasureWindow = 2048;

// Takes a power, not an amplitude, hence the factor 10: a power of 0.5 gives about -3 dB. The
// floor of 1e-12 makes silence -120 dB instead of minus infinity.
float db(double x) {
    return 10.0f * std::log10(std::max(static_cast<float>(x), 1e-12f));
}

// A biquad of the cookbook's form in direct form I, its coefficients normalised by a0.
struct Biquad {
    // The five coefficients must stay first and in this order, since the design functions fill
    // them by position and leave the state below at zero.
    float b0, b1, b2, a1, a2;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value moves on before the newer one overwrites it; swapped, both would hold
        // the same sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting of ITU-R BS.1770: its high shelf (+4 dB above about 1.7 kHz) and its
// high-pass (38 Hz), designed for the rate from the standard's analogue prototypes so that the
// 48 kHz coefficients are the standard's own.
Biquad k_shelf(float rate) {
    const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
    // The tangent bends the analogue corner frequency so that it lands on f0 after the bilinear
    // transform at this rate.
    const double k = std::tan(std::numbers::pi * f0 / rate);
    // `vh` is the shelf's gain as an amplitude factor, about 1.585. The finished filter passes 0
    // Hz with a gain of 1 and reaches `vh` at half the sample rate.
    const double vh = std::pow(10.0, gain_db / 20), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / q + k * k;
    return {static_cast<float>((vh + vb * k / q + k * k) / a0),
            static_cast<float>(2 * (k * k - vh) / a0),
            static_cast<float>((vh - vb * k / q + k * k) / a0),
            static_cast<float>(2 * (k * k - 1) / a0), static_cast<float>((1 - k / q + k * k) / a0)};
}

Biquad k_highpass(float rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1 + k / q + k * k;
    // The numerator is not divided by a0. Its coefficients add up to 0, so a constant offset is
    // filtered out.
    return {1.0f, -2.0f, 1.0f, static_cast<float>(2 * (k * k - 1) / a0),
            static_cast<float>((1 - k / q + k * k) / a0)};
}

// Needs at least one frame, as it divides by their number.
void level_pass(std::span<const float> s, std::size_t frames, MixMeasure& m) {
    float peak = 0;
    double square = 0, side = 0, mid = 0, lr = 0, ll = 0, rr = 0;
    for (std::size_t j = 0; j < frames; ++j) {
        const float l = s[2 * j], r = s[2 * j + 1];
        if (std::abs(l) > peak) peak = std::abs(l);  // a NaN never compares above
        if (std::abs(r) > peak) peak = std::abs(r);
        // A frame counts once even when both channels reach the limit.
        if (std::abs(l) >= 0.999f || std::abs(r) >= 0.999f) ++m.clipped_frames;
        // Averages the power of both channels: a full-scale signal on one side alone reads about 3
        // dB lower than the same signal on both.
        square += 0.5 * (double{l} * l + double{r} * r);
        side += double{(l - r) / 2} * ((l - r) / 2);
        mid += double{(l + r) / 2} * ((l + r) / 2);
        lr += double{l} * r;
        ll += double{l} * l;
        rr += double{r} * r;
    }
    // The peak is an amplitude, hence 20 and not 10. A full-scale sine has a peak of 0 dB and an
    // RMS of about -3 dB, so its crest is about 3 dB.
    m.peak_db = 20.0f * std::log10(std::max(peak, 1e-9f));
    m.rms_db = db(square / static_cast<double>(frames));
    m.crest_db = m.peak_db - m.rms_db;
    // Sums serve as well as means here, because the frame count cancels in the difference.
    m.side_to_mid_db = db(static_cast<float>(side)) - db(static_cast<float>(mid));
    // Identical channels give 1 and inverted ones -1. The small term turns 0 / 0 in silence into
    // 0.
    m.correlation = static_cast<float>(lr / (std::sqrt(ll * rr) + 1e-12));
}

// Integrated loudness over blocks of 400 ms that start every 100 ms, so 19,200 and 4,800 frames at
// 48 kHz. Blocks pass two gates: a fixed one at -70, then one 10 below the mean of those that are
// left.
void loudness_pass(std::span<const float> s, std::size_t frames, float rate, MixMeasure& m) {
    const auto w = static_cast<std::size_t>(std::floor(0.4 * rate));
    const auto h = static_cast<std::size_t>(std::floor(0.1 * rate));
    if (w == 0 || h == 0 || frames < w) return;
    // One filter of each kind per channel, because a filter carries its own past samples.
    std::array<Biquad, 2> shelf = {k_shelf(rate), k_shelf(rate)};
    std::array<Biquad, 2> pass = {k_highpass(rate), k_highpass(rate)};
    // The running sum of z, kept where blocks start and end (every h frames from 0, and every h
    // frames from w), so that each block's mean is a difference of two of them.
    std::vector<double> at_start, at_end;
    double sum_z = 0;
    std::size_t to_start = 0, to_end = w;
    // Takes one step past the last frame, so that a block ending exactly there is still recorded;
    // the break comes before any sample is read.
    for (std::size_t j = 0;; ++j) {
        if (to_start == 0) {
            at_start.push_back(sum_z);
            to_start = h;
        }
        if (to_end == 0) {
            at_end.push_back(sum_z);
            to_end = h;
        }
        if (j == frames) break;
        const float yl = pass[0].step(shelf[0].step(s[2 * j]));
        const float yr = pass[1].step(shelf[1].step(s[2 * j + 1]));
        sum_z += double{yl} * yl + double{yr} * yr;
        --to_start;
        --to_end;
    }
    std::vector<double> powers;
    // Block k runs from k * h to k * h + w. Starts are also recorded for blocks that never finish,
    // so the number of ends sets the count.
    for (std::size_t k = 0; k < at_end.size(); ++k)
        powers.push_back((at_end[k] - at_start[k]) / static_cast<double>(w));
    const auto loud = [](double p) { return db(p) - 0.691f; };
    std::vector<double> kept;
    for (double p : powers)
        if (loud(p) > -70) kept.push_back(p);
    if (kept.empty()) return;
    // The mean is taken over powers, not over decibels, and turned into a loudness afterwards.
    double mean = 0;
    for (double p : kept) mean += p;
    const float threshold = db(mean / static_cast<double>(kept.size())) - 0.691f - 10;
    double sum = 0;
    std::size_t passed = 0;
    for (double p : kept)
        if (loud(p) > threshold) {
            sum += p;
            ++passed;
        }
    if (passed > 0) m.loudness = db(sum / static_cast<double>(passed)) - 0.691f;
}

void activity_pass(std::span<const float> s, std::size_t frames, float rate, MixMeasure& m) {
    const auto h = static_cast<std::size_t>(std::floor(0.1 * rate));
    if (h == 0 || frames < h) return;
    // Blocks do not overlap here, and a remainder shorter than 100 ms is left out.
    const std::size_t blocks = frames / h;
    std::size_t active = 0;
    double active_sum = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        double u = 0;
        for (std::size_t j = b * h; j < (b + 1) * h; ++j)
            u += 0.5 * (double{s[2 * j]} * s[2 * j] + double{s[2 * j + 1]} * s[2 * j + 1]);
        u /= static_cast<double>(h);
        if (db(u) > -55) {
            ++active;
            // Undoes the division above, so that the sum can be divided by all active frames at
            // the end.
            active_sum += u * static_cast<double>(h);
        }
    }
    m.activity = static_cast<float>(active) / static_cast<float>(blocks);
    if (active > 0) m.active_db = db(active_sum / static_cast<double>(h * active));
}

void spectrum_pass(std::span<const float> s, std::size_t frames, float rate, MixMeasure& m) {
    if (frames < kMeasureWindow) return;
    std::array<float, kMeasureWindow> window;
    // A Hann window, which fades both ends of the slice to limit leakage between bins.
    for (std::size_t i = 0; i < kMeasureWindow; ++i)
        window[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * static_cast<float>(i) /
                                           static_cast<float>(kMeasureWindow));
    music::RealFft fft(kMeasureWindow);
    std::vector<double> power(kMeasureWindow / 2, 0.0);
    bool counted = false;
    for (std::size_t start = 0; start + kMeasureWindow <= frames; start += kMeasureWindow) {
        const std::span<float> x = fft.input();
        double energy = 0;
        for (std::size_t i = 0; i < kMeasureWindow; ++i) {
            const std::size_t j = start + i;
            // The spectrum is that of the mono mix, so sound that is opposite in the two channels
            // cancels out.
            x[i] = 0.5f * (s[2 * j] + s[2 * j + 1]) * window[i];
            energy += double{x[i]} * x[i];
        }
        // Written as a negated "greater than" so that a window holding a NaN is skipped as well as
        // a quiet one, and does not spoil the sums.
        if (!(db(energy * 2 / kMeasureWindow) > -55)) continue;
        counted = true;
        fft.run();
        const auto bins = fft.output();
        for (std::size_t k = 0; k < kMeasureWindow / 2; ++k) power[k] += std::norm(bins[k]);
    }
    if (!counted) return;
    constexpr std::array<double, 7> kEdges = {20, 60, 250, 800, 2500, 6000, 20000};
    const double width = rate / static_cast<double>(kMeasureWindow);
    std::array<double, 6> bands{};
    double total = 0, weighted = 0;
    // Bin 0 is the constant offset and is left out. `total` takes in every other bin, also those
    // outside the six bands, so the centroid can be moved by energy above 20 kHz.
    for (std::size_t k = 1; k < kMeasureWindow / 2; ++k) {
        const double f = static_cast<double>(k) * width;
        total += power[k];
        weighted += f * power[k];
        for (std::size_t b = 0; b < 6; ++b)
            if (kEdges[b] <= f && f < kEdges[b + 1]) bands[b] += power[k];
    }
    double sum = 0;
    for (double b : bands) sum += b;
    sum = std::max(sum, 1e-30);
    // Each band is a share of the six together: two equal bands with nothing elsewhere read about
    // -3 dB each.
    for (std::size_t b = 0; b < 6; ++b) m.bands[b] = db(bands[b] / sum);
    m.centroid_hz = static_cast<float>(weighted / std::max(total, 1e-30));
}

}  // namespace

MixMeasure mixai_analyse_tracks(std::span<const float> samples, float rate) {
    MixMeasure m;
    // 4,096 samples are 2,048 frames, just one spectrum window. The negated test also turns away a
    // NaN rate, and an infinite one would not fit the integer block sizes.
    if (samples.size() < 4096 || !(rate > 0) || !std::isfinite(rate)) return m;
    const std::size_t frames = samples.size() / 2;
    level_pass(samples, frames, m);
    loudness_pass(samples, frames, rate, m);
    activity_pass(samples, frames, rate, m);
    spectrum_pass(samples, frames, rate, m);
    return m;
}

}  // namespace zunt::daw
