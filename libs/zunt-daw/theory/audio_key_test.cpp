#include "theory/audio_key.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace zunt::daw {
namespace {

constexpr float kCdRate = 44100.0f;

// Interleaved stereo of sines (frequency, amplitude), the same on both sides.
std::vector<float> stereo_tones(std::initializer_list<std::pair<double, double>> tones,
                                double seconds, double rate = kCdRate) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0;
        for (const auto& [f, a] : tones)
            v += a * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / rate);
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

void expect_default(const ChromaSummary& s) {
    for (double c : s.chroma) EXPECT_EQ(c, 0);
    EXPECT_EQ(s.tuning_cents, 0);
    EXPECT_EQ(s.rms, 0);
    EXPECT_EQ(s.polyphony, 1);
}

std::size_t loudest(const ChromaSummary& s) {
    return static_cast<std::size_t>(std::max_element(s.chroma.begin(), s.chroma.end()) -
                                    s.chroma.begin());
}

TEST(DetectKey, DefaultsForTooLittleAudio) {
    const auto tone = stereo_tones({{440, 0.5}}, 1);
    expect_default(detect_key(std::span(tone).first(8191), kCdRate));
    expect_default(detect_key(tone, 7999));
    expect_default(detect_key(std::span(tone).first(2 * 16383), kCdRate));
    const std::vector<float> silence(2 * 44100, 0.0f);
    expect_default(detect_key(silence, kCdRate));
}

TEST(DetectKey, PitchTuningAndLowWeight) {
    const ChromaSummary a = detect_key(stereo_tones({{440, 0.5}}, 2), kCdRate);
    EXPECT_EQ(loudest(a), 9u);
    EXPECT_NEAR(a.tuning_cents, 0, 2);
    EXPECT_NEAR(a.rms, 0.5 / std::sqrt(2.0), 0.01);
    const ChromaSummary sharp = detect_key(stereo_tones({{446.4, 0.5}}, 2), kCdRate);
    EXPECT_NEAR(sharp.tuning_cents, 25, 2);

    // Two equal sines on bins of the 11,025 Hz analysis: A (MIDI 45) weighs 1.6 times C (60).
    const double bin = 11025.0 / 4096;
    const ChromaSummary low =
        detect_key(stereo_tones({{41 * bin, 0.3}, {97 * bin, 0.3}}, 2), kCdRate);
    EXPECT_NEAR(low.chroma[9] / low.chroma[0], 1.6, 0.05);
}

TEST(DetectKey, Polyphony) {
    std::vector<float> sawtooth(2 * 88200);
    for (std::size_t i = 0; i < 88200; ++i) {
        double v = 0;
        for (int h = 1; 220.0 * h < 2500; ++h)
            v +=
                0.5 / h * std::sin(2 * std::numbers::pi * 220 * h * static_cast<double>(i) / 44100);
        sawtooth[2 * i] = sawtooth[2 * i + 1] = static_cast<float>(v);
    }
    EXPECT_NEAR(detect_key(sawtooth, kCdRate).polyphony, 1, 1e-9);
    EXPECT_NEAR(detect_key(stereo_tones({{220, 0.4}, {330, 0.4}}, 2), kCdRate).polyphony, 2, 1e-9);
    EXPECT_LE(detect_key_frame_count(3600 * 11025), 300u);
    EXPECT_EQ(detect_key_frame_count(4096), 1u);
}

TEST(DetectKey, TransformMatchesTheDefinition) {
    std::vector<std::complex<float>> data(64);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = {static_cast<float>(std::sin(0.3 * i) + 0.1 * i), 0};
    const auto input = data;
    radix2_fft(data);
    for (std::size_t k = 0; k < data.size(); ++k) {
        std::complex<double> sum = 0;
        for (std::size_t i = 0; i < data.size(); ++i)
            sum += std::complex<double>(input[i]) *
                   std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(i * k) / 64);
        EXPECT_NEAR(std::abs(std::complex<double>(data[k]) - sum), 0, 1e-3) << k;
    }
}

}  // namespace
}  // namespace zunt::daw
