/*
 * Feeds generated sines, noise and degenerate buffers to the pitch detector, and fixed pairs and
 * errors to the scoring and judging functions. The detector looks for a repeat of the signal
 * within a range of lags, so the cases are picked around that range: the lag limits are checked by
 * themselves, and the buffers without a pitch each fail at some step on the way to a peak. The
 * scoring and judging cases sit on the edges of their scales and include NaN and infinity.
 */
#include "zunt/music/pitch.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zunt/music/signals.hpp"

namespace zunt::music {
namespace {

using testing::sine;

TEST(Pitch, OfSines) {
    const struct {
        double hz;
        std::uint32_t rate;
        std::size_t n;
    } cases[] = {{220, 44100, 2048}, {60, 44100, 2048},  {110, 44100, 4096}, {440, 44100, 1024},
                 {880, 44100, 8192}, {990, 44100, 2048}, {500, 8000, 1024},  {196, 48000, 2048}};
    for (const auto& c : cases) {
        const auto f = detect_pitch(sine(c.hz, c.rate, c.n, 0.8), c.rate);
        ASSERT_TRUE(f) << c.hz;
        EXPECT_NEAR(*f, c.hz, c.hz * 0.003) << c.hz << " Hz at " << c.rate;
    }
}

TEST(Pitch, NoPitch) {
    const struct {
        const char* what;
        std::vector<float> x;
        std::uint32_t rate;
    } cases[] = {
        {"255 samples", sine(220, 44100, 255), 44100},
        {"silence", std::vector<float>(2048, 0.0f), 44100},
        {"below 0.001 rms", sine(220, 44100, 2048, 0.0012), 44100},
        {"110 Hz in 512 samples, whose lags end at 172 Hz", sine(110, 44100, 512, 0.8), 44100},
        {"rate 0", sine(220, 44100, 2048), 0},
        {"NaN", std::vector<float>(2048, NAN), 44100},
        {"white noise",
         [] {
             std::vector<float> x(4096);
             std::uint32_t s = 99;
             for (float& v : x) v = testing::noise(s);
             return x;
         }(),
         44100},
    };
    for (const auto& c : cases) EXPECT_FALSE(detect_pitch(c.x, c.rate)) << c.what;
    // Half of 256 samples allows lags up to 128, and the period of 500 Hz is 88.2 samples, so it
    // fits.
    EXPECT_TRUE(detect_pitch(sine(500, 44100, 256, 0.5), 44100));  // 256 samples suffice
}

// At 44100 the lags run from 44.1 cut to 44 up to 801.8 raised to 802. Half the buffer caps the
// upper end, so 1604 samples are just enough and 512 stop at 256. At rate 1000 the shortest lag
// would be 1 and is held at 2.
TEST(Pitch, LagRanges) {
    const struct {
        std::size_t n;
        std::uint32_t rate;
        std::uint64_t shortest, longest;
    } cases[] = {{2048, 44100, 44, 802}, {1604, 44100, 44, 802}, {512, 44100, 44, 256},
                 {4096, 8000, 8, 146},   {4096, 1000, 2, 19},    {2048, 0, 2, 0}};
    for (const auto& c : cases) {
        const LagRange r = pitch_lag_range(c.n, c.rate);
        EXPECT_EQ(r.shortest, c.shortest) << c.n << " at " << c.rate;
        EXPECT_EQ(r.longest, c.longest) << c.n << " at " << c.rate;
    }
    EXPECT_TRUE(pitch_lag_range(2048, 0).empty());
}

// Distance is taken modulo the octave, so 440 against 880 scores 1. 452.89 Hz is 50 cents above
// 440 and scores a half; from 100 cents on the score is 0.
TEST(Pitch, MatchScores) {
    const struct {
        float a, b, score, within;
    } cases[] = {
        {440, 880, 1, 0},         {440, 440, 1, 0},
        {440, 220, 1, 1e-6f},     {440, 452.89f, 0.5f, 0.01f},
        {440, 466.16f, 0, 0.01f}, {440, 2000, 0, 0},
        {0, 440, 0, 0},           {440, -1, 0, 0},
        {NAN, 440, 0, 0},         {INFINITY, 440, 0, 0},
        {440, 1e-30f, 0, 1},
    };
    for (const auto& c : cases) {
        const float s = pitch_match_score(c.a, c.b);
        EXPECT_NEAR(s, c.score, c.within) << c.a << " " << c.b;
        EXPECT_TRUE(s >= 0.0f && s <= 1.0f) << c.a << " " << c.b;
    }
}

// Limits are inclusive and early counts like late. NaN fails every comparison and so ends as a
// miss.
TEST(Judge, GradesAndNames) {
    const struct {
        float error;
        int grade;
    } cases[] = {{-45, 1}, {30, 0},     {-30, 0},  {30.001f, 1}, {60, 1},       {100, 2},
                 {140, 3}, {140.5f, 4}, {9999, 4}, {NAN, 4},     {-INFINITY, 4}};
    for (const auto& c : cases) EXPECT_EQ(music_judge(c.error), c.grade) << c.error;
    const struct {
        std::int32_t grade;
        const char* name;
    } names[] = {{0, "PERFECT"}, {1, "GREAT"}, {2, "GOOD"}, {3, "OK"},
                 {4, "MISS"},    {-1, "MISS"}, {7, "MISS"}};
    for (const auto& c : names) EXPECT_EQ(music_grade_name(c.grade), c.name) << c.grade;
}

}  // namespace
}  // namespace zunt::music
