// The capture's start values and its block update: levels, the mono mix and the window's trim.
#include "zunt/mic/capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zunt::mic {
namespace {

TEST(MicCapture, StartsSilentAtTheStartRateWithoutAStream) {
    // No name and an empty name must both leave device unset; only "usb" is kept.
    for (std::optional<std::string> name : {std::optional<std::string>{}, {""}, {"usb"}}) {
        auto c = mic_capture_new(name);
        EXPECT_EQ(c->device, name && !name->empty() ? name : std::nullopt);
        EXPECT_EQ(mic_peak(*c), 0.0f);
        EXPECT_EQ(mic_rms(*c), 0.0f);
        EXPECT_EQ(mic_sample_rate(*c), 44100u);
        EXPECT_EQ(c->channels->load(), 1);
        EXPECT_EQ(mic_device_name(*c), "");
        EXPECT_TRUE(mic_samples_copy(*c).empty());
        // The stream stays null until mic_start_capture stores one that has started.
        EXPECT_EQ(c->stream.value, nullptr);
    }
}

// Each value equals its index, so the first and last values left in a window tell exactly which
// samples survived the trim.
std::vector<float> counting(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

TEST(MicFeedBlock, LevelsOfTheLatestBlockAndTheMonoWindow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<std::vector<float>> blocks;
        std::uint16_t channels;
        float peak, rms;
        std::vector<float> window;  // whole window, or its first and last samples when longer
    };
    // In the last row 10,000 - 8,192 = 1,808, so the window starts at the sample of that value and
    // ends at 9,999. In the NaN row both samples belong to one stereo frame, so its average is NaN
    // although the peak is 0.5.
    const Case cases[] = {
        {"a stereo block a, b, c adds (a + b) / 2 and c / 2",
         {{0.5f, 0.25f, -1.0f}},
         2,
         1.0f,
         std::sqrt((0.25f + 0.0625f + 1.0f) / 3),
         {0.375f, -0.5f}},
        {"mono blocks append in order",
         {{0.5f}, {-0.25f, 0.125f}},
         1,
         0.25f,
         std::sqrt((0.0625f + 0.015625f) / 2),
         {0.5f, -0.25f, 0.125f}},
        {"channel count 0 is read as 1", {{0.5f, -0.5f}}, 0, 0.5f, 0.5f, {0.5f, -0.5f}},
        {"an empty block stores 0 and 0 and keeps the window", {{0.5f}, {}}, 1, 0, 0, {0.5f}},
        {"NaN is skipped by the peak", {{nan, -0.5f}}, 2, 0.5f, nan, {nan}},
        {"10,000 samples keep the last 8,192", {counting(10000)}, 1, 9999, 0, {1808, 9999}},
    };
    for (const Case& c : cases) {
        auto cap = mic_capture_new();
        for (const auto& b : c.blocks)
            mic_feed_block(*cap->peak, *cap->rms, *cap->samples, b, c.channels);
        const std::vector<float> w = mic_samples_copy(*cap);
        EXPECT_EQ(mic_peak(*cap), c.peak) << c.what;
        // The rms of the 10,000-sample block is not compared; the 0 in its row only fills the
        // field.
        if (c.blocks.back().size() < 100) {
            // NaN is unequal even to itself, so an equality check could not pass here.
            if (std::isnan(c.rms)) {
                EXPECT_TRUE(std::isnan(mic_rms(*cap))) << c.what;
            } else {
                EXPECT_FLOAT_EQ(mic_rms(*cap), c.rms) << c.what;
            }
        }
        // A row that lists fewer values than the window holds gives just its two ends, and the
        // length must then be the full window.
        if (w.size() > c.window.size()) {
            EXPECT_EQ(w.size(), kMicWindow) << c.what;
            EXPECT_EQ(w.front(), c.window.front()) << c.what;
            EXPECT_EQ(w.back(), c.window.back()) << c.what;
        } else {
            // The loop below indexes both vectors, so a wrong length has to end the test first.
            ASSERT_EQ(w.size(), c.window.size()) << c.what;
            for (std::size_t i = 0; i < w.size(); ++i) {
                if (std::isnan(c.window[i])) {
                    EXPECT_TRUE(std::isnan(w[i])) << c.what;
                } else {
                    EXPECT_EQ(w[i], c.window[i]) << c.what << " at " << i;
                }
            }
        }
    }
}

TEST(MicFeedBlock, TheWindowSlidesOverManyBlocksWithoutGrowing) {
    auto cap = mic_capture_new();
    // 100 blocks of 441 make 44,100 samples, enough to fill the window and then slide it many
    // times.
    std::vector<float> block(441);
    float next = 0;
    for (int b = 0; b < 100; ++b) {
        for (float& s : block) s = next++;
        mic_feed_block(*cap->peak, *cap->rms, *cap->samples, block, 1);
    }
    const std::vector<float> w = mic_samples_copy(*cap);
    ASSERT_EQ(w.size(), kMicWindow);
    // The newest sample is next - 1 = 44,099 and the oldest kept is 44,100 - 8,192 = 35,908, with
    // every value between them in order.
    for (std::size_t i = 0; i < w.size(); ++i)
        ASSERT_EQ(w[i], next - static_cast<float>(kMicWindow - i)) << i;
    // Before a trim the window holds at most 8,192 + 441 = 8,633 samples, well inside the reserved
    // 16,384.
    EXPECT_EQ(cap->samples->value.capacity(), 2 * kMicWindow) << "the window reallocated";
}

}  // namespace
}  // namespace zunt::mic
