// The liquid builtins through the dispatcher: defaults, indices read as unsigned, indices past the
// last grid changing nothing, huge grids failing with their size, a bad argument failing before any
// change, and the drawing builtins' pixels on a small canvas.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"

namespace zunt {
namespace {

using namespace family_test;

TEST(LiquidBuiltins, GridsAndTheirMeasures) {
    const Case cases[] = {
        {"liquid_new()", ok("0")},
        {"liquid_new(1, 0)\nliquid_new(-5, 3.9)", ok("1")},
        {"liquid_mix()", ok("0")},
        {"liquid_new()\nliquid_splat(0, 10, 10, 0)\nliquid_mix()", ok("0")},
        {"liquid_new()\nliquid_splat(0, 10, 10, 0)\nliquid_splat(0, 10, 10, 1)\nliquid_mix()",
         ok("1")},
        // Liquid 1 is B; a fraction of 1.9 truncates to 1.
        {"liquid_new()\nliquid_splat(0, 10, 10, 1.9)\nliquid_splat(0, 10, 10, 1)\nliquid_mix()",
         ok("0")},
        // A fractional or negative index reads as 0; past the last grid nothing happens.
        {"liquid_new()\nliquid_splat(0.7, 10, 10, 0)\nliquid_splat(-2, 10, 10, 1)\nliquid_mix()",
         ok("1")},
        {"liquid_new()\nliquid_splat(3, 10, 10, 0)\nliquid_step(3)\nliquid_gravity(3)\n"
         "liquid_rainbow(3)\nliquid_set_colors(3)\nliquid_draw(3)\nliquid_draw_surface(3)\n"
         "liquid_mix(3)",
         ok("0")},
        // Stepped one by one or all together, the liquids fall and mix the same way.
        {"liquid_new(32, 32)\nliquid_new(32, 32)\n"
         "for i in [0, 1] { liquid_splat(i, 16, 10, 0, 1, 6)\nliquid_splat(i, 16, 14, 1, 1, 6) }\n"
         "liquid_step_all()\nliquid_step_all(0.02)\nliquid_step(0)\nliquid_step(0, 0.02)\n"
         "liquid_step(1)\nliquid_step(1, 0.02)\nliquid_mix(0) == liquid_mix(1)",
         ok("true")},
        {"liquid_step_all()", ok("()")},
        {"liquid_new(100000, 100000)", err("liquid_new: grid too large (100000 x 100000 cells)")},
        {"liquid_new(4294967296, 2)", err("liquid_new: grid too large (4294967296 x 2 cells)")},
        {"liquid_new(2048, 2049)", err("liquid_new: grid too large (2048 x 2049 cells)")},
        {"liquid_new(1 / 0, 0 / 0)",
         err("liquid_new: grid too large (18446744073709551615 x 2 cells)")},
        // Infinities and NaN anywhere: no failure, no crash, and no NaN left in the densities.
        {"bind g = liquid_new(8, 8)\nliquid_splat(g, 1 / 0, 0 / 0, 0, 1 / 0, 0 / 0)\n"
         "liquid_splat(g, 4, 4, 1, 0 / 0, 1 / 0)\nliquid_gravity(g, 0 / 0, 1 / 0)\n"
         "liquid_step(g, 1 / 0)\nliquid_step(g, 0 / 0)\nliquid_step_all(-1 / 0)\n"
         "liquid_draw(g, 0 / 0, 1 / 0, 1 / 0)\n"
         "liquid_draw_surface(g, 0 / 0, 0 / 0, 1 / 0, 0, 0 / 0, 1 / 0)\nliquid_mix(g)",
         ok("0")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(LiquidBuiltins, BadArgumentFailsBeforeAnyChange) {
    Interp st;
    EXPECT_TRUE(eval_in(st, "liquid_new(8, \"wide\")").error);
    EXPECT_EQ(eval_in(st, "liquid_new()"), ok("0"));
    EXPECT_TRUE(eval_in(st, "liquid_splat(0, 10, 10, 1, \"lots\")").error);
    EXPECT_TRUE(eval_in(st, "liquid_step(0, \"soon\")").error);
    EXPECT_TRUE(eval_in(st, "liquid_step_all(\"soon\")").error);
    EXPECT_EQ(eval_in(st, "liquid_splat(0, 10, 10, 0)\nliquid_mix()"), ok("0"));
    EXPECT_EQ(eval_in(st, "liquid_splat(0, 10, 10, 1)\nliquid_mix()"), ok("1"));
}

// Runs `body` with a black 16 x 12 canvas and answers the canvas afterwards.
std::vector<std::uint32_t> drawn(const std::string& body) {
    Interp st;
    raster::GfxState& g = gfx_of(st);
    g.width = 16, g.height = 12;
    g.framebuffer.assign(16 * 12, 0);
    g.proj_cx = 8.0f, g.proj_cy = 6.0f, g.proj_focal = 12.0f;
    const Outcome o = eval_in(st, body);
    EXPECT_EQ(o, ok("()")) << body;
    return gfx_of(st).framebuffer;
}

TEST(LiquidBuiltins, DrawingPaintsTheCells) {
    // An empty 3 x 2 grid at (1, 2) in blocks of 4: the background colour exactly there.
    const std::vector<std::uint32_t> empty = drawn("liquid_new(3, 2)\nliquid_draw(0, 1, 2)");
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 16; ++x) {
            const bool inside = x >= 1 && x <= 12 && y >= 2 && y <= 9;
            ASSERT_EQ(empty[y * 16 + x], inside ? 0x05060eu : 0u) << x << ", " << y;
        }
    // Colour A in cell (0, 0) only; cell size 0 is one pixel per cell.
    const std::vector<std::uint32_t> poured = drawn(
        "liquid_new(3, 2)\nliquid_splat(0, 0, 0, 0, 1, 0.5)\n"
        "liquid_set_colors(0, 100, 0, 0)\nliquid_draw(0, 0, 0, 0)");
    EXPECT_EQ(poured[0], 0x68060eu);  // 100 x 0.999999 + 5 truncates to 104
    EXPECT_EQ(poured[1], 0x05060eu);
    EXPECT_EQ(poured[16], 0x05060eu);
    EXPECT_EQ(poured[3], 0u);
    // The rainbow switches on above 0.5 only.
    const std::string rainbow = "liquid_new(3, 2)\nliquid_splat(0, 0, 0, 0, 1, 0.5)\n";
    EXPECT_EQ(drawn(rainbow + "liquid_rainbow(0, 0.5)\nliquid_draw(0, 0, 0, 1)")[0], 0x2c73f8u);
    EXPECT_EQ(drawn(rainbow + "liquid_rainbow(0, 0.6)\nliquid_draw(0, 0, 0, 1)")[0], 0xff0c0cu);
    EXPECT_EQ(drawn(rainbow + "liquid_rainbow()\nliquid_draw(0, 0, 0, 1)")[0], 0xff0c0cu);
    // On a sphere in front of the camera some pixels are touched; kind 7 is the same sphere.
    const std::vector<std::uint32_t> sphere =
        drawn("liquid_new(8, 6)\nliquid_draw_surface(0, 1, 0, 0, 2, 1)");
    EXPECT_NE(sphere, std::vector<std::uint32_t>(16 * 12, 0u));
    EXPECT_EQ(drawn("liquid_new(8, 6)\nliquid_draw_surface(0, 7, 0, 0, 2, 1)"), sphere);
}

}  // namespace
}  // namespace zunt
