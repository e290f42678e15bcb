// The track render's sample repair and peak readers run as whole-vector loops; they give the bits
// of the one-sample-at-a-time forms on awkward input: not-a-number, infinities, negative zero,
// values past the +-32 hold, empty blocks and lengths that are no multiple of the vector width.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "render_parts.hpp"

namespace zunt::daw::detail {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();

float plain_peak(const std::vector<float>& samples, std::size_t first, std::size_t step) {
    float peak = 0;
    for (std::size_t i = first; i < samples.size(); i += step)
        if (std::fabs(samples[i]) > peak) peak = std::fabs(samples[i]);
    return peak;
}

float plain_repair(float s) {
    if (!std::isfinite(s)) return 0;
    if (s > 32.0f) return 32.0f;
    if (s < -32.0f) return -32.0f;
    return s;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Blocks of every length from 0 to 70 cut from a run of awkward values, so each value meets each
// vector lane and each channel.
std::vector<std::vector<float>> awkward_blocks() {
    const std::vector<float> values = {0.5f,  -0.0f, kNan, 33.0f,  -kInf, 1e-40f, -32.0f, kMax,
                                       -kMax, kInf,  2.0f, -40.0f, 0.0f,  -kNan,  31.99f, 7.0f};
    std::vector<std::vector<float>> blocks;
    for (std::size_t n = 0; n <= 70; ++n) {
        std::vector<float> block;
        for (std::size_t i = 0; i < n; ++i) block.push_back(values[(i * 7 + n) % values.size()]);
        blocks.push_back(block);
    }
    blocks.push_back(std::vector<float>(9, kNan));  // nothing but not-a-number: the peak is 0
    return blocks;
}

TEST(RenderParts, RepairGivesTheBitsOfTheBranchingForm) {
    for (const auto& block : awkward_blocks()) {
        std::vector<float> got = block;
        repair_effect_output(got);
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_TRUE(same_bits(got[i], plain_repair(block[i])))
                << "length " << block.size() << " at " << i << ": " << block[i];
    }
}

TEST(RenderParts, PeaksGiveTheBitsOfTheOneByOneMaximum) {
    for (const auto& block : awkward_blocks()) {
        const auto whole = peaks_of<1>(block);
        EXPECT_TRUE(same_bits(whole[0], plain_peak(block, 0, 1))) << "length " << block.size();
        const auto stereo = peaks_of<2>(block);
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_TRUE(same_bits(stereo[c], plain_peak(block, c, 2)))
                << "length " << block.size() << " channel " << c;
    }
}

TEST(RenderParts, PeaksFindOneLoudSampleAtEveryPlace) {
    // Each sample's place is read by one lane of one of the running maxima or by the tail.
    for (const std::size_t n : {1, 2, 3, 15, 16, 17, 31, 33, 64, 127, 128, 130}) {
        for (std::size_t at = 0; at < n; ++at) {
            std::vector<float> block(n, -0.25f);
            block[(at + 3) % n] = kNan;
            block[at] = -0.75f;
            ASSERT_EQ(peaks_of<1>(block)[0], 0.75f) << n << " " << at;
            const auto stereo = peaks_of<2>(block);
            ASSERT_EQ(stereo[at % 2], 0.75f) << n << " " << at;
            if (n > 4) {
                ASSERT_EQ(stereo[1 - at % 2], 0.25f) << n << " " << at;
            }
        }
    }
}

}  // namespace
}  // namespace zunt::daw::detail
