/*
 * Checks pixel blending through exact expected words and through properties that must hold over a
 * grid of colours. Most cases go through `blend1`, which makes a fresh one-pixel buffer, so no
 * state passes from one check to the next. The `linear` flag chooses between byte space and linear
 * light. The last test calls the coverage plot directly, because it sets the mark bit that an
 * ordinary blend clears.
 */
#include "zunt/canvas/blend.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {
namespace {

// Blends `src` over a one-pixel buffer holding `dst`.
std::uint32_t blend1(std::uint32_t dst, std::uint32_t src, float alpha, std::uint8_t mode,
                     bool linear) {
    std::vector<std::uint32_t> px = {dst};
    fb_blend_pixel(px, 1, 1, 0, 0, alpha, src, mode, linear);
    return px[0];
}

TEST(Blend, HalfAlphaInBytesAndInLinearLight) {
    // 255 * 0.5 is 127.5, and truncation makes it 0x7f rather than 0x80.
    EXPECT_EQ(blend1(0x000000, 0xffffff, 0.5f, kBlendAlpha, false), 0x7f7f7fu);
    EXPECT_EQ(blend1(0x000000, 0xffffff, 0.5f, kBlendAlpha, true), 0xbcbcbcu);  // 188
    // Mixed channels: byte space averages, linear light lifts the dark side.
    EXPECT_EQ(blend1(0x204060, 0xe0c0a0, 0.5f, kBlendAlpha, false), 0x808080u);
    // 0x80 decodes to about 0.216 in linear light; half of that encodes back to 0x5c, well above
    // the 0x40 that byte space would give.
    EXPECT_EQ(blend1(0x000000, 0x808080, 0.5f, kBlendAlpha, true), 0x5c5c5cu);
}

TEST(Blend, FullAlphaStoresTheSourceExactly) {
    for (std::uint32_t c = 0; c < 256; ++c) {
        // Each byte value passes through red and blue while its complement passes through green.
        // The truncating conversion would show a product that fell just below the whole number as
        // one unit lost.
        const std::uint32_t src = c << 16 | (255 - c) << 8 | c;
        EXPECT_EQ(blend1(0x123456, src, 1.0f, kBlendAlpha, false), src) << c;
        EXPECT_EQ(blend1(0x123456, src, 1.0f, kBlendAlpha, true), src) << c;
    }
}

TEST(Blend, ModesAtFullAlpha) {
    struct Case {
        std::uint8_t mode;
        std::uint32_t dst, src, want;
    };
    // Multiply gives 128 * 128 / 255 = 64.25, stored as 0x40. Subtract stops at 0 and additive at
    // 255 in each channel on its own. Overlay keeps a black or white destination whatever the
    // source is.
    const Case cases[] = {
        {kBlendAdditive, 0xffffff, 0x404040, 0xffffff},
        {kBlendAdditive, 0x102030, 0x010203, 0x112233},
        {kBlendSubtract, 0x406080, 0x80ff90, 0x000000},
        {kBlendSubtract, 0x406080, 0x101010, 0x305070},
        {kBlendMultiply, 0xff8000, 0x808080, 0x804000},
        {kBlendScreen, 0x000000, 0x808080, 0x808080},
        {kBlendOverlay, 0x000000, 0xffffff, 0x000000},
        {kBlendOverlay, 0xffffff, 0x000000, 0xffffff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blend1(c.dst, c.src, 1.0f, c.mode, false), c.want)
            << int(c.mode) << " " << std::hex << c.dst << " " << c.src;
}

// At alpha 0.5 exactly; at some other alphas the truncation of the f32 result can lose one unit
// in screen mode (15 * 0.3 + 15 * 0.7 is 14.9999996 in f32).
TEST(Blend, ScreenNeverDarkensMultiplyNeverBrightens) {
    // The steps 15 and 17 both divide 255, so the grid includes black and white for destination
    // and source.
    for (bool linear : {false, true})
        for (std::uint32_t d = 0; d < 256; d += 15)
            for (std::uint32_t s = 0; s < 256; s += 17) {
                // Multiplying by 0x010101 copies the byte into all three channels, so testing the
                // low byte is enough.
                const std::uint32_t dst = d * 0x010101, src = s * 0x010101;
                EXPECT_GE(blend1(dst, src, 0.5f, kBlendScreen, linear) & 0xff, d);
                EXPECT_LE(blend1(dst, src, 0.5f, kBlendMultiply, linear) & 0xff, d);
            }
}

TEST(Blend, ModesSixAndAboveActAsAlpha) {
    for (bool linear : {false, true})
        for (int mode = 6; mode < 256; ++mode)
            ASSERT_EQ(blend1(0x336699, 0xcc8844, 0.3f, static_cast<std::uint8_t>(mode), linear),
                      blend1(0x336699, 0xcc8844, 0.3f, kBlendAlpha, linear))
                << mode;
}

TEST(Blend, ClearsTheMarkAndSkipsNothingToDo) {
    // A blend that happens drops the mark even when the colour stays the same; alpha 0 or NaN must
    // return the word with its mark still set.
    EXPECT_EQ(blend1(0x1000000 | 0x102030, 0x102030, 1.0f, kBlendAlpha, false), 0x102030u);
    EXPECT_EQ(blend1(0x1abcdef, 0xffffff, 0.0f, kBlendAlpha, false), 0x1abcdefu);
    EXPECT_EQ(blend1(0x1abcdef, 0xffffff, std::nanf(""), kBlendAlpha, false), 0x1abcdefu);
    // One step outside each edge of a 2 by 2 buffer; a missing bounds check could wrap into a
    // neighbouring row.
    std::vector<std::uint32_t> px(4, 0);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}})
        fb_blend_pixel(px, 2, 2, x, y, 1.0f, 0xffffff, kBlendAlpha, false);
    EXPECT_EQ(px, std::vector<std::uint32_t>(4, 0));
}

TEST(Blend, CoveragePlotSwapsWhenSteepAndMarks) {
    std::vector<std::uint32_t> px(6, 0);
    const CoveragePlotter steep{true, 3, 2, 0xc8c8c8, false};
    fb_plot_coverage(steep, px, 1, 2, 0.5f);  // a = 1 is y, b = 2 is x
    // Row 1, column 2 of a buffer three wide is index 5. Half of 0xc8 (200) is 100, or 0x64.
    EXPECT_EQ(px[1 * 3 + 2], kMarkBit | 0x646464u);
    const CoveragePlotter add{false, 3, 2, 0xc8c8c8, true};
    px[0] = 0x808080;
    fb_plot_coverage(add, px, 0, 0, 2.0f);  // coverage clamped to 1
    // 0x80 + 0xc8 is 328, which saturates at 0xff.
    EXPECT_EQ(px[0], kMarkBit | 0xffffffu);
    fb_plot_coverage(add, px, 1, 0, 0.0f);
    EXPECT_EQ(px[1], 0u);
}

}  // namespace
}  // namespace zunt::canvas
