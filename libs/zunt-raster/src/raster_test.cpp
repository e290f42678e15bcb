/*
 * Checks the rasteriser on small scenes with hand-worked results: coverage, depth, blending, cel
 * shading, marks and lines. Tests build commands with small helpers, draw them into a Canvas that
 * owns the pixels and optional depths, and compare the stored words or depths with the expected
 * ones. Commands drawn on one Canvas build on each other, so their order matters in the depth and
 * blending cases. Where a band or a short depth slice is the subject, the test calls
 * raster_draw_cmd itself.
 */
#include "zunt/raster/raster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::raster {

using canvas::kMarkBit;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Without with_depth the depth vector stays empty, which turns the depth test off; otherwise it
// starts at infinity so that the first finite depth passes. The w and h members double as the
// stride and row count given to the rasteriser.
struct Canvas {
    std::size_t w, h;
    std::vector<std::uint32_t> px;
    std::vector<float> depth;
    float distance = kNaN;  // the projection distance of the render
    Canvas(std::size_t w_, std::size_t h_, std::uint32_t fill = 0, bool with_depth = false)
        : w(w_), h(h_), px(w_ * h_, fill), depth(with_depth ? w_ * h_ : 0, kInf) {}
    void draw(const DrawCmd& c, bool aa = false) {
        raster_draw_cmd(c, {}, px, depth, w, 0.0f, h, aa, distance);
    }
    std::uint32_t at(std::size_t x, std::size_t y) const { return px[y * w + x]; }
};

DrawCmd flat(std::array<DrawVertex, 3> v, std::uint32_t color, float alpha = 1, int blend = 0) {
    DrawCmd c;
    c.shape = FlatTriangle{v};
    c.color = color;
    c.alpha = alpha;
    c.blend = static_cast<std::uint8_t>(blend);
    return c;
}

DrawCmd shaded(std::array<ShadedVertex, 3> v, std::uint32_t bands = 0, float alpha = 1,
               int mark = 0) {
    DrawCmd c;
    c.shape = ShadedTriangle{v, bands, 0.0f};
    c.color = v[0].color;
    c.alpha = alpha;
    c.mark = static_cast<std::uint8_t>(mark);
    return c;
}

// The long side runs along x + y = 39, so small canvases such as the 4 x 4 ones here lie wholly
// inside, and with one z at all corners each pixel gets the same depth.
DrawCmd full_flat(float z, std::uint32_t color, float alpha = 1, int blend = 0) {
    return flat({DrawVertex{-1, -1, z}, {40, -1, z}, {-1, 40, z}}, color, alpha, blend);
}

TEST(Raster, BothWindingsCoverTheSamePixels) {
    Canvas a(12, 10), b(12, 10);
    a.draw(flat({DrawVertex{1.2f, 0.7f, 0}, {10.5f, 3.1f, 0}, {4.0f, 9.6f, 0}}, 0xff));
    b.draw(flat({DrawVertex{1.2f, 0.7f, 0}, {4.0f, 9.6f, 0}, {10.5f, 3.1f, 0}}, 0xff));
    EXPECT_EQ(a.px, b.px);
    EXPECT_EQ(a.at(5, 4), 0xffu);
    EXPECT_EQ(a.at(0, 0), 0u);
}

TEST(Raster, SharedEdgeCentresAreDrawnByBoth) {
    // The diagonal x + y = 4 passes through pixel centres (0.5, 3.5) ... (3.5, 0.5).
    Canvas c(4, 4);
    const DrawVertex a{0, 4, 0}, b{4, 0, 0};
    // Half of 0x80 over black gives 0x40; where both triangles cover a centre, the second makes it
    // 0x20 + 0x40 = 0x60.
    c.draw(flat({a, b, DrawVertex{0, 0, 0}}, 0x808080, 0.5f));
    c.draw(flat({a, b, DrawVertex{4, 4, 0}}, 0x808080, 0.5f));
    EXPECT_EQ(c.at(0, 0), 0x404040u);  // once
    EXPECT_EQ(c.at(1, 2), 0x606060u);  // on the edge: blended twice
    EXPECT_EQ(c.at(3, 3), 0x404040u);
}

