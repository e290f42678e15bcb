#include "zunt/daw/time_stretch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zunt::daw {
namespace {

// Interleaved stereo: a sine of `hz` at 48 kHz on the left, `right` times it on the right.
std::vector<float> sine(std::size_t frames, double hz, float right = 1.0f) {
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
        s[i * 2] = v;
        s[i * 2 + 1] = v * right;
    }
    return s;
}

// Rising zero crossings per frame of one channel, over the middle half (away from the edges).
double crossing_rate(const std::vector<float>& s, std::size_t channel) {
    const std::size_t frames = s.size() / 2;
    const std::size_t from = frames / 4;
    const std::size_t to = frames * 3 / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (s[(i - 1) * 2 + channel] < 0 && s[i * 2 + channel] >= 0) ++crossings;
    return crossings / static_cast<double>(to - from);
}

// The peak level of one channel over the middle half.
float middle_peak(const std::vector<float>& s, std::size_t channel) {
    const std::size_t frames = s.size() / 2;
    float peak = 0;
    for (std::size_t i = frames / 4; i < frames * 3 / 4; ++i)
        peak = std::max(peak, std::abs(s[i * 2 + channel]));
    return peak;
}

TEST(RenditionKey, RoundsClampsAndFallsBackToUnity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float pitch;
        double warp, bpm;
        std::int32_t cents, ratio;
    } cases[] = {
        {0, 0, 120, 0, 1000},        {0, 100, 120, 0, 833},      {0, 1, 120, 0, 1000},
        {0, 100, 1, 0, 1000},        {0, 1000, 60, 0, 4000},     {0, 2, 400, 0, 200},
        {12, 0, 120, 1200, 1000},    {-0.015625f, 0, 120, -2, 1000}, {0.125f, 0, 120, 13, 1000},
        {nan, 0, 120, 0, 1000},      {1e30f, 0, 120, 2147483647, 1000},
        {-1e30f, 0, 120, -2147483647 - 1, 1000},
        {0, std::nan(""), 120, 0, 1000}, {0, 130, std::nan(""), 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pitch << " " << c.warp << " " << c.bpm);
        EXPECT_EQ(rendition_key(c.pitch, c.warp, c.bpm), RenditionKey(c.cents, c.ratio));
    }
}

TEST(StretchWsola, ShortAudioAndUnitFactorsAreCopies) {
    const auto short_audio = sine(4095, 440);
    EXPECT_EQ(stretch_wsola(short_audio, 2.0), short_audio);
    const auto audio = sine(8000, 440);
    EXPECT_EQ(stretch_wsola(audio, 1.00005), audio);
    EXPECT_EQ(stretch_wsola(audio, std::nan("")), audio);
    EXPECT_TRUE(stretch_wsola({}, 0.5).empty());
}

TEST(StretchWsola, ChangesLengthButNotPitchOrLevel) {
    const auto audio = sine(48000, 440, 0.0f);
    const double rate = crossing_rate(audio, 0);
    for (double factor : {0.833, 1.2, 0.5, 2.0, 4.0}) {
        SCOPED_TRACE(factor);
        const auto y = stretch_wsola(audio, factor);
        EXPECT_EQ(y.size() / 2, static_cast<std::size_t>(std::floor(48000 * factor)));
        EXPECT_NEAR(crossing_rate(y, 0), rate, rate * 0.02);
        EXPECT_NEAR(middle_peak(y, 0), 0.5f, 0.05f);
        EXPECT_EQ(middle_peak(y, 1), 0.0f);  // the silent channel stays silent
    }
}

TEST(StretchWsola, LengthOfTheWarpedClip) {
    // A 100 bpm recording in a 120 bpm project: ratio 833 gives a rendition 0.833 as long.
    const auto audio = sine(4 * 48000, 220);
    const auto y = render_rendition(audio, {0, 833});
    EXPECT_EQ(y.size() / 2, static_cast<std::size_t>(std::floor(4 * 48000 * 0.833)));
}

TEST(PitchShift, AnOctaveUpKeepsTheLength) {
    const auto audio = sine(48000, 330);
    const auto y = pitch_shift(audio, 1200);
    // Stretched by 2 to 96,000 frames, then every second position: (96,000 - 1) / 2.
    EXPECT_EQ(y.size() / 2, 47999u);
    EXPECT_NEAR(crossing_rate(y, 0), 2 * crossing_rate(audio, 0), crossing_rate(audio, 0) * 0.04);
    EXPECT_NEAR(middle_peak(y, 0), 0.5f, 0.05f);
    // A fifth down reads at 2^(-7/12).
    const auto down = pitch_shift(audio, -700);
    EXPECT_NEAR(crossing_rate(down, 0), crossing_rate(audio, 0) * std::pow(2.0, -7.0 / 12),
                crossing_rate(audio, 0) * 0.04);
    EXPECT_NEAR(static_cast<double>(down.size() / 2), 48000.0, 2.0);
}

TEST(PitchShift, ShortAudioIsOnlyInterpolated) {
    // Under 4,096 frames nothing stretches, so an octave up halves the length.
    std::vector<float> ramp(1000 * 2);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i / 2);
    const auto y = pitch_shift(ramp, 1200);
    ASSERT_EQ(y.size() / 2, 499u);
    for (std::size_t i = 0; i < 499; ++i) {
        EXPECT_FLOAT_EQ(y[i * 2], static_cast<float>(2 * i));
        EXPECT_FLOAT_EQ(y[i * 2 + 1], static_cast<float>(2 * i));
    }
    // A fifth up interpolates between neighbours.
    const double p = std::pow(2.0, 7.0 / 12);
    const auto fifth = pitch_shift(ramp, 700);
    ASSERT_EQ(fifth.size() / 2, static_cast<std::size_t>(std::floor(999 / p)));
    EXPECT_NEAR(fifth[2 * 10], 10 * p, 1e-3);
    EXPECT_EQ(pitch_shift(ramp, 0), ramp);
    EXPECT_EQ(pitch_shift(std::vector<float>{0.5f, 0.5f}, 1200).size(), 2u);  // too short to read
}

TEST(RenditionCache, KeepsTheEightNewest) {
    RenditionCache cache;
    auto make = [] { return std::make_shared<const SharedAudio>(); };
    for (std::int32_t i = 1; i <= 9; ++i) store_rendition(cache, {0, 1000 + i}, make());
    EXPECT_EQ(cache.renditions.size(), 8u);
    EXPECT_FALSE(cache.renditions.contains({0, 1001}));
    EXPECT_TRUE(cache.renditions.contains({0, 1009}));
    // Storing a kept key again makes it the newest, and its old place evicts nothing new.
    store_rendition(cache, {0, 1002}, make());
    store_rendition(cache, {0, 1010}, make());
    EXPECT_TRUE(cache.renditions.contains({0, 1002}));
    EXPECT_FALSE(cache.renditions.contains({0, 1003}));
    EXPECT_EQ(cache.renditions.size(), 8u);
    EXPECT_EQ(cache.order.size(), 8u);
}

}  // namespace
}  // namespace zunt::daw
