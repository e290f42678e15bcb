// A recipe guessed from a recording: peaks become sources, broadband noise an impulse, the decay
// the damping, the centroid the tension and the level the coupling, each with its note line.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <compare>
#include <cmath>
#include <complex>
#include <optional>

#include "zunt/body/analysis.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {
namespace {

constexpr std::size_t kBlock = 256;  // samples a level-envelope block

// RMS of each block of 256 samples; the last block may be shorter.
std::vector<double> level_envelope(std::span<const float> mono) {
    std::vector<double> env;
    for (std::size_t at = 0; at < mono.size(); at += kBlock) {
        const std::size_t end = std::min(at + kBlock, mono.size());
        double sum = 0;
        for (std::size_t i = at; i < end; ++i) sum += double(mono[i]) * double(mono[i]);
        // Dividing by the real block length keeps a short last block from reading too quiet.
        env.push_back(std::sqrt(sum / static_cast<double>(end - at)));
    }
    return env;
}

// The first block at 0.2 × the loudest or above, in samples; 0 when none is.
std::size_t onset_samples(std::span<const double> env) {
    double loudest = 0;
    // In silence the loudest stays 0, the threshold is 0 too, and the first block qualifies,
    // giving onset 0.
    for (double v : env) loudest = v > loudest ? v : loudest;
    for (std::size_t b = 0; b < env.size(); ++b)
        if (env[b] >= 0.2 * loudest) return b * kBlock;
    return 0;
}

// The decay rate per second: a least-squares line through ln RMS of the blocks after the loudest
// (the last of the loudest, by the total order of doubles), from where the level falls below
// 0.8 × the peak until it reaches 0.1 × the peak; none without more than two points or a fall.
std::optional<double> decay_rate(std::span<const double> env, double sr) {
    if (env.empty()) return std::nullopt;
    std::size_t pb = 0;
    // Accepting equality moves the peak to the latest of equal blocks, so the fit starts where the
    // level last stood at its maximum.
    for (std::size_t b = 1; b < env.size(); ++b)
        if (std::strong_order(env[b], env[pb]) >= 0) pb = b;
    const double peak = env[pb];
    double n = 0, st = 0, sl = 0, stt = 0, stl = 0;
    for (std::size_t b = pb; b < env.size(); ++b) {
        // Tested first so that the logarithm below gets a level above zero; in silence the peak
        // block itself ends the loop at once.
        if (env[b] <= 0.1 * peak) break;
        // Skips rather than stops, so blocks still near the peak, or a later swell back to it, are
        // left out of the fit.
        if (env[b] >= 0.8 * peak) continue;
        const double t = static_cast<double>((b - pb) * kBlock) / sr, l = std::log(env[b]);
        n += 1, st += t, sl += l, stt += t * t, stl += t * l;
    }
    if (n <= 2) return std::nullopt;
    // The usual least-squares slope from running sums, with a floor under the denominator. A level
    // that halves each 0.1 s gives a slope of -6.93 and so a rate of 6.93 per second.
    const double slope = (n * stl - st * sl) / std::max(n * stt - st * st, 1e-12);
    if (!(slope < 0)) return std::nullopt;
    return -slope;
}

// The flatness of a power spectrum between 40 Hz and 0.4 × n bins: geometric over arithmetic
// mean, 0 when the band is empty or holds no power.
double spectral_flatness(std::span<const float> power, std::size_t n, double sr) {
    // At least bin 1, which leaves out the constant component. With n = 2048 at 48,000 Hz, 40 Hz
    // falls at bin 1.7, so the band runs from bin 1 up to, but not including, 819.
    const std::size_t lo =
        std::max<std::size_t>(canvas::trunc_sat<std::size_t>(std::floor(40.0 * double(n) / sr)), 1);
    const std::size_t hi = std::min(std::max(n * 2 / 5, lo + 1), n / 2 + 1);
    if (lo >= hi) return 0;
    double logs = 0, sum = 0;
    for (std::size_t k = lo; k < hi; ++k) {
        // The floor keeps an empty bin from sending the logarithm to minus infinity.
        logs += std::log(std::max(double(power[k]), 1e-30));
        sum += power[k];
    }
    const double count = static_cast<double>(hi - lo), mean = sum / count;
    if (!(mean > 0)) return 0;
    // Equal power in the whole band gives 1; power gathered in a few bins pulls the result towards
    // 0.
    return std::exp(logs / count) / mean;
}

// Magnitude and phase of each peak's bin in every frame a quarter frame apart.
struct PeakTrack {
    std::vector<float> magnitude, phase;
};

// Transforms the signal once per hop and reads the peaks' bins from that one spectrum, so extra
// peaks cost no extra transforms. Entry f of a track belongs to the frame starting at sample f *
// hop.
std::vector<PeakTrack> peak_tracks(std::span<const float> mono, StftAnalyser& plan,
                                   std::span<const SpectralPeak> peaks, std::size_t hop) {
    std::vector<PeakTrack> tracks(peaks.size());
    for (std::size_t at = 0; at < mono.size(); at += hop) {
        const auto bins = plan.forward(mono, at);
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const std::complex<float> x = bins[std::min(peaks[i].bin, plan.size() / 2)];
            tracks[i].magnitude.push_back(std::abs(x));
            tracks[i].phase.push_back(std::atan2(x.imag(), x.real()));
        }
    }
    return tracks;
}