// The bad value sits in a different corner in each of the three commands, which are opaque flat,
// blended flat and shaded. Depth is on so that a stray depth write shows up too.
TEST(Raster, NonFiniteVertexDrawsNothing) {
    for (float bad : {kNaN, kInf, -kInf}) {
        Canvas c(8, 8, 0, true);
        c.draw(flat({DrawVertex{0, 0, 1}, {8, 0, 1}, {bad, 8, 1}}, 0xffffff));
        c.draw(flat({DrawVertex{0, 0, 1}, {8, bad, 1}, {0, 8, 1}}, 0xffffff, 0.5f));
        c.draw(shaded({ShadedVertex{bad, 0, 1, 0xff}, {8, 0, 1, 0xff}, {0, 8, 1, 0xff}}));
        EXPECT_EQ(c.px, std::vector<std::uint32_t>(64, 0));
        EXPECT_EQ(c.depth, std::vector<float>(64, kInf));
    }
}

TEST(Raster, BandsDrawWhatOneBandDraws) {
    const DrawCmd cmds[] = {
        flat({DrawVertex{0.3f, 1.2f, 0}, {15.7f, 5.5f, 0}, {6.1f, 13.9f, 0}}, 0x00ff00),
        shaded({ShadedVertex{2, 14, 0, 0xff0000}, {14, 1, 0, 0x00ff00}, {9, 15, 0, 0x0000ff}}, 3,
               0.6f),
        flat({DrawVertex{-3, 7.5f, 0}, {19, 8.5f, 0}, {8, 3, 0}}, 0x3070b0, 0.7f, 1),
    };
    Canvas whole(16, 16);
    for (const DrawCmd& c : cmds) whole.draw(c);
    Canvas banded(16, 16);
    // Bands of 5, 5, 5 and 1 rows. Vertices stay in frame coordinates; y0 tells the rasteriser
    // which frame row the slice begins at.
    for (std::size_t y0 : {0u, 5u, 10u, 15u}) {
        const std::size_t rows = std::min<std::size_t>(5, 16 - y0);
        for (const DrawCmd& c : cmds)
            raster_draw_cmd(c, {}, std::span(banded.px).subspan(y0 * 16, rows * 16), {}, 16,
                            static_cast<float>(y0), rows, false, kNaN);
    }
    EXPECT_EQ(banded.px, whole.px);
}

TEST(Raster, DepthTestIsStrictAndBlendedPixelsDoNotWriteDepth) {
    Canvas c(4, 4, 0, true);
    c.distance = 5.0f;
    c.draw(full_flat(2.0f, 0x0000ff));
    EXPECT_EQ(c.at(1, 1), 0x0000ffu);
    EXPECT_FLOAT_EQ(c.depth[5], 2.0f);
    c.draw(full_flat(2.0f, 0x00ff00));  // equal depth fails
    EXPECT_EQ(c.at(1, 1), 0x0000ffu);
    // Red and blue each come to 127.5 and truncate to 0x7f.
    c.draw(full_flat(1.0f, 0xff0000, 0.5f));  // blended in front: no depth written
    EXPECT_EQ(c.at(1, 1), 0x7f007fu);
    EXPECT_FLOAT_EQ(c.depth[5], 2.0f);
    // A depth of 1 left by the blended triangle would reject this one at 1.5; it passes because
    // the buffer still holds 2.
    c.draw(full_flat(1.5f, 0xffffff));  // behind the blended one, in front of the opaque one
    EXPECT_EQ(c.at(1, 1), 0xffffffu);
}

