/*
 * Checks the listening result from its parts up to the whole: convolution against a direct sum,
 * the excitations, the band spectrum, the notes and the peak picker. Inputs are synthetic, either
 * seeded noise or sines of known frequency, so expected lengths, bands and frequencies can be
 * worked out by hand. Several cases pin down limits: empty and silent input, responses of unequal
 * length, frames at their smallest and largest size, and tones just outside the analysed range.
 */
#include "zunt/body/signature.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "surface_fixture_test.hpp"
#include "zunt/body/fft_convolve.hpp"
#include "zunt/body/peaks.hpp"

namespace zunt::body {
namespace {

using fixture::noise;

// The decay is a rate per second: at 30 the amplitude falls to 1/e after 1/30 s. The default of 0
// gives a steady tone.
std::vector<float> sine(std::size_t n, double freq, double sr, double decay = 0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::sin(2 * std::numbers::pi * freq * i / sr) *
                                  std::exp(-decay * i / sr));
    return v;
}

TEST(FftConvolve, MatchesTheDirectSum) {
    // The pairs cover single samples, equal powers of two, odd sizes and very unequal lengths in
    // either order.
    const std::pair<std::size_t, std::size_t> sizes[] = {{1, 1}, {3, 5}, {64, 64}, {100, 1},
                                                         {1, 257}, {513, 700}, {2000, 37}};
    for (const auto& [na, nb] : sizes) {
        const auto a = noise(na, 1), b = noise(nb, 2);
        const auto got = fft_convolve(a, b);
        ASSERT_EQ(got.size(), na + nb - 1);
        for (std::size_t k = 0; k < got.size(); ++k) {
            double want = 0;
            // The test k >= i has to come first, because k - i is unsigned and would wrap to a
            // huge value.
            for (std::size_t i = 0; i < na; ++i)
                if (k >= i && k - i < nb) want += double{a[i]} * b[k - i];
            // An output sample sums at most min(na, nb) products, so the allowed error grows with
            // the square root of that count.
            EXPECT_NEAR(got[k], want, 2e-4 * std::sqrt(double(std::min(na, nb)))) << na << "x" << nb;
        }
    }
    // Empty input must give an empty result; the length formula na + nb - 1 does not apply there.
    EXPECT_TRUE(fft_convolve({}, {}).empty());
    EXPECT_TRUE(fft_convolve(std::vector<float>{2}, {}).empty());
}

TEST(Signature, ExcitationsAndChannelLengths) {
    const auto tap = listen_excitation(1, 16000);
    ASSERT_EQ(tap.size(), 640u);
    // The first sample has an envelope of exactly 1, so it shows the first noise value directly.
    // Changing the generator's seed or constants breaks these two values.
    EXPECT_FLOAT_EQ(tap[0], -0.08388817310333252f);
    EXPECT_FLOAT_EQ(tap[1], 0.5983456662001531f);
    const auto voice = listen_excitation(2, 16000);
    ASSERT_EQ(voice.size(), 9600u);
    EXPECT_EQ(voice[0], 0.0f);
    EXPECT_NEAR(voice.back(), 0.0f, 1e-4);  // the envelope closes at 0.6 s
    EXPECT_EQ(listen_excitation(0, 16000), std::vector<float>{1.0f});
    EXPECT_EQ(listen_excitation(7, 16000), std::vector<float>{1.0f});

    const auto first = sine(300, 700, 16000, 30), second = noise(300, 3);
    // Full convolution has length 300 + m - 1 for an excitation of m samples: 1 gives 300, 640
    // gives 939 and 9600 gives 9899. Code 200 takes the single-sample fallback.
    const struct {
        std::uint8_t code;
        std::size_t length;
    } cases[] = {{0, 300}, {1, 939}, {2, 9899}, {200, 300}};
    for (const auto& c : cases) {
        const Signature s = signature_of(first, second, 16000, c.code);
        EXPECT_EQ(s.left.size(), c.length) << int(c.code);
        EXPECT_EQ(s.right.size(), c.length) << int(c.code);
        float peak = 0;
        for (const auto* ch : {&s.left, &s.right})
            for (float v : *ch) peak = std::max(peak, std::abs(v));
        EXPECT_FLOAT_EQ(peak, 0.9f) << int(c.code);
    }
    // The raw impulse: each channel is its response, scaled by one gain for both.
    const Signature raw = signature_of(first, second, 16000, 0);
    // The expected gain is taken from the second response alone, so this check relies on the noise
    // peaking above the decaying sine.
    float louder = 0;
    for (float v : second) louder = std::max(louder, std::abs(v));
    for (std::size_t i = 0; i < 300; ++i) {
        EXPECT_NEAR(raw.left[i], first[i] * 0.9f / louder, 1e-5);
        EXPECT_NEAR(raw.right[i], second[i] * 0.9f / louder, 1e-5);
    }
}

TEST(Signature, FramesBandsAndSilence) {
    // 100 samples: a 256-point frame; 20000: 8192 points, the rest unread.
    EXPECT_EQ(signature_spectrum(noise(100, 1), noise(100, 2), 16000).frame, 256u);
    auto a = noise(20000, 1), b = noise(20000, 2);
    const auto full = signature_spectrum(a, b, 16000);
    EXPECT_EQ(full.frame, 8192u);
    // A real transform of 8192 points has 8192 / 2 + 1 = 4097 distinct bins.
    EXPECT_EQ(full.power.size(), 4097u);
    // Index 9000 lies past the 8192 samples the frame reads, so even a huge value there must leave
    // the bands as they were.
    a[9000] = 50;
    EXPECT_EQ(signature_spectrum(a, b, 16000).bands, full.bands);
    // The common length counts: a longer second response is cut to the first's.
    EXPECT_EQ(signature_spectrum(noise(100, 1), noise(5000, 2), 16000).frame, 256u);

    const std::vector<float> zero(500, 0.0f);
    // Silence goes through both normalisations, the audio gain and the band scaling, where a
    // missing floor would give NaN.
    const Signature silent = signature_of(zero, zero, 16000, 1);
    EXPECT_EQ(silent.bands, std::vector<float>(48, 0.0f));
    EXPECT_EQ(silent.notes, std::vector<std::string>{"signature: 0 resonances"});
    for (float v : silent.left) EXPECT_EQ(v, 0.0f);

    // At 8000 Hz the bands span 80 Hz to 3680 Hz: 3600 Hz lands in the top band, 85 Hz in the
    // first, 3700 Hz and 40 Hz in none.
    const struct {
        double freq;
        int band;  // -1: every band stays small
    } cases[] = {{3600, 47}, {85, 0}, {3700, -1}, {40, -1}};
    for (const auto& c : cases) {
        const auto s = sine(8192, c.freq, 8000);
        // With the same signal in both channels, their average is that signal.
        const auto sp = signature_spectrum(s, s, 8000);
        const auto top = std::max_element(sp.bands.begin(), sp.bands.end()) - sp.bands.begin();
        if (c.band >= 0) {
            EXPECT_EQ(top, c.band) << c.freq;
        } else {
            // Only the window's far skirt reaches the bands.
            float biggest = 0;
            // Bands are scaled to their own maximum, so a tone outside them would still show a
            // band at 1. The raw power is compared instead.
            for (std::size_t l = 0; l < sp.power.size(); ++l) biggest = std::max(biggest, sp.power[l]);
            // The limits as bin positions are 81.92 and 3768.32, so bins 82 to 3768 count as
            // inside. The tone at 3700 Hz sits near bin 3789 and the one at 40 Hz near bin 41.
            const double lo = 80.0 * 8192 / 8000, hi = 3680.0 * 8192 / 8000;
            float inside = 0;
            for (std::size_t l = 0; l < sp.power.size(); ++l)
                if (l >= lo && l < hi) inside = std::max(inside, sp.power[l]);
            EXPECT_LT(inside, biggest * 1e-3f) << c.freq;
        }
    }
}

TEST(Signature, ResonanceNotes) {
    // 8000 samples give an 8192-point frame, where 1000 Hz falls exactly on bin 512; this keeps
    // the rounded note at 1000 Hz.
    const auto r = sine(8000, 1000, 16000, 20);
    const Signature s = signature_of(r, r, 16000, 0);
    ASSERT_GE(s.notes.size(), 2u);
    // The first note is the summary and each peak adds one more, hence the size minus one.
    EXPECT_EQ(s.notes[0], fmt::format("signature: {} resonances", s.notes.size() - 1));
    EXPECT_EQ(s.notes[1], "resonance 1000 Hz  level 1.00");
}

// A power spectrum with symmetric bumps (so the parabola puts each at its bin).
std::vector<float> bumps(std::size_t bins, std::initializer_list<std::pair<std::size_t, float>> at) {
    // The index j needs a neighbour on both sides, so it must lie between 1 and bins - 2.
    std::vector<float> p(bins, 0.0f);
    for (const auto& [j, h] : at) {
        p[j] = h;
        p[j - 1] = p[j + 1] = h / 4;
    }
    return p;
}

TEST(SpectralPeaks, SelectionAndTolerance) {
    // 4096 points at 8192 Hz: 2 Hz a bin.
    const struct {
        // The wanted frequencies are twice the bin numbers: bin 515 is 1030 Hz and bin 535 is 1070
        // Hz.
        std::vector<float> power;
        std::vector<float> want;  // frequencies, strongest first
    } cases[] = {
        {bumps(2049, {{500, 1}, {515, 2}}), {1030}},            // 30 Hz apart: the stronger
        {bumps(2049, {{500, 2}, {535, 1}}), {1000, 1070}},      // 70 Hz: both
        {bumps(2049, {{500, 1}, {535, 2}}), {1070, 1000}},
        {bumps(2049, {{10, 5}, {500, 1}}), {1000}},             // below 40 Hz: not searched
        {bumps(2049, {{500, 1}, {1000, 0.0005f}}), {1000}},     // under a thousandth
        {std::vector<float>(2049, 0.0f), {}},
    };
    for (const auto& c : cases) {
        const auto peaks = spectral_peaks(c.power, 4096, 8192);
        ASSERT_EQ(peaks.size(), c.want.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) EXPECT_FLOAT_EQ(peaks[i].freq, c.want[i]);
    }
    // Seven separate peaks: the six strongest.
    std::vector<float> seven(2049, 0.0f);
    // Single-bin peaks stand at 100, 200, up to 700 with heights 1 to 7. Keeping six drops the
    // weakest, at bin 100, so the list runs from bin 700 down to bin 200.
    for (std::size_t k = 0; k < 7; ++k) seven[100 + k * 100] = 1 + static_cast<float>(k);
    const auto six = spectral_peaks(seven, 4096, 8192);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six.front().bin, 700u);
    EXPECT_EQ(six.back().bin, 200u);
}

}  // namespace
}  // namespace zunt::body
