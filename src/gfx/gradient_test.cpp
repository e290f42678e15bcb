/*
 * Checks gradient fills pixel by pixel on tiny canvases, where each expected colour can be worked
 * out by hand. Colour mixing is tested first on its own; the rectangle and triangle tests then
 * draw into a framebuffer indexed as y * width + x and compare whole words, with 0 meaning
 * untouched.
 */
#include "gfx/gradient.hpp"

#include <gtest/gtest.h>

#include "gfx/gfx_state.hpp"
#include "gfx/oklab.hpp"
#include "gfx/test_canvas.hpp"

namespace zunt {
namespace {

TEST(Oklab, Mixes) {
    EXPECT_EQ(mix_color_oklab(0x000000, 0xffffff, 0.5f), 0x636363u);  // 99, not 127
    EXPECT_EQ(mix_color_oklab(0xff0000, 0x00ff00, 0.0f), 0xff0000u);
    EXPECT_EQ(mix_color_oklab(0xff0000, 0x00ff00, 1.0f), 0x00ff00u);
    EXPECT_EQ(mix_color_oklab(0x000000, 0xffffff, 7.0f), 0xffffffu);  // t clamped
    EXPECT_EQ(mix_color_oklab(0x2040c0, 0x2040c0, 0.3f), 0x2040c0u);
}

TEST(GradRect, MidpointByteAndOklab) {
    for (bool oklab : {false, true}) {
        GfxState g = blank_canvas(3, 3);
        g.gradient_space = oklab;
        // A one-pixel height puts the only sample at the centre, 0.5 / 1. Byte mixing gives 255 *
        // 0.5 = 127.5, cut to 0x7f.
        grad_rect(g, 1, 1, 1, 1, 0xffffff, 0x000000, true);  // one pixel at t = 0.5
        EXPECT_EQ(g.framebuffer[4], oklab ? 0x636363u : 0x7f7f7fu);
        EXPECT_EQ(g.framebuffer[3], 0u);
        EXPECT_EQ(g.framebuffer[7], 0u);
    }
}

TEST(GradRect, DirectionAndNothingCases) {
    GfxState g = blank_canvas(4, 2);
    g.gradient_space = false;
    grad_rect(g, 0, 0, 4, 2, 0x000000, 0xff0000, false);  // first column at t = 0.5 / 4
    EXPECT_EQ(g.framebuffer[0], 0x1f0000u);               // 255 * 0.125 = 31.875
    EXPECT_EQ(g.framebuffer[4], 0x1f0000u);
    // 255 * 0.875 = 223.125, cut to 223 = 0xdf.
    EXPECT_EQ(g.framebuffer[3], 0xdf0000u);  // t = 3.5 / 4
    GfxState n = blank_canvas(4, 2);
    grad_rect(n, 0, 0, 0, 2, 0xffffff, 0xffffff, true);
    grad_rect(n, 0, 0, 4, -1, 0xffffff, 0xffffff, true);
    grad_rect(n, NAN, 0, 4, 2, 0xffffff, 0xffffff, true);
    // Zeroed only now, so the calls above must draw nothing because of their size or NaN.
    n.alpha = 0.0f;
    grad_rect(n, 0, 0, 4, 2, 0xffffff, 0xffffff, true);
    for (std::uint32_t p : n.framebuffer) EXPECT_EQ(p, 0u);
}

TEST(GradTriangle, CornersAndWinding) {
    // Corners sit on pixel centres, so each corner pixel takes its vertex colour unmixed.
    const std::array<GradVertex, 3> tri{
        {{0.5f, 0.5f, 0xff0000}, {10.5f, 0.5f, 0x00ff00}, {0.5f, 10.5f, 0x0000ff}}};
    for (bool oklab : {false, true}) {
        GfxState a = blank_canvas(12, 12), b = blank_canvas(12, 12);
        a.gradient_space = b.gradient_space = oklab;
        grad_triangle(a, tri);
        // Swapping two vertices reverses the winding, which must not change a single pixel.
        grad_triangle(b, {tri[0], tri[2], tri[1]});
        EXPECT_EQ(a.framebuffer, b.framebuffer);
        EXPECT_EQ(a.framebuffer[0], 0xff0000u);
        EXPECT_EQ(a.framebuffer[10], 0x00ff00u);
        EXPECT_EQ(a.framebuffer[10 * 12], 0x0000ffu);
        EXPECT_EQ(a.framebuffer[11 * 12], 0u);
    }
    GfxState z = blank_canvas(12, 12);
    z.alpha = 0.0f;
    grad_triangle(z, tri);
    for (std::uint32_t p : z.framebuffer) EXPECT_EQ(p, 0u);
}

}  // namespace
}  // namespace zunt
