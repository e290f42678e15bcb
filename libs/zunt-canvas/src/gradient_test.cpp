/*
 * Checks colour mixing and the gradient rectangle and triangle, in bytes and in Oklab. Small
 * canvases with corners on pixel edges or centres give values that can be worked out by hand. A
 * random test then rebuilds each rectangle pixel by pixel and compares whole buffers, so the row
 * and column shortcuts in grad_rect must agree with the plain blend.
 */
#include "zunt/canvas/gradient.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "zunt/canvas/blend.hpp"

#include "zunt/canvas/oklab.hpp"
#include "zunt/canvas/test_pixels.hpp"

namespace zunt::canvas {
namespace {

// The ends must come back exactly, and mixing a colour with itself must not drift through the
// round trip into Oklab.
TEST(Oklab, Mixes) {
    EXPECT_EQ(mix_color_oklab(0x000000, 0xffffff, 0.5f), 0x636363u);  // 99, not 127
    EXPECT_EQ(mix_color_oklab(0xff0000, 0x00ff00, 0.0f), 0xff0000u);
    EXPECT_EQ(mix_color_oklab(0xff0000, 0x00ff00, 1.0f), 0x00ff00u);
    EXPECT_EQ(mix_color_oklab(0x000000, 0xffffff, 7.0f), 0xffffffu);  // t clamped
    EXPECT_EQ(mix_color_oklab(0x2040c0, 0x2040c0, 0.3f), 0x2040c0u);
}

TEST(GradRect, MidpointByteAndOklab) {
    for (bool oklab : {false, true}) {
        TestPixels g{3, 3};
        const Paint p{.gradient_space = oklab};
        // The rectangle covers only the middle pixel, index 4, whose centre 1.5 lies half way.
        // Indices 3 and 7 are its left and lower neighbours and must stay black.
        grad_rect(g.view(), p, 1, 1, 1, 1, 0xffffff, 0x000000, true);  // one pixel at t = 0.5
        EXPECT_EQ(g.pixels[4], oklab ? 0x636363u : 0x7f7f7fu);
        EXPECT_EQ(g.pixels[3], 0u);
        EXPECT_EQ(g.pixels[7], 0u);
    }
}

TEST(GradRect, DirectionAndNothingCases) {
    TestPixels g{4, 2};
    // First column at t = 0.5 / 4.
    grad_rect(g.view(), {.gradient_space = false}, 0, 0, 4, 2, 0x000000, 0xff0000, false);
    EXPECT_EQ(g.pixels[0], 0x1f0000u);  // 255 * 0.125 = 31.875
    // Index 4 starts the second row: a horizontal gradient repeats unchanged down the rows.
    EXPECT_EQ(g.pixels[4], 0x1f0000u);
    EXPECT_EQ(g.pixels[3], 0xdf0000u);  // t = 3.5 / 4
    TestPixels n{4, 2};
    // In turn: no width, negative height, NaN position and zero alpha.
    grad_rect(n.view(), {}, 0, 0, 0, 2, 0xffffff, 0xffffff, true);
    grad_rect(n.view(), {}, 0, 0, 4, -1, 0xffffff, 0xffffff, true);
    grad_rect(n.view(), {}, NAN, 0, 4, 2, 0xffffff, 0xffffff, true);
    grad_rect(n.view(), {.alpha = 0.0f}, 0, 0, 4, 2, 0xffffff, 0xffffff, true);
    // A canvas shorter than its size says gets nothing.
    grad_rect({std::span(n.pixels).first(7), 4, 2}, {}, 0, 0, 4, 2, 0xffffff, 0xffffff, true);
    for (std::uint32_t p : n.pixels) EXPECT_EQ(p, 0u);
}

// Gradient rows blended a span or a column at a time against the one-pixel blend of each pixel's
// colour (read from the same gradient drawn opaque onto black), in every mode, in bytes and in
// linear light.
TEST(GradRect, RowsMatchTheOnePixelBlend) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(0, 1);
    constexpr std::size_t w = 53, h = 37;
    for (int n = 0; n < 300; ++n) {
        // Positions and sizes let rectangles hang over every side of the canvas or miss it.
        const float x = u(rng) * 70 - 10, y = u(rng) * 50 - 10;
        const float gw = u(rng) * 60, gh = u(rng) * 40;
        const auto c1 = static_cast<std::uint32_t>(rng()) & 0xffffff;
        const auto c2 = static_cast<std::uint32_t>(rng()) & 0xffffff;
        const bool vertical = rng() % 2, oklab = rng() % 2;
        // An alpha of 2.0 goes unclamped to the reference blend below, while grad_rect clamps it
        // first; the results must still match.
        const Paint paint{.alpha = std::array{1.0f, 0.5f, 0.07f, 2.0f}[rng() % 4],
                          .blend_mode = static_cast<std::uint8_t>(rng() % 7),
                          .color_space = rng() % 2 == 0,
                          .gradient_space = oklab};
        TestPixels colors{w, h}, got{w, h};
        // This drawing supplies the colour of each pixel before blending; the same geometry is
        // then drawn over random pixels with the paint under test.
        grad_rect(colors.view(), {.gradient_space = oklab}, x, y, gw, gh, c1, c2, vertical);
        for (auto& p : got.pixels) p = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> want = got.pixels;
        grad_rect(got.view(), paint, x, y, gw, gh, c1, c2, vertical);
        for (std::size_t py = 0; py < h; ++py)
            for (std::size_t px = 0; px < w; ++px) {
                // The same cover as the floor and ceil ranges in grad_rect: for whole px, px + 1 >
                // x means px >= floor(x), and px < x + gw means px < ceil(x + gw).
                const bool inside = gw > 0 && gh > 0 && static_cast<float>(px) + 1 > x &&
                                    static_cast<float>(px)<x + gw&& static_cast<float>(py) + 1> y &&
                                    static_cast<float>(py) < y + gh;
                if (inside)
                    fb_blend_pixel(want, w, h, static_cast<std::int32_t>(px),
                                   static_cast<std::int32_t>(py), paint.alpha,
                                   colors.pixels[py * w + px], paint.blend_mode, paint.color_space);
            }
        ASSERT_EQ(got.pixels, want) << "gradient " << n;
    }
}

TEST(GradTriangle, CornersAndWinding) {
    // The corners sit on the centres of pixels (0, 0), (10, 0) and (0, 10), where one weight is 1
    // and the others 0, so the corner colours must appear unmixed.
    const std::array<GradVertex, 3> tri{
        {{0.5f, 0.5f, 0xff0000}, {10.5f, 0.5f, 0x00ff00}, {0.5f, 10.5f, 0x0000ff}}};
    for (bool oklab : {false, true}) {
        TestPixels a{12, 12}, b{12, 12};
        const Paint p{.gradient_space = oklab};
        grad_triangle(a.view(), p, tri);
        // Two corners swapped, which reverses the winding; the buffers must be identical.
        grad_triangle(b.view(), p, {tri[0], tri[2], tri[1]});
        EXPECT_EQ(a.pixels, b.pixels);
        EXPECT_EQ(a.pixels[0], 0xff0000u);
        EXPECT_EQ(a.pixels[10], 0x00ff00u);
        EXPECT_EQ(a.pixels[10 * 12], 0x0000ffu);
        // Row 11 lies below the lowest corner, so it gets nothing.
        EXPECT_EQ(a.pixels[11 * 12], 0u);
    }
    TestPixels z{12, 12};
    grad_triangle(z.view(), {.alpha = 0.0f}, tri);
    for (std::uint32_t p : z.pixels) EXPECT_EQ(p, 0u);
}

}  // namespace
}  // namespace zunt::canvas
