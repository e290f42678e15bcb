#include "zunt/post/dof.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "zunt/canvas/convert.hpp"

namespace zunt::post {

using canvas::blue_of;
using canvas::kMarkBit;
using canvas::red_of;
using raster::canvas_view;
using raster::GfxState;

namespace {

constexpr float kDofInf = std::numeric_limits<float>::infinity();

// A 16x12 checkerboard of black and white, with a marked pixel in the middle.
GfxState board() {
    GfxState g;
    g.width = 16, g.height = 12;
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            g.framebuffer.push_back((x + y) % 2 ? 0xffffff : 0x000000);
    g.framebuffer[6 * 16 + 8] |= kMarkBit;
    return g;
}

void dof(GfxState& g, float focus, std::size_t radius, float fringe = 0.0f) {
    depth_of_field(canvas_view(g), g.depth, DofParams{focus, 60, radius, fringe});
}

TEST(DepthOfField, KeepsTheFocusDepthAndBlursTheRest) {
    GfxState g = board();
    g.depth.assign(16 * 12, 30.0f);
    for (std::size_t x = 0; x < 16; ++x) g.depth[x] = kDofInf;  // top row: nothing drawn
    const std::vector<std::uint32_t> before = g.framebuffer;
    dof(g, 30, 3);
    for (std::size_t i = 16; i < before.size(); ++i) ASSERT_EQ(g.framebuffer[i], before[i]) << i;
    // With no depth the blur is full: every channel near the checkerboard's mean grey.
    for (std::size_t x = 0; x < 16; ++x) {
        const std::uint32_t c = g.framebuffer[x];
        EXPECT_NEAR(static_cast<int>(red_of(c)), 128, 2) << x;
        EXPECT_EQ(red_of(c), blue_of(c));
    }
}

TEST(DepthOfField, SilentWhenPreconditionsFail) {
    GfxState g = board();
    const std::vector<std::uint32_t> before = g.framebuffer;
    dof(g, 30, 3);  // no depth buffer yet
    EXPECT_EQ(g.framebuffer, before);
    g.depth.assign(16 * 12 - 1, kDofInf);
    dof(g, 30, 3);
    EXPECT_EQ(g.framebuffer, before);
    g.depth.assign(16 * 12, kDofInf);
    dof(g, 30, 0);
    EXPECT_EQ(g.framebuffer, before);
}

TEST(DepthOfField, RadiusRoundsUpToHalfResolutionCells) {
    // A gradient frame keeps the blur from averaging out.
    auto run = [](std::size_t radius, float fringe) {
        GfxState g;
        g.width = 20, g.height = 10;
        for (std::uint32_t i = 0; i < 200; ++i) g.framebuffer.push_back((i * 37 % 256) << 8 | i);
        g.depth.assign(200, 90.0f);
        dof(g, 30, radius, fringe);
        return g.framebuffer;
    };
    EXPECT_EQ(run(1, 0), run(2, 0));
    EXPECT_NE(run(2, 0), run(3, 0));
    EXPECT_EQ(run(3, 2), run(3, 1));  // the fringe is held to 1
    EXPECT_NE(run(3, 1), run(3, 0));
}

TEST(ScreenWarp, ReadsTheWholeFrameAsItWas) {
    GfxState g = board();
    g.framebuffer[0] = 0x123456;
    const std::vector<std::uint32_t> before = g.framebuffer;
    screen_warp(g, 1, 0.0f, 1.0f);
    EXPECT_EQ(g.framebuffer, before);
    EXPECT_TRUE(g.scratch.empty());

    screen_warp(g, 1, 8.0f, 1.5f);
    EXPECT_EQ(g.scratch, before);
    EXPECT_NE(g.framebuffer, before);
    const std::vector<std::uint32_t> once = g.framebuffer;
    g.framebuffer = before;
    screen_warp(g, 1, 8.0f, 1.5f);
    EXPECT_EQ(g.framebuffer, once);
    // Every word comes from the source frame, marks included.
    for (std::uint32_t w : once)
        EXPECT_NE(std::find(before.begin(), before.end(), w), before.end());

    // Offsets far beyond the frame wrap around into it.
    g.framebuffer = before;
    screen_warp(g, 1, 1e30f, 0.3f);
    for (std::uint32_t w : g.framebuffer)
        EXPECT_NE(std::find(before.begin(), before.end(), w), before.end());
}

TEST(ScreenWarp, BlocksMakeAMosaic) {
    GfxState g;
    g.width = 10, g.height = 10;
    for (std::uint32_t i = 0; i < 100; ++i) g.framebuffer.push_back(i);
    screen_warp(g, 4, 30.0f, 0.7f);
    // Blocks of 4, 4 and 2 pixels each way, one word per block.
    const std::size_t starts[] = {0, 4, 8}, sizes[] = {4, 4, 2};
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 3; ++bx) {
            const std::uint32_t w = g.framebuffer[starts[by] * 10 + starts[bx]];
            for (std::size_t y = starts[by]; y < starts[by] + sizes[by]; ++y)
                for (std::size_t x = starts[bx]; x < starts[bx] + sizes[bx]; ++x)
                    ASSERT_EQ(g.framebuffer[y * 10 + x], w) << x << "," << y;
        }
}

}  // namespace
}  // namespace zunt::post
