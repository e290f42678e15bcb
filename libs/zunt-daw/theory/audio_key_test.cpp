/*
 * Checks `detect_key` and its transform from both ends. Synthesised stereo signals with known
 * pitch, level and tuning go through the whole analysis, while the transform is compared on its
 * own with the direct sum, a plain loop and FFTW. The sine helpers compute samples in memory; the
 * sox fixture writes a raw file and reads it back, so the same expectations also run on audio made
 * outside this code. At 44.1 kHz the analysis averages 8 interleaved values into one, giving
 * 11,025 values a second, and the sizes and frequencies in the tests follow from that.
 */
#include "theory/audio_key.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/fft.hpp"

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
        // With equal sides the mono average keeps the tone's amplitude, so the level can be
        // predicted from `a` alone.
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

// Exact comparison is right here: an early return leaves the initial values, and silence yields
// true zeros.
void expect_default(const ChromaSummary& s) {
    for (double c : s.chroma) EXPECT_EQ(c, 0);
    EXPECT_EQ(s.tuning_cents, 0);
    EXPECT_EQ(s.rms, 0);
    EXPECT_EQ(s.polyphony, 1);
}

// Index 0 is C, since the pitch class is the MIDI note modulo 12, so A (69) is 9. The first of
// equal maxima wins.
std::size_t loudest(const ChromaSummary& s) {
    return static_cast<std::size_t>(std::max_element(s.chroma.begin(), s.chroma.end()) -
                                    s.chroma.begin());
}

TEST(DetectKey, DefaultsForTooLittleAudio) {
    const auto tone = stereo_tones({{440, 0.5}}, 1);
    // One value below the 8,192 minimum.
    expect_default(detect_key(std::span(tone).first(8191), kCdRate));
    expect_default(detect_key(tone, 7999));
    // 32,766 values pass that first check but make only 32,766 / 8 = 4,095 decimated values, one
    // short of a frame.
    expect_default(detect_key(std::span(tone).first(2 * 16383), kCdRate));
    // Silence is long enough to be analysed, but no frame's largest magnitude exceeds 0.0001, so
    // nothing reaches the chroma or the polyphony.
    const std::vector<float> silence(2 * 44100, 0.0f);
    expect_default(detect_key(silence, kCdRate));
}

TEST(DetectKey, PitchTuningAndLowWeight) {
    const ChromaSummary a = detect_key(stereo_tones({{440, 0.5}}, 2), kCdRate);
    EXPECT_EQ(loudest(a), 9u);
    EXPECT_NEAR(a.tuning_cents, 0, 2);
    EXPECT_NEAR(a.rms, 0.5 / std::sqrt(2.0), 0.01);
    // 1200 · log2(446.4 / 440) is about 25 cents.
    const ChromaSummary sharp = detect_key(stereo_tones({{446.4, 0.5}}, 2), kCdRate);
    EXPECT_NEAR(sharp.tuning_cents, 25, 2);

    // Two equal sines on bins of the 11,025 Hz analysis: A (MIDI 45) weighs 1.6 times C (60).
    const double bin = 11025.0 / 4096;
    // 41 bins is about 110.4 Hz and 97 bins about 261.1 Hz. Tones centred on bins give peaks of
    // nearly equal magnitude; off centre, each would lose a different amount and blur the ratio
    // that the low-note weight alone should set.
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
    // Overtones near 2, 3, 4 ... times an accepted peak are dropped, leaving the fundamental. A
    // frame counts at least 1, so a mean of 1 means every loud frame counted exactly 1.
    EXPECT_NEAR(detect_key(sawtooth, kCdRate).polyphony, 1, 1e-9);
    // 330 / 220 = 1.5 is 0.5 from the nearest whole ratio, 2, far outside the 4% margin of 0.08,
    // so both tones count.
    EXPECT_NEAR(detect_key(stereo_tones({{220, 0.4}, {330, 0.4}}, 2), kCdRate).polyphony, 2, 1e-9);
    // An hour has 19,378 frames at the basic hop; the stride becomes 65, which leaves 299.
    EXPECT_LE(detect_key_frame_count(3600 * 11025), 300u);
    EXPECT_EQ(detect_key_frame_count(4096), 1u);
}

TEST(DetectKey, TransformMatchesTheDefinition) {
    std::vector<std::complex<float>> data(64);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = {static_cast<float>(std::sin(0.3 * i) + 0.1 * i), 0};
    // The transform overwrites its data, so the direct sum needs this copy.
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

// The transform as its definition walks it: swaps into bit-reversed order, then in each block a
// twiddle from 1, multiplied on after every butterfly.
void plain_fft(std::vector<std::complex<float>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair is met twice; without this test the second visit would undo the swap.
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const float theta = -6.2831855f / static_cast<float>(len);
        const std::complex<float> step(std::cos(theta), std::sin(theta));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<float> w(1, 0);
            for (std::size_t j = 0; j < len / 2; ++j) {
                const std::complex<float> u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                // The rounding of this running product is part of the expected result: taking cos
                // and sin afresh for each `j` would give slightly different bits.
                w *= step;
            }
        }
    }
}