TEST(Raster, DepthIsPerspectiveCorrectOnlyWithAFiniteDistance) {
    // Pixel (7, 0) has weights 0.5, 0.46875, 0.03125 and depths 0, 10, 0: linear 4.6875; with
    // D = 5 the reciprocal mean 0.1375 gives 1 / 0.1375 - 5.
    const DrawCmd tri = flat({DrawVertex{0, 0, 0}, {16, 0, 10}, {0, 16, 0}}, 0xffffff);
    struct Case {
        float D, want;
    };
    // With D = 5 the reciprocals add up as 0.5 / 5 + 0.46875 / 15 + 0.03125 / 5 = 0.1375, a depth
    // of about 2.27. D = -0.5 is finite and still expects the linear depth, so finiteness alone
    // does not select the perspective form.
    for (const Case& k :
         {Case{5.0f, 1.0f / 0.1375f - 5.0f}, Case{kNaN, 4.6875f}, Case{-0.5f, 4.6875f}}) {
        Canvas c(16, 16, 0, true);
        c.distance = k.D;
        c.draw(tri);
        EXPECT_NEAR(c.depth[7], k.want, 1e-4) << k.D;
    }
}

TEST(Raster, LinearDepthKeepsTheSignOfZero) {
    // Inside the triangle every weight is positive, so depths of -0 give w0 (-0) + w1 (-0) +
    // w2 (-0) = -0, which the depth buffer keeps bit for bit.
    const std::array<DrawVertex, 3> v{DrawVertex{-1, -1, -0.0f}, {20, -1, -0.0f}, {-1, 20, -0.0f}};
    std::array<ShadedVertex, 3> sv;
    for (int i = 0; i < 3; ++i) sv[i] = {v[i].x, v[i].y, v[i].z, 0x808080};
    for (const DrawCmd& tri : {flat(v, 0xffffff), shaded(sv)}) {
        Canvas c(8, 8, 0, true);
        c.draw(tri);
        EXPECT_EQ(c.depth[2 * 8 + 3], 0.0f) << static_cast<int>(tri.kind());
        // -0 compares equal to 0, so only the sign bit tells them apart.
        EXPECT_TRUE(std::signbit(c.depth[2 * 8 + 3])) << static_cast<int>(tri.kind());
    }
}

TEST(Raster, ADepthSliceShorterThanTheBandLimitsTheRows) {
    // 8 x 4 pixels, but depth for two rows and a bit: only the two whole rows are drawn, from
    // column 4 on, and nothing past the depth slice is touched.
    std::vector<std::uint32_t> px(8 * 4, 0);
    // These 19 depths hold two rows of 8, and the 3 left over must stay infinite. The triangle's
    // left edge at x = 3.6 misses column 3's centre at 3.5 and takes in column 4's at 4.5.
    std::vector<float> depth(8 * 2 + 3, kInf);
    std::array<ShadedVertex, 3> v{
        ShadedVertex{3.6f, -1, 1, 0xffffff}, {30, -1, 1, 0xffffff}, {3.6f, 30, 1, 0xffffff}};
    raster_draw_cmd(shaded(v), {}, px, depth, 8, 0.0f, 4, false, kNaN);
    for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i] != 0, i < 16 && i % 8 >= 4) << i;
    for (std::size_t i = 0; i < depth.size(); ++i)
        EXPECT_EQ(depth[i] < kInf, i < 16 && i % 8 >= 4) << i;
}

TEST(Raster, FlatAdditiveAddsUnscaledAndSaturates) {
    Canvas c(2, 2, 0x80ff10);
    // 0x80 + 0x90 and 0xff + 0xf0 both pass 0xff and are held there, while 0x10 + 0x20 = 0x30
    // fits.
    c.draw(full_flat(0, 0x90f020, 1.0f, 1));
    EXPECT_EQ(c.at(0, 0), 0xffff30u);
    Canvas d(2, 2, 0x1000000);
    d.draw(full_flat(0, 0x90f020, 0.5f, 1));
    EXPECT_EQ(d.at(0, 0), 0x487810u);  // scaled, mark cleared
}

