/*
 * Runs short script bodies through the colour and 2D drawing builtins and checks the returned
 * value, the stored graphics state or the pixels. Tests of stored state keep an `Interp`, run a
 * body with `eval_in` and read the record through `gfx_of`. Pixel tests go through `draw`, which
 * builds a small black canvas, runs the body and returns the framebuffer for `at` and `drawn` to
 * inspect. Statements of one body share a state, so colour, alpha, blend and gradient settings
 * have to come before the drawing they affect. Bodies mix English names with names in other
 * languages, so aliases are exercised along the way.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt {

using namespace canvas;

namespace {
using namespace family_test;

// The current colour after a script body.
struct ColorCase {
    const char* body;
    // Packed as 0xRRGGBB with nothing above bit 23, so a stray mark bit would also fail the
    // comparison.
    std::uint32_t want;
};

TEST(ColorBuiltins, CurrentColour) {
    // An omitted channel of `set_color` counts as 255, so `set_color(10)` gives 0x0affff.
    // Fractions are cut, not rounded: 3.9 becomes 3, and halfway from 0 to 255 is 127, or 0x7f.
    // NaN from `0 / 0` becomes 0.
    const ColorCase cases[] = {
        {"set_color()", 0xffffff},
        {"set_color(10)", 0x0affff},
        {"set_color(-5, 0, 0)", 0x000000},
        // Channels are held to a byte: nothing spills into the neighbour or the mark bit.
        {"set_color(300, 0, 0)", 0xff0000},
        {"set_color(256, 0, 0)", 0xff0000},
        {"设色(1, 2, 3.9)", 0x010203},
        {"קבע_צבע(0, 0 / 0, 255)", 0x0000ff},
        {"lerp_color()", 0x000000},
        {"lerp_color(0, 0, 0, 255, 255, 255, 0.5)", 0x7f7f7f},
        {"lerp_color(0, 0, 0, 255, 0, 0, 2)", 0xff0000},  // extrapolated, then held
        {"色補間(0, 0, 0, 255, 0, 0, -1)", 0x000000},
        {"mix_color()", 0x636363},  // the OKLab midpoint of black and white
        {"смешать_цвет(0, 0, 0, 255, 255, 255, 1)", 0xffffff},
        {"mix_color(0, 0, 0, 255, 255, 255, 5)", 0xffffff},  // t held to 1
        {"mix_color(0, 0, 0, 900, 900, 900, 0.5)", 0x636363},
        {"set_color_hsl()", 0xd92626},
        {"HSL色(120, 100, 50)", 0x00ff00},
        {"задать_цвет_hsl(30, 100, 50)", 0xff8000},
    };
    for (const ColorCase& c : cases) {
        // A new state per case, so a colour left by one body cannot satisfy the next.
        Interp st;
        ASSERT_FALSE(eval_in(st, c.body).error) << c.body;
        EXPECT_EQ(gfx_of(st).color, c.want) << c.body;
    }
}

TEST(ColorBuiltins, Results) {
    // Hue wraps at 360 degrees, `ease` ignores the case of its curve name, and the font switch
    // turns on only above 0.5: 0.5 itself reads back false, 0.51 true.
    const Case cases[] = {
        {"hsl_color()", ok("#d92626")},
        {"цвет_hsl(120, 100, 50)", ok("#00ff00")},
        {"[couleur_hsl(30, 100, 50), hsl_color(360, 100, 50), hsl_color(-30, 100, 50)]",
         ok("[#ff8000, #ff0000, #ff0000]")},
        {"hsl_color(90, 100, 100)", ok("#ffffff")},
        {"[ease(), ease(\"linear\", 2), ease(\"LINEAR\", 0.25), ease(\"foo\", 0.25)]",
         ok("[0, 1, 0.25, 0.125]")},
        {"[ease(\"Bounce-Out\", 0.5), ease(\"elastic\", 0.5), ease(\"expo\", 1)]",
         ok("[0.765625, 1.015625, 1]")},
        {"ease(\"back\", 0.5) == 1.0876975059509277", ok("true")},  // f32, widened
        {"ease(\"linear\", \"half\")", err("cannot convert 'half' to number")},
        {"get_font_antialias()", ok("false")},
        {"set_font_antialias()\nget_font_antialias()", ok("true")},
        {"글꼴안티에일리어싱(0.5)\n글꼴안티에일리어싱상태()", ok("false")},
        {"set_font_antialias(0.51)\nget_font_antialias()", ok("true")},
        {"set_color(\"red\")", err("cannot convert 'red' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(ColorBuiltins, AlphaBlendAndSwitches) {
    Interp st;
    // One state runs through the whole test, so each later check sees what earlier statements
    // left. Alpha 2 is held to 1 and blend 7.9 is cut to 7.
    ASSERT_FALSE(eval_in(st, "set_alpha(2)\nset_blend(7.9)").error);
    EXPECT_EQ(gfx_of(st).alpha, 1.0f);
    EXPECT_EQ(gfx_of(st).blend_mode, 7);
    // The draw list keeps its own copy of blend and alpha, and the setters must update both copies
    // or queued drawing would use stale values.
    EXPECT_EQ(gfx_of(st).draw_list.blend, 7);
    ASSERT_FALSE(eval_in(st, "задать_альфа(-1)").error);
    EXPECT_EQ(gfx_of(st).alpha, 0.0f);
    EXPECT_EQ(gfx_of(st).draw_list.alpha, 0.0f);
    ASSERT_FALSE(eval_in(st, "set_alpha(0.25)\n混合模式(300)").error);
    // 300 saturates at 255; wrapping to a byte would have given 44.
    EXPECT_EQ(gfx_of(st).blend_mode, 255);
    EXPECT_EQ(gfx_of(st).draw_list.alpha, 0.25f);
    // These switches go by the integer part: 0.5 cuts to 0 and is off, while -1.5 cuts to -1 and
    // is on. With no argument the two differ, as the colour space goes off and the gradient space
    // goes on.
    ASSERT_FALSE(eval_in(st, "set_color_space(0.5)\nset_gradient_space(0)").error);
    EXPECT_FALSE(gfx_of(st).color_space);
    EXPECT_FALSE(gfx_of(st).gradient_space);
    ASSERT_FALSE(eval_in(st, "色空間(-1.5)\nset_gradient_space()").error);
    EXPECT_TRUE(gfx_of(st).color_space);
    EXPECT_TRUE(gfx_of(st).gradient_space);
    ASSERT_FALSE(eval_in(st, "set_color_space()").error);
    EXPECT_FALSE(gfx_of(st).color_space);
}

// A failed conversion returns its error before any field or pixel changes.
TEST(ColorBuiltins, ConversionErrorsChangeNothing) {
    // In each body the bad text reaches a numeric argument, often after valid ones, to catch a
    // builtin that stores early arguments before converting later ones. The second body also shows
    // that an extra argument to `set_blend` is ignored, since its first call succeeds.
    const char* bodies[] = {
        "set_alpha(\"x\")",
        "set_blend(1, \"ignored\")\nset_blend(\"x\")",
        "set_color(1, \"x\", 3)",
        "lerp_color(0, 0, 0, 0, 0, 0, \"t\")",
        "mix_color(1, 2, 3, 4, 5, 6, \"t\")",
        "set_color_hsl(\"h\")",
        "fill(1, \"g\")",
        "pixel(1, \"y\")",
        "line(0, 0, \"x\", 1)",
        "draw_disc(4, 4, \"r\")",
        "arc(4, 4, 3, 0, 1, \"n\")",
        "grad_rect(0, 0, 8, 8, \"red\")",
        "grad_triangle(0, 0, 255, 0, 0, 8, 0, 0, 255, 0, 0, 8, 0, 0, \"b\")",
        "sparkle(0, 0, 8, 8, \"many\")",
        "set_line_hue_cycle(\"fast\")",
    };
    for (const char* body : bodies) {
        Interp st;
        gfx_of(st).width = gfx_of(st).height = 8;
        // A non-black fill makes a stray write or a clear visible. Blend is preset to 1 so that
        // the second body's successful `set_blend(1, ...)` leaves the same value as the bodies
        // that never touch it.
        gfx_of(st).framebuffer.assign(64, 0x123456);
        gfx_of(st).blend_mode = 1;
        EXPECT_TRUE(eval_in(st, body).error) << body;
        EXPECT_EQ(gfx_of(st).color, 0xffffffu) << body;
        EXPECT_EQ(gfx_of(st).alpha, 1.0f) << body;
        EXPECT_EQ(gfx_of(st).blend_mode, 1) << body;
        EXPECT_EQ(gfx_of(st).framebuffer, std::vector<std::uint32_t>(64, 0x123456)) << body;
    }
}

// Draws a script body on a fresh black 8 x 8 canvas and returns the canvas.
std::vector<std::uint32_t> draw(const char* body, bool antialias = false) {
    Interp st;
    // Width, height and framebuffer length must agree, 8 * 8 = 64, because the canvas is set up by
    // hand here rather than by a window.
    gfx_of(st).width = gfx_of(st).height = 8;
    gfx_of(st).framebuffer.assign(64, 0);
    gfx_of(st).antialias = antialias;
    const Outcome o = eval_in(st, body);
    // An expectation, not an assertion: a fatal assertion needs a void function, and this one
    // returns the pixels.
    EXPECT_FALSE(o.error) << body << ": " << o.text;
    return gfx_of(st).framebuffer;
}

std::uint32_t at(const std::vector<std::uint32_t>& px, int x, int y) {
    // Rows are stored one after another, 8 pixels each, so (2, 1) is index 10. Both coordinates
    // must lie in 0..7, as nothing is checked here.
    return px[static_cast<std::size_t>(y) * 8 + x];
}

int drawn(const std::vector<std::uint32_t>& px) {
    int n = 0;
    // Counts non-zero words, so a pixel painted plain black is not counted, but a black pixel
    // carrying the mark bit would be.
    for (std::uint32_t p : px) n += p != 0;
    return n;
}

// What lines and filled polygons leave for white. Pixels, flat triangles, discs and plain circles
// are expected without the mark bit.
constexpr std::uint32_t kWhiteMarked = 0xffffff | kMarkBit;

TEST(Gfx2dBuiltins, PixelsAndFill) {
    // 2.9 cuts to column 2, and the points at x = -1 and x = 8 fall outside the canvas and are
    // dropped, which leaves one pixel.
    auto a = draw("set_blend(1)\nset_alpha(0.1)\npixel(2.9, 1)\n画点(-1, 0)\nارسم_نقطة(8, 0)");
    EXPECT_EQ(at(a, 2, 1), 0xffffffu);  // the colour as it is: no alpha, no blend, no mark
    EXPECT_EQ(drawn(a), 1);
    auto b = draw("fill(255)");
    EXPECT_EQ(at(b, 7, 7), 0xff0000u);
    auto c = draw("fill(255)\n清()\n");
    EXPECT_EQ(drawn(c), 0);
    auto d = draw("填(0, 0, 300)");  // held to a byte: blue, no mark
    EXPECT_EQ(at(d, 3, 3), 0x0000ffu);
    Interp st;
    // Cleared first, so that a true value afterwards can only come from `clear()`.
    gfx_of(st).clear_depth = false;
    ASSERT_FALSE(eval_in(st, "clear()").error);
    EXPECT_TRUE(gfx_of(st).clear_depth);
}

TEST(Gfx2dBuiltins, LinesTrianglesAndPolygons) {
    auto a = draw("line(0, 0, 7, 0)\n画线(0, 2, 0, 7)");
    EXPECT_EQ(at(a, 7, 0), kWhiteMarked);
    EXPECT_EQ(at(a, 0, 7), kWhiteMarked);
    // Both ends are included: 8 pixels in row 0 plus rows 2 to 7 of column 0, 8 + 6 = 14.
    EXPECT_EQ(drawn(a), 14);
    auto aa = draw("gfx_line(0, 3.5, 8, 3.5)", true);  // Wu: split between rows 3 and 4
    EXPECT_EQ(at(aa, 4, 3), 0x7f7f7fu | kMarkBit);
    EXPECT_EQ(at(aa, 4, 4), 0x7f7f7fu | kMarkBit);
    auto t = draw("set_color(1, 2, 3)\ntriangle(0, 0, 4, 0, 0, 4)");
    EXPECT_EQ(at(t, 0, 0), 0x010203u);
    EXPECT_EQ(at(t, 7, 7), 0u);
    auto p = draw("draw_poly([1, 1, 3, 1, 3, 3, 1, 3])");  // closed before filling
    EXPECT_EQ(at(p, 1, 1), kWhiteMarked);
    EXPECT_EQ(at(p, 2, 2), kWhiteMarked);
    // The square from 1 to 3 covers columns and rows 1 and 2 only, as the far edges are excluded:
    // 2 * 2 = 4.
    EXPECT_EQ(drawn(p), 4);
    EXPECT_EQ(draw("polygon_zeichnen([1, 1, 3, 1, 3, 3, 1, 3, 1, 1])"), p);
    EXPECT_EQ(draw("ارسم_مضلع([\"abc\", 0, 4, 0, 4, 2, 9])"),  // text counts as 0, odd end ignored
              draw("draw_poly([0, 0, 4, 0, 4, 2])"));
    // A single point, a value that is not a list and a missing argument all draw nothing, and
    // `draw` confirms that none of them is an error.
    EXPECT_EQ(drawn(draw("draw_poly([1, 1, 3])\ndraw_poly(5)\ndraw_poly()")), 0);
}

TEST(Gfx2dBuiltins, CirclesArcsAndDiscs) {
    auto d = draw("draw_disc(4, 4, 1)");
    // Radius 1 covers the centre and its four direct neighbours.
    EXPECT_EQ(drawn(d), 5);
    EXPECT_EQ(at(d, 4, 3), 0xffffffu);
    EXPECT_EQ(draw("원채우기(4, 4, 1)"), d);
    EXPECT_EQ(drawn(draw("draw_disc(4, 4, 0)\ndraw_circle(4, 4, 0)\ndraw_circle(4, 4, -2)")), 0);
    // With blend mode 2 the disc and the outline add, while the anti-aliased circle does not.
    auto add = draw("set_color(16, 16, 16)\nset_blend(2)\ndraw_disc(4, 4, 1)\ndraw_disc(4, 4, 1)");
    // Two additive passes over black: 16 + 16 = 32, or 0x20, in each channel.
    EXPECT_EQ(at(add, 4, 4), 0x202020u);
    auto o = draw("画圆(4, 4, 3)");
    EXPECT_EQ(at(o, 4, 1), 0xffffffu);
    EXPECT_EQ(at(o, 4, 4), 0u);
    auto aa = draw("set_blend(2)\nkreis_zeichnen(4, 4, 3)", true);
    EXPECT_EQ(at(aa, 4, 4), 0u);
    EXPECT_GT(drawn(aa), 8);
    // Half a circle of 2 chords from (6.5, 3.5) through (3.5, 6.5) to (0.5, 3.5).
    auto arc = draw("arc(3.5, 3.5, 3, 0, 3.1415927, 2)");
    EXPECT_EQ(at(arc, 6, 3), kWhiteMarked);
    EXPECT_EQ(at(arc, 3, 6), kWhiteMarked);
    EXPECT_EQ(at(arc, 0, 3), kWhiteMarked);
    EXPECT_EQ(at(arc, 3, 0), 0u);
    EXPECT_EQ(draw("画弧(3.5, 3.5, 3, 0, 3.1415927, 2)"), arc);
    // The chord count is 2^32.
    EXPECT_GT(drawn(draw("draw_arc(4, 4, 3, 0, 6.3, 4294967296)")), 8);  // capped, not hung
}

TEST(Gfx2dBuiltins, GradientsAndSparkles) {
    auto g = draw("grad_rect(0, 0, 8, 8)");  // white at the top to black at the bottom (OKLab)
    EXPECT_GT(at(g, 0, 0) & 0xff, 230u);
    EXPECT_LT(at(g, 0, 7) & 0xff, 40u);
    EXPECT_EQ(at(g, 0, 0), at(g, 7, 0));
    auto h = draw("set_gradient_space(0)\n渐变矩形(0, 0, 8, 8, 0, 0, 0, 255, 255, 255, 0)");
    // 0.0625 * 255 is 15.9, cut to 15, or 0x0f. The trailing 0 makes the gradient run left to
    // right, so a column has one colour.
    EXPECT_EQ(at(h, 0, 3), 0x0f0f0fu);  // t = 0.5 / 8 in the first column
    EXPECT_EQ(at(h, 0, 0), at(h, 0, 7));
    EXPECT_EQ(drawn(draw("grad_rect(0, 0, 0, 8)\nset_alpha(0)\ngrad_rect(0, 0, 8, 8)")), 0);
    // The corners sit on pixel centres, such as 0.5 and 7.5, so those three pixels get the exact
    // corner colours with no mixing.
    auto t = draw(
        "set_gradient_space(0)\ngrad_triangle(0.5, 0.5, 255, 0, 0, 7.5, 0.5, 0, 255, 0, "
        "0.5, 7.5, 0, 0, 255)");
    EXPECT_EQ(at(t, 0, 0), 0xff0000u);
    EXPECT_EQ(at(t, 7, 0), 0x00ff00u);
    EXPECT_EQ(at(t, 0, 7), 0x0000ffu);
    EXPECT_EQ(drawn(draw("sparkle(0, 0, 8, 8, 0)\nfunkeln(0, 0, 8, 8, -3)")), 0);
    EXPECT_GT(drawn(draw("반짝임(0, 0, 8, 8, 3, 0.5)")), 0);
    // Two fresh states must give identical pixels, so the scatter may depend only on the arguments
    // and the starting state.
    EXPECT_EQ(draw("sparkle(0, 0, 8, 8, 3, 0.5)"), draw("sparkle(0, 0, 8, 8, 3, 0.5)"));
}

}  // namespace
}  // namespace zunt
