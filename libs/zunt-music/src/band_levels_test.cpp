#include "zunt/music/band_levels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "zunt/music/signals.hpp"

namespace zunt::music {
namespace {

using testing::sine;

std::size_t loudest(const std::vector<float>& levels) {
    return static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) -
                                    levels.begin());
}

TEST(BandLevels, TransformSizes) {
    const struct {
        std::uint64_t asked;
        std::size_t used;
    } cases[] = {
        {100, 128},     {0, 64},        {1'000'000, 65536},
        {8192, 8192},   {64, 64},       {65, 128},
        {65536, 65536}, {65537, 65536}, {std::numeric_limits<std::uint64_t>::max(), 65536}};
    for (const auto& c : cases) EXPECT_EQ(band_fft_size(c.asked), c.used) << c.asked;
}

TEST(BandLevels, AFullScaleSineOnABinReadsAboutOne) {
    // Bin 5 of 8,192 at 44,100 Hz (26.9 Hz); with 256 bands the first band is that bin alone.
    const double hz = 5.0 * 44100 / 8192;
    const auto levels = track_band_levels(sine(hz, 44100, 44100), 44100, 8192, 256, 0.5f);
    ASSERT_EQ(levels.size(), 256u);
    EXPECT_NEAR(levels[0], 1.0f, 0.01f);
}

TEST(BandLevels, TheTopFrequencyFollowsTheRate) {
    // Seven bands: at 44,100 Hz 5 kHz is in the sixth (2,660 to 6,524 Hz); at 22,050 Hz the top
    // is 11,025 Hz and it is in the seventh (4,640 to 11,025 Hz).
    EXPECT_EQ(loudest(track_band_levels(sine(5000, 44100, 20000), 44100, 8192, 7, 0.2f)), 5u);
    EXPECT_EQ(loudest(track_band_levels(sine(5000, 22050, 20000), 22050, 8192, 7, 0.2f)), 6u);
    EXPECT_EQ(loudest(track_band_levels(sine(100, 44100, 20000), 44100, 8192, 7, 0.2f)), 1u);
}

TEST(BandLevels, TheFrameAroundTheTime) {
    // A tone in the first 4,096 samples, then silence.
    std::vector<float> x = sine(1000, 44100, 4096);
    x.resize(44100, 0.0f);
    const auto at0 = track_band_levels(x, 44100, 8192, 7, 0.0f);
    EXPECT_GT(*std::max_element(at0.begin(), at0.end()), 0.001f);
    // Until the centre passes half a frame the frame starts at sample 0.
    for (float t : {0.05f, -1.0f, NAN, 4096.0f / 44100})
        EXPECT_EQ(track_band_levels(x, 44100, 8192, 7, t), at0) << t;
    EXPECT_EQ(track_band_levels(x, 44100, 8192, 7, 0.6f), std::vector<float>(7, 0.0f));
    // Past the end the frame is silence; far past it nothing overflows.
    for (float t : {1.5f, 1e9f, INFINITY})
        EXPECT_EQ(track_band_levels(x, 44100, 8192, 7, t), std::vector<float>(7, 0.0f)) << t;
}

TEST(BandLevels, NothingToReadGivesZeros) {
    const auto x = sine(440, 44100, 10000);
    EXPECT_EQ(track_band_levels(x, 0, 8192, 7, 0), std::vector<float>(7, 0.0f));
    EXPECT_EQ(track_band_levels({}, 44100, 8192, 7, 0), std::vector<float>(7, 0.0f));
    EXPECT_TRUE(track_band_levels(x, 44100, 8192, 0, 0).empty());
    EXPECT_EQ(track_band_levels(x, 44100, 8192, std::size_t{1} << 40, 0).size(), kMaxBandCount);
}

TEST(BandLevels, ManyBandsOnASmallTransformRepeatTheLowBins) {
    const auto levels = track_band_levels(sine(440, 44100, 10000), 44100, 64, 256, 0.1f);
    ASSERT_EQ(levels.size(), 256u);
    EXPECT_EQ(levels[0], levels[1]);  // bins of 689 Hz: the lowest bands all read bin 1
    for (float v : levels) EXPECT_TRUE(std::isfinite(v));
}

TEST(BandLevels, ThePlanCacheChangesNoResult) {
    const auto x = sine(440, 44100, 30000, 0.5);
    const auto first = track_band_levels(x, 44100, 8192, 7, 0.3f);
    EXPECT_EQ(track_band_levels(x, 44100, 1024, 7, 0.3f).size(), 7u);  // replaces the plan
    EXPECT_EQ(track_band_levels(x, 44100, 8192, 7, 0.3f), first);
    std::vector<float> other;
    std::thread([&] { other = track_band_levels(x, 44100, 8192, 7, 0.3f); }).join();
    EXPECT_EQ(other, first);
}

}  // namespace
}  // namespace zunt::music