TEST(Raster, OpaqueFlatStoresTheWholeWord) {
    Canvas c(2, 2);
    // Bit 24 is set in this colour, so a store that masked to 24 bits would fail.
    c.draw(full_flat(0, 0x1abcdef));
    EXPECT_EQ(c.at(1, 1), 0x1abcdefu);
}

TEST(Raster, CelBandsQuantiseLuma) {
    // Uniform greys: luma 0.5 stays at band 1's centre 0.5 (127.5); luma 0.3 falls to band 0's
    // centre 1/6 (42.5); black stays black.
    struct Case {
        std::uint32_t grey, want;
    };
    for (const Case& k : {Case{128, 127}, Case{77, 42}, Case{0, 0}}) {
        const std::uint32_t g = k.grey * 0x010101;
        Canvas c(4, 4);
        c.draw(shaded({ShadedVertex{-1, -1, 0, g}, {20, -1, 0, g}, {-1, 20, 0, g}}, 3));
        EXPECT_EQ(c.at(1, 1), k.want * 0x010101) << k.grey;
    }
}

TEST(Raster, ShadedInterpolatesAndMarks) {
    Canvas c(4, 4, 0x336699);
    c.draw(
        shaded({ShadedVertex{-1, -1, 0, 0xff}, {20, -1, 0, 0xff}, {-1, 20, 0, 0xff}}, 0, 0.0f, 1));
    EXPECT_EQ(c.at(2, 2), kMarkBit | 0x336699u);  // alpha 0 changes nothing but marks
    Canvas d(4, 4);
    d.draw(
        shaded({ShadedVertex{-1, -1, 0, 0xff}, {20, -1, 0, 0xff}, {-1, 20, 0, 0xff}}, 0, 1.0f, 1));
    EXPECT_EQ(d.at(2, 2), kMarkBit | 0xffu);
    Canvas e(9, 1);
    // Both corners at x = 0 are black, so how the weight splits between them has no effect and red
    // grows with x alone; 63.75 truncates to 0x3f.
    e.draw(shaded({ShadedVertex{0, -1000, 0, 0}, {0, 1000, 0, 0}, {18, 0.5f, 0, 0xff0000}}));
    EXPECT_EQ(e.at(4, 0), 0x3f0000u);  // x 4.5 of 18: a quarter red, 63.75
}

DrawCmd line(float x0, float y0, float x1, float y1, float alpha, int blend) {
    DrawCmd c;
    c.shape = LineSegment{x0, y0, 0, x1, y1, 0};
    c.color = 0xffffff;
    c.alpha = alpha;
    c.blend = static_cast<std::uint8_t>(blend);
    return c;
}

TEST(Raster, LinesPickTheirRoutine) {
    Canvas plain(4, 1), blended(4, 1), aa(4, 2);
    plain.draw(line(0, 0, 3, 0, 1.0f, 0));
    EXPECT_EQ(plain.at(1, 0), kMarkBit | 0xffffffu);
    blended.draw(line(0, 0, 3, 0, 0.5f, 0));
    EXPECT_EQ(blended.at(1, 0), kMarkBit | 0x7f7f7fu);
    // Were alpha applied on top of coverage, each row would come to 63.75, or 0x3f, rather than
    // 0x7f.
    aa.draw(line(0, 0.5f, 3, 0.5f, 0.5f, 0), true);  // alpha ignored, coverage 1 - 0.5 per row
    EXPECT_EQ(aa.at(1, 0), kMarkBit | 0x7f7f7fu);
    EXPECT_EQ(aa.at(1, 1), kMarkBit | 0x7f7f7fu);
    Canvas band(4, 1);
    // The segment lies on frame row 7 and the one-row buffer starts there, so it must land in
    // buffer row 0.
    raster_draw_cmd(line(0, 7, 3, 7, 1.0f, 0), {}, band.px, {}, 4, 7.0f, 1, false, kNaN);
    EXPECT_EQ(band.at(2, 0), kMarkBit | 0xffffffu);
}

}  // namespace
}  // namespace zunt::raster
