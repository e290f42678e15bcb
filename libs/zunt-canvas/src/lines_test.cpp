/*
 * Checks the line drawers and the two clippers on inputs small enough to work out by hand. The
 * drawing tests start from a buffer of one colour, draw into it, then list the touched positions
 * through drawn() or compare single words and channels. A drawn pixel is expected to carry
 * kMarkBit beside its colour, so whole-word comparisons include that bit. The clipping tests touch
 * no pixels: they compare the moved endpoints, or the payload that names() reads from the clipped
 * polygon.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {
namespace {

using Pixels = std::vector<std::uint32_t>;

// Row-major positions of the non-zero pixels.
std::vector<std::pair<int, int>> drawn(const Pixels& px, int w) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < static_cast<int>(px.size()); ++i)
        if (px[i] != 0) out.emplace_back(i % w, i / w);
    return out;
}

TEST(Lines, BresenhamClipsToTheBufferAndMarks) {
    Pixels px(16, 0);
    fb_draw_line(px, 4, 4, 0x00ff00, -10, 2, 10, 2);
    EXPECT_EQ(drawn(px, 4), (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(px[2 * 4 + 1], kMarkBit | 0x00ff00u);

    Pixels none(16, 0);
    fb_draw_line(none, 4, 4, 0xffffff, -10, 5, 10, 5);  // the row lies below the buffer
    fb_draw_line_blended(none, 4, 4, 0xffffff, kBlendAlpha, 0.5f, -10, 5, 10, 5);
    // A NaN endpoint has to leave the buffer untouched rather than draw part of the line.
    fb_draw_line(none, 4, 4, 0xffffff, 0, 0, std::nanf(""), 1);
    EXPECT_EQ(drawn(none, 4).size(), 0u);

    Pixels one(16, 0);
    // Both ends lie within pixel (1, 2), so it must be blended once: 255 * 0.5 = 127.5, cut to
    // 0x7f. A second blend would make it brighter.
    fb_draw_line_blended(one, 4, 4, 0xffffff, kBlendAlpha, 0.5f, 1.7f, 2.2f, 1.2f, 2.9f);
    EXPECT_EQ(drawn(one, 4), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(one[9], kMarkBit | 0x7f7f7fu);
}

TEST(Lines, AdditiveBlendedLineWithNoAlphaStillMarks) {
    Pixels px(4, 0x102030);
    // Adding at alpha 0 leaves the colour as it was, yet the mark must still be set.
    fb_draw_line_blended(px, 4, 1, 0xffffff, kBlendAdditive, 0.0f, 0, 0, 3, 0);
    EXPECT_EQ(px, Pixels(4, kMarkBit | 0x102030u));
    fb_draw_line_blended(px, 4, 1, 0x204080, kBlendAdditive, 0.5f, 0, 0, 3, 0);
    EXPECT_EQ(px[0], kMarkBit | 0x204070u);  // source scaled to 0x102040
}

TEST(Lines, WuHorizontalLineCoverages) {
    Pixels px(8 * 6, 0);
    fb_draw_line_aa(px, 8, 6, 0xff0000, false, 0.2f, 3.7f, 5.8f, 3.7f);
    auto red = [&](int x, int y) { return red_of(px[y * 8 + x]); };
    EXPECT_EQ(red(0, 3), 255u);
    EXPECT_EQ(red(6, 3), 255u);
    for (int x = 1; x <= 5; ++x) {
        EXPECT_EQ(red(x, 3), 76u) << x;   // coverage 0.3
        EXPECT_EQ(red(x, 4), 178u) << x;  // coverage 0.7
    }
    // Two end pixels, at columns 0 and 6 in row 3 alone, plus two rows for each of the five
    // columns between.
    EXPECT_EQ(drawn(px, 8).size(), 12u);
    EXPECT_EQ(px[3 * 8 + 2] & kMarkBit, kMarkBit);
}

TEST(Lines, WuLineFromFarOffScreenStillReachesTheBuffer) {
    // Starting 1e30 pixels away must not step through every position before the buffer.
    Pixels px(8 * 4, 0);
    fb_draw_line_aa(px, 8, 4, 0x00ff00, false, -1e30f, 2.0f, 6.0f, 2.0f);
    for (int x = 0; x < 6; ++x) EXPECT_GT(px[2 * 8 + x] & 0x00ff00u, 0u) << x;
}

TEST(Lines, WuSteepLineRunsAlongY) {
    Pixels px(6 * 8, 0);
    // The ends are given bottom to top, so the drawer must also cope with y decreasing.
    fb_draw_line_aa(px, 6, 8, 0x0000ff, false, 2.25f, 6.0f, 2.25f, 1.0f);
    EXPECT_EQ(blue_of(px[3 * 6 + 2]), 191u);  // column 2 covered 0.75
    EXPECT_EQ(blue_of(px[3 * 6 + 3]), 63u);   // column 3 covered 0.25
}

TEST(Lines, CohenSutherlandClip) {
    float x0 = -10, y0 = 5, x1 = 10, y1 = 5;
    EXPECT_TRUE(clip_line_to_rect(x0, y0, x1, y1, 3, 6));
    EXPECT_EQ((std::vector<float>{x0, y0, x1, y1}), (std::vector<float>{0, 5, 3, 5}));
    float a0 = -2, b0 = -2, a1 = 4, b1 = 4;
    EXPECT_TRUE(clip_line_to_rect(a0, b0, a1, b1, 3, 3));
    EXPECT_EQ((std::vector<float>{a0, b0, a1, b1}), (std::vector<float>{0, 0, 3, 3}));
    float c0 = -1, d0 = 2, c1 = 2, d1 = -1;
    EXPECT_TRUE(clip_line_to_rect(c0, d0, c1, d1, 3, 3));
    // The line is x + y = 1, so it enters at (0, 1) and leaves at (1, 0): both ends move, each
    // against a different side.
    EXPECT_EQ((std::vector<float>{c0, d0, c1, d1}), (std::vector<float>{0, 1, 1, 0}));
    float e0 = 5, f0 = 0, e1 = 6, f1 = 3;
    EXPECT_FALSE(clip_line_to_rect(e0, f0, e1, f1, 3, 3));
}

// Payload value 0 names the vertex; the crossing points carry the interpolated name.
ClipVertex cv(float name, float depth) {
    return {{name, 0, 0, 0, 0, 0}, depth};
}

std::vector<float> names(const ClipPolygon& p) {
    std::vector<float> out;
    for (std::size_t i = 0; i < p.n; ++i) out.push_back(p.v[i][0]);
    return out;
}

TEST(Lines, NearPlaneClipOrders) {
    // A = 0, B = 10, C = 20; near 0; the crossing halfway along each edge.
    EXPECT_EQ(names(triangle_clip_near(cv(0, 1), cv(10, -1), cv(20, 1), 0)),
              (std::vector<float>{0, 5, 15, 20}));
    // The last 10 is not B but the crossing on the edge from C back to A, halfway between 20 and
    // 0. The polygon starts at the AB crossing because A itself is dropped.
    EXPECT_EQ(names(triangle_clip_near(cv(0, -1), cv(10, 1), cv(20, 1), 0)),
              (std::vector<float>{5, 10, 20, 10}));
    // Only A survives, so 5 is the AB crossing and 10 is again the one on CA.
    EXPECT_EQ(names(triangle_clip_near(cv(0, 1), cv(10, -1), cv(20, -1), 0)),
              (std::vector<float>{0, 5, 10}));
    EXPECT_EQ(names(triangle_clip_near(cv(0, -1), cv(10, -1), cv(20, -1), 0)).size(), 0u);
    EXPECT_EQ(names(triangle_clip_near(cv(0, 1), cv(10, 2), cv(20, 3), 0)),
              (std::vector<float>{0, 10, 20}));
    // A vertex exactly on the plane is outside.
    EXPECT_EQ(triangle_clip_near(cv(0, 0), cv(10, 1), cv(20, 1), 0).n, 4u);
}

}  // namespace
}  // namespace zunt::canvas
