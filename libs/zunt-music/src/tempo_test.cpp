/*
 * Follows the chain from samples to beats: magnitude frames, the onset envelope made from them,
 * the tempo and onsets read from that envelope, and the beat grid that joins the two. The inputs
 * are synthetic, so the expected values follow from frames of 1,024 samples taken every 512 and
 * from the spacing of the clicks. Tempos are those of whole-frame lags, which is why a track at
 * 120 is expected to give exactly 120.2. One test changes the worker count and sets it to 0 when
 * done.
 */
#include "zunt/music/tempo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "zunt/canvas/worker_pool.hpp"
#include "zunt/music/signals.hpp"

namespace zunt::music {
namespace {

using testing::click_track;
using testing::noise;
using testing::sine;

// The first frame needs 1,024 samples and each further one 512 more: 8,704 samples give 1 + 7,680
// / 512 = 16.
TEST(MagnitudeFrames, Counts) {
    const struct {
        std::size_t samples, frames;
    } cases[] = {{0, 0}, {1023, 0}, {1024, 1}, {1535, 1}, {1536, 2}, {8703, 15}, {8704, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(magnitude_frame_count(c.samples), c.frames) << c.samples;
        EXPECT_EQ(magnitude_frames(std::vector<float>(c.samples, 0.5f)).count, c.frames);
    }
}

TEST(MagnitudeFrames, AFrameIsTheWindowedTransformOfItsSamples) {
    // A fixed seed, so the noise is the same on every run.
    std::uint32_t state = 7;
    std::vector<float> x(5000);
    for (float& v : x) v = noise(state);
    const MagnitudeFrames frames = magnitude_frames(x);
    ASSERT_EQ(frames.count, 8u);
    // Frame 5 from a direct transform in f64 of samples 2,560 .. 3,583.
    for (std::size_t bin : {0u, 1u, 37u, 255u, 511u}) {
        std::complex<double> sum = 0;
        for (std::size_t i = 0; i < 1024; ++i) {
            // The window divides by 1,023 rather than 1,024, so it reaches 0 at both the first and
            // the last sample.
            const double w = 0.5 * (1 - std::cos(2 * M_PI * static_cast<double>(i) / 1023));
            sum += w * x[2560 + i] * std::polar(1.0, -2 * M_PI * double(bin * i) / 1024);
        }
        // The tolerance grows with the magnitude, and the added 1 keeps it from vanishing in a
        // nearly empty bin.
        EXPECT_NEAR(frames.frame(5)[bin], std::abs(sum), 1e-3 * (1 + std::abs(sum))) << bin;
    }
}

TEST(MagnitudeFrames, TheSameOnOneThreadAndOnThePool) {
    const std::vector<float> x = click_track(97, 44100, 20);
    canvas::set_worker_count(1);
    const MagnitudeFrames one = magnitude_frames(x);
    const std::vector<float> env_one = onset_envelope(x);
    canvas::set_worker_count(4);
    // Compared exactly, not nearly: splitting the frames among workers must not change a single
    // value.
    EXPECT_EQ(magnitude_frames(x).bins, one.bins);
    EXPECT_EQ(onset_envelope(x), env_one);
    canvas::set_worker_count(0);
}

TEST(OnsetEnvelope, SilenceAndShortInput) {
    EXPECT_TRUE(onset_envelope(std::vector<float>(1535, 0.3f)).empty());  // one frame
    // One second at 44,100 Hz has 85 frames. Their flux is 0 throughout, and the envelope must
    // stay 0 instead of becoming 0 / 0.
    EXPECT_EQ(onset_envelope(std::vector<float>(44100, 0.0f)), std::vector<float>(85, 0.0f));
    const std::vector<float> env = onset_envelope(click_track(120, 44100, 4));
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(env[0], 0.0f);
    EXPECT_EQ(*std::max_element(env.begin(), env.end()), 1.0f);
}

// Lags 80 and 87 start below 70 and are doubled, 25 and 28 start above 170 and are halved, and 43
// and 60 need no folding.
TEST(Tempo, LagsFoldIntoSeventyTo170) {
    const struct {
        std::size_t lag;
        float bpm;
    } cases[] = {{43, 120.2f}, {80, 129.2f}, {28, 92.3f}, {25, 103.4f}, {87, 118.8f}, {60, 86.1f}};
    for (const auto& c : cases) EXPECT_EQ(tempo_of_lag(44100, c.lag), c.bpm) << c.lag;
}

TEST(Tempo, EstimatedFromSamples) {
    EXPECT_EQ(estimate_bpm(click_track(120, 44100, 10), 44100), 120.2f);
    // Starting the clicks 0.13 s in moves them but not their spacing, so the best lag is still 43
    // frames.
    EXPECT_EQ(estimate_bpm(click_track(120, 44100, 10, 0.13), 44100), 120.2f);
    // Digital silence has no tempo.
    EXPECT_EQ(estimate_bpm(std::vector<float>(441000, 0.0f), 44100), 0.0f);
    // 16 frames are the least that give a tempo; at 44,100 Hz their lags (up to 8) are still
    // too short, at 1,000 Hz (lags 1 and 2) they give one.
    const std::vector<float> clicks = click_track(60, 1000, 9);
    EXPECT_EQ(estimate_bpm(std::span(clicks).first(8703), 1000), 0.0f);
    // Both lags lead to the same answer here: lag 1 is 117.2, and lag 2 is 58.6, which doubles to
    // 117.2.
    EXPECT_EQ(estimate_bpm(std::span(clicks).first(8704), 1000), 117.2f);
    const std::vector<float> second = click_track(120, 44100, 1);
    EXPECT_EQ(estimate_bpm(std::span(second).first(8704), 44100), 0.0f);
    // Rates with no lag range, and NaN samples, never fail.
    EXPECT_EQ(estimate_bpm(clicks, 0), 0.0f);
    // At 100 Hz the shortest and the longest lag are both 1, which leaves nothing to compare.
    EXPECT_EQ(estimate_bpm(clicks, 100), 0.0f);
    std::vector<float> spoilt = click_track(120, 44100, 10);
    // The bad sample lies in frames 8 and 9 only, and a NaN rise adds nothing to the flux, so the
    // rest of the track still decides the tempo.
    spoilt[5000] = NAN;
    EXPECT_EQ(estimate_bpm(spoilt, 44100), 120.2f);
}

TEST(Onsets, ClicksAreFoundEachOnce) {
    const double offset = 0.25, period = 0.5;
    const std::vector<float> x = click_track(120, 44100, 5, offset);
    const std::vector<float> onsets = detect_onsets(x, 44100);
    // Clicks at 0.25, 0.75 and so on up to 4.75 s: ten within the five seconds.
    ASSERT_EQ(onsets.size(), 10u);
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        // The flux rises in the first frame that reaches the click, up to 23 ms before it.
        const double click = offset + period * static_cast<double>(i);
        EXPECT_LE(onsets[i], click + 0.001) << i;
        EXPECT_GT(onsets[i], click - 0.025) << i;
    }
    EXPECT_TRUE(detect_onsets(std::vector<float>(44100, 0.0f), 44100).empty());
    EXPECT_TRUE(detect_onsets(std::vector<float>(1000, 1.0f), 44100).empty());
    EXPECT_TRUE(detect_onsets(x, 0).empty());
}

TEST(BeatGrid, AlignedWithTheFirstOnsetWithinThePiece) {
    // The first click comes later than one period, so the grid has to fold it back, to about 0.3
    // s.
    const std::vector<float> x = click_track(120, 44100, 6, 0.8);
    const float bpm = estimate_bpm(x, 44100);
    const std::vector<float> onsets = detect_onsets(x, 44100);
    const std::vector<float> grid = beat_grid(x, 44100);
    ASSERT_FALSE(grid.empty());
    const float period = 60.0f / bpm;
    EXPECT_EQ(grid[0], std::round(std::fmod(onsets[0], period) * 1000.0f) / 1000.0f);
    EXPECT_LT(grid[0], period);
    EXPECT_LT(grid.back(), 6.0f);
    // The last beat lies within one period of the end; the millisecond allows for its rounding.
    EXPECT_GE(grid.back() + period, 6.0f - 0.001f);
    // Two neighbours are each rounded by up to 0.5 ms, so a gap can be off by 1 ms; the rest of
    // the tolerance is for float error.
    for (std::size_t i = 1; i < grid.size(); ++i)
        EXPECT_NEAR(grid[i] - grid[i - 1], period, 0.0011f);
    for (float t : grid) EXPECT_EQ(t, std::round(t * 1000.0f) / 1000.0f);
    EXPECT_TRUE(beat_grid(std::vector<float>(441000, 0.0f), 44100).empty());
    EXPECT_TRUE(beat_grid(std::vector<float>(1000, 0.5f), 44100).empty());
}

}  // namespace
}  // namespace zunt::music
