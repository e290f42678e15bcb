// The frame blur of present.
#include "zunt/post/frame_blur.hpp"

#include <gtest/gtest.h>

namespace zunt::post {
namespace {

TEST(FrameBlur, KeepsTheBrighterOfFrameAndDecayedHistory) {
    std::vector<std::uint32_t> hist{0x00ff8040, 0x00000000};
    std::vector<std::uint32_t> fb{0x01100000 | 0x000001, 0xff204060};
    apply_frame_blur(fb, hist, 0.5f);  // k = 128
    // Red 0xff decays to 0x7f, above 0x10; green 0x80 to 0x40; blue max(1, 0x20) = 0x20. The
    // mark bit and the top byte are gone.
    EXPECT_EQ(fb[0], 0x007f4020u);
    EXPECT_EQ(fb[1], 0x00204060u);
    EXPECT_EQ(hist, fb);
}

TEST(FrameBlur, AmountIsCappedAndHistoryRestartsOnSizeChange) {
    std::vector<std::uint32_t> hist{0x00ffffff};
    std::vector<std::uint32_t> fb{0};
    apply_frame_blur(fb, hist, 5.0f);  // min(5, 0.995) * 256 = 254
    EXPECT_EQ(fb[0], 0x00fdfdfdu);
    std::vector<std::uint32_t> big{0x01000005, 0x00000007};
    apply_frame_blur(big, hist, 0.9f);  // history of another length: restarts from the frame
    EXPECT_EQ(hist, (std::vector<std::uint32_t>{0x00000005, 0x00000007}));
    EXPECT_EQ(big, hist);
}

TEST(FrameBlur, OffLeavesEverything) {
    std::vector<std::uint32_t> hist{0x00ffffff};
    std::vector<std::uint32_t> fb{0x01000000};
    for (float off : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        apply_frame_blur(fb, hist, off);
        EXPECT_EQ(fb[0], 0x01000000u);
    }
}

}  // namespace
}  // namespace zunt::post
