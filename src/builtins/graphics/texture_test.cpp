// Procedural texture builtins and fbm through the dispatcher.
#include <gtest/gtest.h>

#include <cstdint>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/graphics/texture_record.hpp"
#include "zunt/canvas/palette.hpp"

namespace zunt {

using namespace canvas;

namespace {
using namespace family_test;

// Drives the texture builtins and fbm by evaluating script text, then checks the outcome or reads
// the framebuffer. Several cases keep one Interp across calls, so pixels left by one call are what
// the next one starts from. The canvas helper writes size and pixels straight into the graphics
// state with no window, and has to run before the pixel helper, which indexes row by row using the
// stored width and does no bounds check.
void open_canvas(Interp& st, std::size_t w, std::size_t h, std::uint32_t fill = 0) {
    gfx_of(st).width = w;
    gfx_of(st).height = h;
    gfx_of(st).framebuffer.assign(w * h, fill);
}

std::uint32_t pixel(Interp& st, std::size_t x, std::size_t y) {
    return gfx_of(st).framebuffer[y * gfx_of(st).width + x];
}

TEST(TextureBuiltins, CheckerboardDefaultsAndChannels) {
    Interp st;
    open_canvas(st, 320, 240, 0x123456);
    ASSERT_EQ(eval_in(st, "tex_checkerboard()"), ok("()"));
    EXPECT_EQ(pixel(st, 0, 0), 0xffffffu);
    EXPECT_EQ(pixel(st, 32, 0), 0u);
    // With no arguments the painted area does not reach x = 256 on this 320-wide canvas, so the
    // fill colour survives there.
    EXPECT_EQ(pixel(st, 256, 0), 0x123456u);
    // A channel of 256 carries into bit 24; names of other languages reach the same builtin.
    ASSERT_EQ(eval_in(st, "ลายตารางหมากรุก(0, 0, 8, 8, 1, 256, 0, 0)"), ok("()"));
    // 256 in the red position is 256 * 65536 = 16777216, which is bit 24, so this check fixes that
    // channels are not cut to a byte.
    EXPECT_EQ(pixel(st, 0, 0), 1u << 24);
}

TEST(TextureBuiltins, ArgumentErrorsPaintNothing) {
    Interp st;
    open_canvas(st, 16, 16, 7);
    EXPECT_EQ(eval_in(st, "tex_noise(0, 0, 16, 16, \"x\")"), err("cannot convert 'x' to number"));
    EXPECT_EQ(eval_in(st, "tex_gradient(0, 0, [1])"),
              err("expected number, got List([Number(1.0)])"));
    for (std::uint32_t p : gfx_of(st).framebuffer) ASSERT_EQ(p, 7u);
    // No canvas yet: the painters have nothing to paint.
    Interp bare;
    EXPECT_EQ(eval_in(bare, "tex_mandelbrot()"), ok("()"));
}

TEST(TextureBuiltins, PaletteArgumentIsDisplayText) {
    Interp st;
    open_canvas(st, 4, 4);
    ASSERT_EQ(eval_in(st, "tex_julia(0, 0, 4, 4, -0.7, 0.27, 1, 5)"), ok("()"));
    // One iteration: every point that survives it has t = 1 in the default palette.
    EXPECT_EQ(pixel(st, 2, 2), palette_color(palette_by_name("rainbow"), 1.0f));
    ASSERT_EQ(eval_in(st, "tex_julia(0, 0, 4, 4, -0.7, 0.27, 1, \"fire\")"), ok("()"));
    EXPECT_EQ(pixel(st, 2, 2), palette_color(palette_by_name("fire"), 1.0f));
}

TEST(TextureBuiltins, FreqMapWaitsForSpectrumBands) {
    Interp st;
    open_canvas(st, 8, 8, 5);
    ASSERT_EQ(eval_in(st, "tex_freq_map(0, 0, 8, 8)"), ok("()"));
    for (std::uint32_t p : gfx_of(st).framebuffer) ASSERT_EQ(p, 5u);
    // The bands go into the record by hand. A single band is enough for the second call to paint,
    // while the first call had none and left each pixel at 5.
    record_of<TextureRecord>(st).band_scratch = {1.0f};
    ASSERT_EQ(eval_in(st, "tex_freq_map(0, 0, 8, 8)"), ok("()"));
    EXPECT_NE(pixel(st, 3, 0), 5u);
}

TEST(TextureBuiltins, Fbm) {
    const Case cases[] = {
        {"fbm(0.3, 0.7, 0)", ok("0")},
        {"fbm(0.3, 0.7, 1, 0) > 0.2045 && fbm(0.3, 0.7, 1, 0) < 0.2047", ok("true")},
        {"分形噪声(0.3, 0.7, 1) == fbm(0.3, 0.7, 1, -5)", ok("true")},  // seeds clamp at 0
        {"fbm(\"a\")", err("cannot convert 'a' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
