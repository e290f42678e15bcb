#include "zunt/music/spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "zunt/music/signals.hpp"

namespace zunt::music {
namespace {

using testing::sine;

TEST(SpectrumAnalyzer, AFreshAnalyserReadsSilence) {
    SpectrumAnalyzer a;
    EXPECT_FALSE(a.beat());
    EXPECT_EQ(a.beat_ratio(), 0.0f);
    EXPECT_EQ(a.rms(), 0.0f);
    EXPECT_EQ(a.log_bands(32), std::vector<float>(32, 0.0f));
    EXPECT_EQ(a.average_energy(), 0.001f);
}

TEST(SpectrumAnalyzer, ALongPushKeepsItsNewestSamples) {
    SpectrumAnalyzer a;
    std::vector<float> ramp(3000);
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    a.push(ramp);
    ASSERT_EQ(a.window().size(), 2048u);
    EXPECT_EQ(a.window().front(), 952.0f);
    EXPECT_EQ(a.window().back(), 2999.0f);
    // A short push shifts the window by its length only.
    a.push(std::vector<float>{-1.0f, -2.0f});
    EXPECT_EQ(a.window()[0], 954.0f);
    EXPECT_EQ(a.window()[2045], 2999.0f);
    EXPECT_EQ(a.window()[2047], -2.0f);
}

TEST(SpectrumAnalyzer, DominantFrequencyWithinOneBin) {
    for (double hz : {100.0, 1000.0, 5000.0, 15000.0}) {
        SpectrumAnalyzer a;
        a.push(sine(hz, 44100, 2048));
        EXPECT_NEAR(a.dominant_freq(), hz, 21.54) << hz;
    }
}

TEST(SpectrumAnalyzer, LevelsOfAFullScaleSine) {
    SpectrumAnalyzer a;
    a.push(sine(1000.0, 44100, 2048));
    EXPECT_NEAR(a.rms(), std::sqrt(0.5f), 0.01f);
    // Eight bands from 20 Hz to 22,050 Hz: 1 kHz falls in the fifth (664 to 1,593 Hz), and the
    // Hann window's coherent gain puts its peak near half the amplitude.
    const auto bands = a.log_bands(8);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i == 4)
            EXPECT_GT(bands[i], 0.4f);
        else
            EXPECT_LT(bands[i], 0.05f) << i;
    }
}

TEST(SpectrumAnalyzer, ABeatIsEnergyAboveItsSlowAverage) {
    SpectrumAnalyzer a;
    // The average starts at 0.001, above a sine's energy of about 0.00037.
    a.push(sine(1000.0, 44100, 2048));
    EXPECT_FALSE(a.beat());
    EXPECT_NEAR(a.beat_ratio(), 0.37f, 0.01f);
    // After a second of silence the average has fallen far below it.
    for (int i = 0; i < 1000; ++i) a.push(std::vector<float>(2048, 0.0f));
    EXPECT_FALSE(a.beat());
    a.push(sine(1000.0, 44100, 2048));
    EXPECT_TRUE(a.beat());
    EXPECT_GT(a.beat_ratio(), 100.0f);
}

TEST(SpectrumAnalyzer, AnEmptyPushRecomputesTheUnchangedWindow) {
    SpectrumAnalyzer a;
    a.push(sine(440.0, 44100, 2048));
    const float energy = a.energy(), average = a.average_energy();
    a.push({});
    EXPECT_EQ(a.energy(), energy);
    EXPECT_EQ(a.average_energy(), energy * 0.008f + average * 0.992f);
}

TEST(SpectrumAnalyzer, BandCounts) {
    SpectrumAnalyzer a;
    EXPECT_TRUE(a.log_bands(0).empty());
    EXPECT_EQ(a.log_bands(1).size(), 1u);
    EXPECT_EQ(a.log_bands(std::size_t{1} << 40).size(), SpectrumAnalyzer::kMaxBands);
    // More bands than bins: the narrow low bands repeat one bin rather than read past the list.
    a.push(sine(50.0, 44100, 2048));
    for (float v : a.log_bands(5000)) EXPECT_TRUE(std::isfinite(v));
}

TEST(SpectrumAnalyzer, NaNSamplesStillAnswer) {
    SpectrumAnalyzer a;
    std::vector<float> x = sine(1000.0, 44100, 2048);
    x[100] = NAN;
    a.push(x);
    const float f = a.dominant_freq();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 22050.0f);
    for (float v : a.log_bands(16)) EXPECT_FALSE(std::isnan(v));
    // Once the NaN has left the window the analyser is whole again.
    a.push(sine(1000.0, 44100, 2048));
    EXPECT_NEAR(a.dominant_freq(), 1000.0f, 21.54f);
}

}  // namespace
}  // namespace zunt::music