// Codes other than 1 and 2, including 0, read as ricker.
const char* wave_name(std::uint8_t wave) {
    return wave == 1 ? "sine_burst" : wave == 2 ? "impulse" : "ricker";
}

}  // namespace

// Starts from a copy of the given recipe, replaces its sources and overwrites the parameters set
// at the end; the given body size is read to place the sources.
Result<BodyEstimate> body_estimate_from_audio(std::span<const float> left,
                                              std::span<const float> right, float sr,
                                              const BodyRecipe& recipe) {
    const std::size_t frames = std::min(left.size(), right.size());
    if (frames < 64) return fail("audio is too short to analyse");
    // Both channels are cut to the shorter length so that their spectra cover the same stretch of
    // time.
    left = left.first(frames), right = right.first(frames);
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) mono[i] = (left[i] + right[i]) * 0.5f;

    // The largest power of two that fits, held between 256 and 2048: 1,000 frames give 512, while
    // 100 frames still give 256.
    const std::size_t n = std::clamp<std::size_t>(std::bit_floor(frames), 256, 2048);
    StftAnalyser plan = stft_new(n);
    const std::vector<float> power = power_spectrum_average(mono, plan);
    const std::vector<float> power_l = power_spectrum_average(left, plan);
    const std::vector<float> power_r = power_spectrum_average(right, plan);
    const std::vector<SpectralPeak> peaks = spectral_peaks(power, n, sr);

    BodyEstimate out{recipe, {}};
    BodyRecipe& r = out.recipe;
    r.sources.clear();
    const double height = body_params_get(r.params, "height");
    const double arm = body_params_get(r.params, "arm_span");
    // Levels are relative to the first peak, which therefore gets amplitude 1.
    const double reference = peaks.empty() ? 1.0 : peaks[0].power;
    const double reach = 0.51 * height * arm;
    const double rate = sr;

    const std::vector<double> env = level_envelope(mono);
    const std::size_t onset = onset_samples(env);
    const std::optional<double> decay = decay_rate(env, rate);
    // A decay at rate d falls to about a tenth in 2.3 / d seconds, so 23 per second gives 0.1 s,
    // which is also the value used when no decay was found.
    const double tau = decay ? std::clamp(2.3 / *decay, 0.01, 0.5) : 0.1;
    const double sr_c = std::clamp(rate, 8000.0, 96000.0);
    const double limit = 0.4 * sr_c;

    const std::size_t hop = std::max<std::size_t>(n / 4, 1);
    const std::vector<PeakTrack> tracks = peak_tracks(mono, plan, peaks, hop);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const SpectralPeak& p = peaks[i];
        const PeakTrack& track = tracks[i];
        float loudest = 0;
        for (float m : track.magnitude) loudest = m > loudest ? m : loudest;
        std::size_t first = 0;
        // The source starts at the first frame where its own bin reaches a quarter of that bin's
        // maximum, so peaks that enter late get a later start.
        for (std::size_t f = 0; f < track.magnitude.size(); ++f)
            if (track.magnitude[f] >= 0.25f * loudest) {
                first = f;
                break;
            }
        const double pl = power_l[p.bin], pr = power_r[p.bin];
        // Position of the frequency on a logarithmic scale from 40 to 4,000 Hz. A 400 Hz peak
        // gives 0.5 and so a height of 0.06 + 0.445 = 0.505 of the body's; low peaks sit low.
        const double rise = std::clamp(std::log(std::max(double(p.freq), 40.0) / 40.0) /
                                           std::log(100.0), 0.0, 1.0);
        BodySource s;
        s.name = fmt::format("peak{}", i);
        // The balance between channels sets the side: equal power gives 0, left alone gives +0.9
        // of the reach and right alone -0.9. The floor avoids dividing by zero.
        s.x = static_cast<float>((pl - pr) / std::max(pl + pr, 1e-30) * reach * 0.9);
        s.y = static_cast<float>((0.06 + 0.89 * rise) * height);
        s.z = 0;
        s.freq = static_cast<float>(std::min(double(p.freq), limit));
        // The square root turns a power ratio into an amplitude ratio, so a quarter of the power
        // becomes 0.5.
        s.amp = static_cast<float>(std::sqrt(p.power / reference));
        // Taken from the same frame as the start time, so the two belong together.
        s.phase = track.phase.empty() ? 0.0f : track.phase[first];
        s.start = static_cast<float>(static_cast<double>(first * hop) / rate);
        // At least four periods, so a low tone is not cut short: 20 Hz gets 0.2 s even if the
        // decay suggests less.
        s.duration = static_cast<float>(std::max(tau, 4.0 / p.freq));
        // A narrow peak is treated as a steady tone and becomes a sine burst, a wider one a
        // ricker.
        s.wave = p.width < 0.02f ? 1 : 0;
        out.notes.push_back(fmt::format("peak {:.1f} Hz  level {:.2f}  {}", p.freq, s.amp,
                                        wave_name(s.wave)));
        r.sources.push_back(std::move(s));
    }

    const double flatness = spectral_flatness(power, n, rate);
    // Also taken when no peak was found, so the recipe does not end up without a source.
    if (flatness > 0.25 || peaks.empty()) {
        BodySource s;
        s.name = "impulse";
        s.y = static_cast<float>(0.72 * height);
        s.freq = 1000;
        s.amp = 1;
        // The overall onset is used here, as broadband energy has no bin of its own to follow.
        s.start = static_cast<float>(static_cast<double>(onset) / rate);
        s.duration = 0.02f;
        s.wave = 2;
        r.sources.push_back(std::move(s));
        out.notes.push_back(
            fmt::format("broadband energy (flatness {:.2f}) → impulse at chest", flatness));
    }

    // The centroid is the mean bin frequency, k * rate / n, weighted by power; the floor below
    // makes it 0 for silence.
    double weighted = 0, total = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        weighted += (static_cast<double>(k) * rate / static_cast<double>(n)) * power[k];
        total += power[k];
    }
    const double centroid = weighted / std::max(total, 1e-30);
    float level = 0;
    for (float v : mono) level = std::abs(v) > level ? std::abs(v) : level;

    body_params_set(r.params, "sr", sr_c);
    // Tension runs from 0.2 to 2.7 and reaches the top at a centroid of a tenth of the sample
    // rate. At 48,000 Hz a centroid of 2,400 Hz gives 0.5 * 2.5 + 0.2 = 1.45.
    body_params_set(r.params, "tension", std::clamp(centroid / (0.1 * rate), 0.0, 1.0) * 2.5 + 0.2);
    // The peak sample level maps to a coupling from 0.5 for silence to 2.5 at full scale.
    body_params_set(r.params, "coupling", std::clamp(double(level), 0.0, 1.0) * 2 + 0.5);
    // Without a measurable decay the recipe keeps the damping it came with. A rate of 24 per
    // second at 48,000 Hz asks for 0.001, and the note reads the parameter back after setting it.
    if (decay) {
        body_params_set(r.params, "damping", *decay * 2 / sr_c);
        out.notes.push_back(fmt::format("decay {:.1f} /s → damping {:.4f}", *decay,
                                        body_params_get(r.params, "damping")));
    }
    // As many steps as there are frames, up to a quarter second of them (12,000 at 48,000 Hz), but
    // not fewer than 200.
    body_params_set(r.params, "steps",
                    std::max(std::min(static_cast<double>(frames), 0.25 * rate), 200.0));
    out.notes.push_back(fmt::format("centroid {:.0f} Hz → tension {:.2f}", centroid,
                                    body_params_get(r.params, "tension")));
    return out;
}

}  // namespace zunt::body
