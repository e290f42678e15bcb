// The listening result: excitation, fast convolution, the band spectrum and resonance notes.
#include "zunt/body/signature.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "zunt/body/fft_convolve.hpp"
#include "zunt/body/peaks.hpp"

namespace zunt::body {
namespace {

// The voice's vibrato and harmonics and the analysis window share this factor, which turns cycles
// into radians.
constexpr double kTwoPi = 2 * std::numbers::pi;

// The generator starts from a fixed value, so a given rate yields the same burst on each call. At
// 16000 Hz the 40 ms come to 640 samples.
std::vector<float> tap(std::uint32_t sr) {
    const auto count = static_cast<std::size_t>(0.04 * sr);
    std::vector<float> out(count);
    std::uint32_t w = 305419896u;
    for (std::size_t c = 0; c < count; ++c) {
        w = w * 1664525u + 1013904223u;
        // The top 24 bits become a fraction in [0, 1), then a value in [-1, 1).
        const double u = static_cast<double>(w >> 8) * 0x1p-24 * 2 - 1;
        out[c] = static_cast<float>(u * std::exp(-static_cast<double>(c) / (0.008 * sr)));
    }
    return out;
}

std::vector<float> voice(std::uint32_t sr) {
    const auto count = static_cast<std::size_t>(0.6 * sr);
    std::vector<float> out(count);
    double phase = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const double t = static_cast<double>(c) / sr;
        const double f0 = 140 * (1 + 0.012 * std::sin(kTwoPi * 5.5 * t));
        // Adding up the momentary pitch keeps the wave continuous while vibrato and glide move it;
        // the first increment is 1.15 * 140 / sr.
        phase += (1 + 0.15 * std::exp(-6 * t)) * f0 / sr;
        // Dropping whole cycles is harmless because the harmonic numbers k are integers.
        phase -= std::floor(phase);
        double saw = 0;
        for (int k = 1; k <= 12; ++k) saw += std::sin(kTwoPi * k * phase) / k;
        const double env = std::min(t / 0.03, 1.0) * std::max(1 - t / 0.6, 0.0);
        out[c] = static_cast<float>(0.5 * env * saw);
    }
    return out;
}

}  // namespace

// Codes other than 1 and 2 fall through to a single unit sample, and convolving with that leaves a
// response unchanged.
std::vector<float> listen_excitation(std::uint8_t code, std::uint32_t sr) {
    if (code == 1) return tap(sr);
    if (code == 2) return voice(sr);
    return {1.0f};
}

SignatureSpectrum signature_spectrum(std::span<const float> first, std::span<const float> second,
                                     std::uint32_t sr) {
    const std::size_t n = std::min(first.size(), second.size());
    SignatureSpectrum out;
    // 100 samples round up to 128 and are raised to 256; 20000 round up to 32768 and are cut to
    // 8192.
    out.frame = std::clamp<std::size_t>(std::bit_ceil(std::max<std::size_t>(n, 1)), 256, 8192);
    const std::size_t frame = out.frame;
    std::vector<float> x(frame, 0.0f);
    for (std::size_t i = 0; i < std::min(n, frame); ++i) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(frame));
        x[i] = (first[i] + second[i]) * 0.5f * static_cast<float>(w);
    }
    out.power = real_power_spectrum(x);
    out.bands.assign(kSignatureBands, 0.0f);
    const double fmax = 0.46 * sr;
    const double span = std::log(fmax / 80);
    for (std::size_t l = 0; l < out.power.size(); ++l) {
        const double f = static_cast<double>(l) * sr / static_cast<double>(frame);
        if (!(f >= 80 && f < fmax)) continue;
        // Bands are equal steps in log frequency. At 8000 Hz, fmax is 3680 and 3600 Hz gives 48 *
        // ln 45 / ln 46 = 47.7, band 47. The min guards against rounding up to 48 just below fmax.
        const auto b = std::min<std::size_t>(
            static_cast<std::size_t>(std::floor(48 * std::log(f / 80) / span)), kSignatureBands - 1);
        // A band keeps its strongest bin, not a sum, and one with no bin inside stays 0.
        out.bands[b] = std::max(out.bands[b], std::sqrt(out.power[l]));
    }
    // The floor makes silence divide to 0 instead of 0 / 0.
    const float top = std::max(1e-12f, *std::max_element(out.bands.begin(), out.bands.end()));
    for (float& b : out.bands) b /= top;
    return out;
}

Signature signature_of(std::span<const float> first, std::span<const float> second,
                       std::uint32_t sr, std::uint8_t code) {
    Signature sig;
    const std::vector<float> excite = listen_excitation(code, sr);
    sig.left = fft_convolve(excite, first);
    sig.right = fft_convolve(excite, second);
    // One peak over both channels gives one gain, which keeps the balance between left and right.
    float peak = 1e-12f;
    for (const auto* ch : {&sig.left, &sig.right})
        for (const float v : *ch) peak = std::max(peak, std::abs(v));
    const float gain = 0.9f / peak;
    for (auto* ch : {&sig.left, &sig.right})
        for (float& v : *ch) v *= gain;

    // Bands and notes come from the bare responses, so the excitation code changes the audio but
    // not them.
    SignatureSpectrum spectrum = signature_spectrum(first, second, sr);
    sig.bands = std::move(spectrum.bands);
    const auto peaks = spectral_peaks(spectrum.power, spectrum.frame, static_cast<float>(sr));
    sig.notes.push_back(fmt::format("signature: {} resonances", peaks.size()));
    // Levels are amplitude ratios to the first peak: a quarter of its power reads 0.50. With no
    // peaks, front() is never reached.
    for (const SpectralPeak& p : peaks)
        sig.notes.push_back(fmt::format("resonance {:.0f} Hz  level {:.2f}", p.freq,
                                        std::sqrt(p.power / peaks.front().power)));
    return sig;
}

}  // namespace zunt::body