// Repeatable noise in [-0.5, 0.5): the top 24 bits of the wrapping 32-bit state fit a float
// exactly. The braces below fix the order of draws, real part first.
std::vector<std::complex<float>> noise_frame(std::size_t n, std::uint32_t seed, bool complex) {
    std::vector<std::complex<float>> a(n);
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) * 0x1p-24f - 0.5f;
    };
    for (auto& z : a) z = {next(), complex ? next() : 0.0f};
    return a;
}

TEST(DetectKey, FastTransformEqualsThePlainLoopBitForBit) {
    // Sizes 2, 4 and 8 run only the general loop of `radix2_stages`; from 16 on, the short stages
    // come first.
    for (std::size_t n = 2; n <= 4096; n *= 2)
        for (bool complex : {false, true}) {
            auto fast = noise_frame(n, static_cast<std::uint32_t>(n), complex);
            // Comparing bits also tells -0 from +0, which float equality would not.
            if (n == 64) fast[3] = {-0.0f, -0.0f};
            auto plain = fast;
            radix2_fft(fast);
            plain_fft(plain);
            for (std::size_t k = 0; k < n; ++k) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[k].real()),
                          std::bit_cast<std::uint32_t>(plain[k].real()))
                    << n << " " << k;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[k].imag()),
                          std::bit_cast<std::uint32_t>(plain[k].imag()))
                    << n << " " << k;
            }
        }
}

// Magnitudes of windowed 4,096-value frames beside FFTW's (zunt-music's transform), within 1e-4
// of the frame's largest.
TEST(DetectKey, TransformBesideFftw) {
    music::RealFft fftw(4096);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        auto frame = noise_frame(4096, seed, false);
        for (std::size_t i = 0; i < 4096; ++i) {
            const double t = static_cast<double>(i) / 11025;
            const float tone = static_cast<float>(std::sin(2 * std::numbers::pi * 440 * t * seed) +
                                                  0.3 * std::sin(2 * std::numbers::pi * 97 * t));
            // The same window as in `detect_key`, so the spectra resemble those it reads.
            const float w = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f * 0x1p-12f);
            frame[i] = {(tone + 0.1f * frame[i].real()) * w, 0.0f};
            fftw.input()[i] = frame[i].real();
        }
        radix2_fft(frame);
        fftw.run();
        const auto theirs = fftw.output();
        double largest = 0;
        for (const auto& z : theirs) largest = std::max(largest, std::abs(std::complex<double>(z)));
        // Real input gives a mirrored spectrum, so bins 0 to 2,048 hold all of it.
        for (std::size_t k = 0; k <= 2048; ++k)
            ASSERT_NEAR(std::abs(std::complex<double>(frame[k])),
                        std::abs(std::complex<double>(theirs[k])), 1e-4 * largest)
                << seed << " " << k;
    }
}

// Tones made by sox (skipped without it), as interleaved 32-bit float stereo at 44.1 kHz.
class SoxTones : public TempDirTest {
  protected:
    // `synth` goes through the shell unquoted, so it can hold several sox arguments and effects.
    std::vector<float> tone(const std::string& synth) {
        const std::string file = path("tone.raw");
        const auto [out, status] =
            run_command_output("sox -n -r 44100 -c 2 -b 32 -e floating-point -t raw '" + file +
                               "' synth 2 " + synth + " 2>&1");
        EXPECT_EQ(status, 0) << out;
        std::ifstream in(file, std::ios::binary);
        std::vector<float> samples(2 * 88200);
        in.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
        // Keeps only what was read; a file that cannot be opened gives an empty list.
        samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(float));
        return samples;
    }
};

TEST_F(SoxTones, PitchTuningAndPolyphony) {
    // Must come before the first `tone` call, which expects sox to succeed.
    if (!have_program("sox")) GTEST_SKIP() << "sox is not installed";
    const ChromaSummary a = detect_key(tone("sine 440 vol 0.5"), kCdRate);
    EXPECT_EQ(loudest(a), 9u);
    EXPECT_NEAR(a.tuning_cents, 0, 2);
    EXPECT_NEAR(detect_key(tone("sine 446.4 vol 0.5"), kCdRate).tuning_cents, 25, 2);
    EXPECT_NEAR(detect_key(tone("sawtooth 220 vol 0.5"), kCdRate).polyphony, 1, 1e-9);
    // Sox puts one sine on each channel; `remix` mixes both into each side.
    EXPECT_NEAR(detect_key(tone("sine 220 sine 330 remix 1,2 1,2 vol 0.5"), kCdRate).polyphony, 2,
                1e-9);
}

}  // namespace
}  // namespace zunt::daw
