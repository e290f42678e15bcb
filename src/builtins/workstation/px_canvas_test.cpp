// The pixel canvas as scripts reach it: the shapes' pixel words, the clip, the theme, text and its
// fitting, and arguments that are not numbers at all.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/graphics/font_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/workstation/daw_record.hpp"
#include "builtins/workstation/px_canvas.hpp"
#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/fonts/test_font.hpp"
#include "zunt/raster/test_canvas.hpp"

namespace zunt {
namespace {

using family_test::eval_in;
using family_test::ok;
namespace ft = fonts::test;

constexpr std::uint32_t kMarkedBlack = 0x01000000;

// A runtime state with a 32 x 32 canvas whose every word is `fill`, and DejaVu Sans as font 0.
class PxCanvas : public ::testing::Test {
  protected:
    void SetUp() override {
        auto font = fonts::vfont_load(ft::kDejaVuSans);
        ASSERT_TRUE(font) << font.error();
        fonts_of(st_).push_back(std::move(*font));
        canvas(0);
    }
    void canvas(std::uint32_t fill, std::size_t w = 32, std::size_t h = 32) {
        gfx_of(st_) = raster::blank_canvas(w, h);
        std::fill(fb().begin(), fb().end(), fill);
    }
    std::vector<std::uint32_t>& fb() { return gfx_of(st_).framebuffer; }
    std::uint32_t at(std::size_t x, std::size_t y) { return fb()[y * gfx_of(st_).width + x]; }
    // Runs script text; "1e300" in it stands for that number written out in digits.
    family_test::Outcome run(std::string body) {
        const std::string big = "1" + std::string(300, '0');
        for (std::size_t at = body.find("1e300"); at != std::string::npos; at = body.find("1e300"))
            body.replace(at, 5, big);
        return eval_in(st_, body);
    }
    ft::ScratchDir dir_;
    Interp st_;
};

TEST_F(PxCanvas, ShapePixels) {
    struct Probe {
        int x, y;
        std::uint32_t want;
    };
    struct Case {
        const char* script;
        std::uint32_t fill;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // No size still covers one pixel, written as exactly the colour, its mark cleared.
        {"px_rect(3, 4, 0, 0, 11259375)",
         0x01123456,
         {{3, 4, 0xabcdef}, {4, 4, 0x01123456}, {3, 5, 0x01123456}, {2, 3, 0x01123456}}},
        {"px_rect(0, 0, 2, 2, 16777215, 0.5)", 0, {{0, 0, 0x7f7f7f}, {1, 1, 0x7f7f7f}, {2, 2, 0}}},
        {"px_rect(0.5, 1.5, 2, 1, 255)", 0, {{0, 1, 0}, {1, 2, 0xff}, {2, 2, 0xff}, {3, 2, 0}}},
        {"px_rect(1, 1, -5, -5, 255)", 0, {{1, 1, 0xff}, {0, 0, 0}}},
        {"px_hline(2, 3, 4, 16)", 0, {{2, 3, 0x10}, {5, 3, 0x10}, {6, 3, 0}, {2, 4, 0}}},
        {"px_vline(2, 3, 4, 16)", 0, {{2, 3, 0x10}, {2, 6, 0x10}, {2, 7, 0}, {3, 3, 0}}},
        // Width 1: the middle column is both the left and the right side, so blended twice.
        {"px_outline(5, 5, 1, 4, 16777215, 0.5)",
         0,
         {{5, 5, 0x7f7f7f}, {5, 6, 0xbfbfbf}, {5, 7, 0xbfbfbf}, {5, 8, 0x7f7f7f}, {6, 6, 0}}},
        {"px_outline(1, 1, 4, 3, 255)",
         0,
         {{1, 1, 0xff}, {4, 1, 0xff}, {1, 3, 0xff}, {4, 2, 0xff}, {2, 2, 0}, {5, 1, 0}}},
        {"do { px_theme(1)\n px_rect(0, 0, 1, 1, 2960685)\n px_rect(1, 0, 1, 1, 2960686)\n"
         " px_rect(2, 0, 1, 1, 13488344)\n px_theme(0.5)\n px_rect(3, 0, 1, 1, 2960685) }",
         0,
         {{0, 0, 0x101010}, {1, 0, 0x2d2d2e}, {2, 0, 0xf5f5f5}, {3, 0, 0x2d2d2d}}},
        {"px_rect(0, 0, 1, 1, 33554431)", 0, {{0, 0, 0xffffff}}},
        {"px_rect(0, 0, 1, 1, -5)", 0x01000000, {{0, 0, 0}}},
        {"do { px_clip(10.5, 0, 1, 1)\n px_rect(0, 0, 32, 32, 16777215) }",
         0,
         {{9, 0, 0}, {10, 0, 0xffffff}, {11, 0, 0xffffff}, {12, 0, 0}, {10, 1, 0}}},
        {"do { px_clip(10, 0, 1, 1)\n px_unclip()\n px_rect(0, 0, 32, 32, 255) }",
         0,
         {{0, 0, 0xff}, {31, 31, 0xff}}},
        // A disc of radius 0 tints what lies within half a pixel of its centre.
        {"px_disc(10.5, 10.5, 0, 16777215)", 0, {{10, 10, 0x7f7f7f}, {11, 10, 0}, {9, 10, 0}}},
        {"px_disc(10.5, 10.5, 3, 16777215)",
         kMarkedBlack,
         {{10, 10, 0xffffff}, {12, 10, 0xffffff}, {13, 10, 0x7f7f7f}, {14, 10, kMarkedBlack}}},
        {"px_disc(10.5, 10.5, 3, 16777215, 0.5)", 0, {{10, 10, 0x7f7f7f}, {13, 10, 0x3f3f3f}}},
        {"px_disc(10, 10, 3, 16777215)", 0, {{12, 10, 0xf2f2f2}}},
        {"px_ring(10.5, 10.5, 3, 16777215)",
         kMarkedBlack,
         {{10, 10, kMarkedBlack},
          {12, 10, kMarkedBlack},
          {13, 10, 0xffffff},
          {14, 10, kMarkedBlack}}},
        {"px_ring(10, 10, 3, 16777215)", 0, {{12, 10, 0x8c8c8c}}},
        {"px_rrect(2, 2, 10, 6, 2, 16777215)",
         kMarkedBlack,
         {{6, 4, 0xffffff}, {2, 5, 0xffffff}, {2, 2, 0x606060}, {12, 5, kMarkedBlack}}},
        {"px_rrect(2, 2, 10, 6, 100, 16777215)", 0, {{7, 4, 0xffffff}, {2, 2, 0}}},
        // An edge on pixel boundaries: the band half covers the pixels along it.
        {"px_rrect_outline(2, 2, 10, 6, 0, 16777215)",
         0,
         {{2, 4, 0x7f7f7f}, {11, 4, 0x7f7f7f}, {6, 2, 0x7f7f7f}, {3, 4, 0}, {6, 4, 0}, {1, 4, 0}}},
        // Row 0 at full weight, row 1 at weight 0 (still rewritten), x = 0 to 10 inclusive.
        {"px_line(0, 0, 10, 0, 16777215)",
         kMarkedBlack,
         {{0, 0, 0xffffff},
          {10, 0, 0xffffff},
          {11, 0, kMarkedBlack},
          {5, 1, 0},
          {10, 1, 0},
          {11, 1, kMarkedBlack},
          {5, 2, kMarkedBlack}}},
        {"px_line(10, 0, 0, 0, 16777215)", 0, {{0, 0, 0xffffff}, {10, 0, 0xffffff}}},
        {"px_line(3, 0, 3, 8, 16777215)", 0, {{3, 0, 0xffffff}, {3, 8, 0xffffff}, {4, 8, 0}}},
        {"px_line(0, 0.5, 4, 0.5, 16777215)", 0, {{2, 0, 0x7f7f7f}, {2, 1, 0x7f7f7f}}},
        {"px_line(0, 0, 0 / 0, 5, 16777215)", kMarkedBlack, {{0, 0, kMarkedBlack}}},
        {"px_line(0, 0, 1e300 * 1e300, 5, 16777215)", kMarkedBlack, {{0, 0, kMarkedBlack}}},
        // Arguments that are texts, truth values or missing.
        {"px_rect(\"1\", true, \"2\", \"x\", \"255\")", 0, {{1, 1, 0xff}, {2, 1, 0xff}, {3, 1, 0}}},
        {"px_rect(1, 1, 1, 1)", 0x01ffffff, {{1, 1, 0}}},
    };
    for (const Case& c : cases) {
        canvas(c.fill);
        ASSERT_EQ(run(c.script), ok("()")) << c.script;
        for (const Probe& p : c.probes)
            EXPECT_EQ(at(p.x, p.y), p.want) << c.script << " at " << p.x << ", " << p.y;
        run("do { px_unclip()\n px_theme(0) }");
    }
}

// Each drawing builtin, with the clip off the canvas, huge or NaN arguments: nothing out of place.
TEST_F(PxCanvas, HostileArgumentsAndAClipOffTheCanvas) {
    const char* draws[] = {
        "px_rect(1, 1, 5, 5, 16777215)",     "px_hline(1, 1, 5, 16777215)",
        "px_vline(1, 1, 5, 16777215)",       "px_outline(1, 1, 5, 5, 16777215)",
        "px_disc(5, 5, 3, 16777215)",        "px_ring(5, 5, 3, 16777215)",
        "px_rrect(1, 1, 9, 9, 2, 16777215)", "px_rrect_outline(1, 1, 9, 9, 2, 16777215)",
        "px_line(0, 0, 9, 9, 16777215)",     "px_text(0, 0, 0, 16, 16777215, \"Ag\")",
    };
    for (const char* d : draws) {
        canvas(0);
        ASSERT_EQ(run(std::string("do { px_clip(40, 0, 5, 5)\n ") + d + "\n px_unclip() }"),
                  ok("()"));
        EXPECT_TRUE(std::all_of(fb().begin(), fb().end(), [](std::uint32_t p) { return p == 0; }))
            << d;
    }
    const char* hostile[] = {
        "px_clip(0 / 0, 1e300, -1e300, 1e300)",
        "px_rect(1e300, -1e300, 1e300, 0 / 0, 1e300, 1e300)",
        "px_outline(-1e300, -1e300, 1e300, 1e300, 0 / 0, -1e300)",
        "px_disc(0 / 0, 5, 1e300, 16777215)",
        "px_ring(5, 5, 0 / 0, 16777215, 0 / 0)",
        "px_rrect(-1e300, -1e300, 1e300, 1e300, 0 / 0, 16777215)",
        "px_rrect_outline(0, 0, 0 / 0, 9, -1e300, 16777215)",
        "px_line(-1e300, 3, 1e300, 4, 16777215)",
        "px_line(3, -1e300, 4, 1e300, 16777215)",
        "px_text(1e300, 0, 0, 16, 16777215, \"Ag\")",
        "px_text(0 / 0, -1e300, 1e300, 1e300, 16777215, \"Ag\")",
        "px_text(0, 1, 1, 1e300, 16777215, \"Ag\")",
        "px_text(0, 0 / 0, 1, 16, 16777215, \"Ag\")",
        "px_fit(0, 1e300, 0 / 0, \"text\")",
        "px_fit(-1e300, 0 / 0, 1e300, \"text\")",
    };
    for (const char* h : hostile) {
        canvas(0);
        EXPECT_FALSE(run(std::string("do { ") + h + "\n px_unclip()\n 0 }").error) << h;
    }
    // A disc whose radius covers everything fills the whole canvas and no more.
    canvas(0);
    run("px_disc(5, 5, 1e300, 16777215)");
    EXPECT_TRUE(
        std::all_of(fb().begin(), fb().end(), [](std::uint32_t p) { return p == 0xffffff; }));
    EXPECT_EQ(run("px_clear()"), family_test::err("unknown function 'px_clear'"));
}

// The translucent rectangle's per-channel tables give exactly what blending each pixel gives.
TEST(PxRectFill, TablesMatchThePixelBlend) {
    std::vector<std::uint32_t> pixels(256 * 4);
    for (std::uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i & 0xff) << 16 | (255 - (i & 0xff)) << 8 | ((i * 37) & 0xff) | (i & 1) << 24;
    const double alphas[] = {0.0, 0.25, 0.5, 0.7, 0.998, -1.0, std::nan("")};
    for (const double alpha : alphas) {
        std::vector<std::uint32_t> got = pixels;
        px::px_rect_fill({got, 256, 4}, {0, 0, 256, 4}, 0, 0, 256, 4, 0x3366cc, alpha);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(got[i], px::px_blend(pixels[i], 0x3366cc, static_cast<float>(alpha)))
                << alpha << " at " << i;
    }
}

// One image per shape, each on its own grey canvas, compared word for word with a checked-in
// picture (mark bits included). Set ZUNT_UPDATE_GOLDEN=1 to rewrite it after a deliberate change.
TEST_F(PxCanvas, GoldenShapes) {
    const char* shapes[] = {
        "px_rect(2.4, 3.6, 17.2, 9.5, 13395507, 0.6)",
        "px_outline(2, 2, 19, 11, 16763904)",
        "px_disc(11.3, 7.8, 5.6, 3381708)",
        "px_ring(11.3, 7.8, 5.6, 16777215, 0.8)",
        "px_rrect(1.5, 2.25, 20, 11, 4, 6737100)",
        "px_rrect_outline(1.5, 2.25, 20, 11, 4, 16777215)",
        "px_line(1, 13.5, 21.7, 2.2, 16777215)",
        "px_text(0, 1, 0, 13, 16777215, \"Ag\")",
        "do { px_clip(6, 3, 9, 7)\n px_text(0, 1, 0, 13, 16777215, \"Ag\")\n px_unclip() }",
    };
    constexpr std::size_t kW = 24, kH = 16;
    std::string got;
    for (const char* shape : shapes) {
        canvas(0x203040, kW, kH);
        ASSERT_EQ(run(shape), ok("()")) << shape;
        std::string title = shape;
        std::replace(title.begin(), title.end(), '\n', ';');
        got += fmt::format("# {}\n", title);
        for (std::size_t y = 0; y < kH; ++y)
            for (std::size_t x = 0; x < kW; ++x)
                got += fmt::format("{:08x}{}", at(x, y), x + 1 == kW ? "\n" : " ");
    }
    const std::string path = std::string(ZUNT_WORKSTATION_TESTDATA) + "/px_golden.txt";
    if (std::getenv("ZUNT_UPDATE_GOLDEN")) std::ofstream(path) << got;
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
}

TEST_F(PxCanvas, ColourFlatAndClipState) {
    ASSERT_EQ(run("do { px_theme(1)\n px_color(1776411) }"), ok("()"));
    EXPECT_EQ(gfx_of(st_).color, 0u);
    run("do { px_theme(0)\n px_color(1776411) }");
    EXPECT_EQ(gfx_of(st_).color, 0x1b1b1bu);
    raster::GfxState& g = gfx_of(st_);
    g.ssao_strength = g.toon_outline_width = g.bloom_strength = 0.5f;
    g.fxaa = 1;
    run("px_flat()");
    EXPECT_TRUE(g.tone_ramp.stops.empty());
    EXPECT_EQ(g.ssao_strength + g.toon_outline_width + g.bloom_strength, 0.0f);
    EXPECT_EQ(g.fxaa, 0);
    run("px_clip(-1.5, 2.25, 1e300, 0 / 0)");
    const px::PxState& s = record_of<DawRecord>(st_).px;
    EXPECT_TRUE(s.clip_on);
    EXPECT_EQ(s.clip_left, -2);
    EXPECT_EQ(s.clip_top, 2);
    EXPECT_EQ(s.clip_right, INT32_MAX);
    EXPECT_EQ(s.clip_bottom, 0);
    // Drawing never builds the workstation's engine.
    EXPECT_FALSE(record_of<DawRecord>(st_).state);
}

TEST_F(PxCanvas, TextDrawsAndSkips) {
    const char* nothing[] = {
        "px_text(0, 2, 2, 16, 16777215, \"\")",    "px_text(0, 2, 2, 0, 16777215, \"Ag\")",
        "px_text(1, 2, 2, 16, 16777215, \"Ag\")",  "px_text(-1, 2, 2, 16, 16777215, \"Ag\")",
        "px_text(0, 2, 40, 16, 16777215, \"Ag\")", "px_text(0, 2, -30, 16, 16777215, \"Ag\")",
        "px_text(0, 2, 2, 16, 16777215, \"   \")",
    };
    for (const char* t : nothing) {
        canvas(0);
        ASSERT_EQ(run(t), ok("()"));
        EXPECT_TRUE(std::all_of(fb().begin(), fb().end(), [](std::uint32_t p) { return p == 0; }))
            << t;
    }
    canvas(0);
    run("px_text(0, 2, 2, 20, 16777215, \"Hm\")");
    const std::vector<std::uint32_t> whole = fb();
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](std::uint32_t p) { return p != 0; }));
    // Text across the clip's edge gives the whole text's pixels inside the clip, nothing outside.
    canvas(0);
    run("do { px_clip(0, 0, 11, 13)\n px_text(0, 2, 2, 20, 16777215, \"Hm\")\n px_unclip() }");
    for (std::size_t y = 0; y < 32; ++y)
        for (std::size_t x = 0; x < 32; ++x)
            ASSERT_EQ(at(x, y), x < 11 && y < 13 ? whole[y * 32 + x] : 0u) << x << ", " << y;
}

// Glyph masks kept from earlier texts give the pixels of fresh fills, bit for bit: texts at whole
// and fractional places, across and beside the powers of two where float spacing changes, near
// the canvas's edges and cut by a clip, over a background of varied words, drawn three times
// (noted, kept, reused) both ways.
TEST(PxText, KeptGlyphMasksGiveTheFreshPixels) {
    const ft::ScratchDir dir;  // the font's glyph cache files go there
    auto font = fonts::vfont_load(ft::kDejaVuSans);
    ASSERT_TRUE(font) << font.error();
    constexpr std::size_t kW = 1100, kH = 300;
    std::vector<std::uint32_t> kept(kW * kH), fresh(kW * kH);
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xffffff;
    fresh = kept;
    const canvas::CanvasView kv{kept, kW, kH}, fv{fresh, kW, kH};
    canvas::CoverageCache masks, none(0);
    const double xs[] = {0.0,   1.5,   40.0,  41.0,   57.25, 100.0,  101.0,
                         120.3, 250.7, 500.0, 507.75, 900.0, 1010.5, 1090.0};
    const double ys[] = {-3.0, 0.5, 2.0, 40.0, 41.0, 60.125, 120.0, 121.0, 250.0, 289.0};
    const px::PxClip whole{0, 0, kW, kH}, cut{45, 10, 1000, 250};
    for (int round = 0; round < 3; ++round)
        for (const px::PxClip& clip : {whole, cut})
            for (double x : xs)
                for (double y : ys)
                    for (double size : {13.0, 16.0}) {
                        px::px_text(kv, clip, *font, x, y, size, 0x3366cc, "Track 12: Bass", masks);
                        px::px_text(fv, clip, *font, x, y, size, 0x3366cc, "Track 12: Bass", none);
                        ASSERT_TRUE(kept == fresh)
                            << round << ": " << x << ", " << y << ", " << size;
                    }
    EXPECT_EQ(none.size(), 0u);
    // Most glyph fills of the last round, and many before it, came from a kept mask.
    EXPECT_GT(masks.hits(), 14u * 10 * 2 * 2 * 12);
}

TEST_F(PxCanvas, Fit) {
    fonts::VFont& font = fonts_of(st_)[0];
    const double w_hel = fonts::vfont_text_width(font, "Hel..", 10.0f);
    const double w_all = fonts::vfont_text_width(font, "Hello", 10.0f);
    const double w_two = fonts::vfont_text_width(font, "\xc3\xa9..", 10.0f);
    struct Case {
        std::string script, want;
    };
    const Case cases[] = {
        {fmt::format("px_fit(0, 10, {}, \"Hello\")", w_all), "Hello"},
        {fmt::format("px_fit(0, 10, {}, \"Hello\")", w_hel), "Hel.."},
        {fmt::format("px_fit(0, 10, {}, \"Hello\")", w_hel - 0.01), "He.."},
        {"px_fit(0, 10, 1, \"Hello\")", ""},
        {"px_fit(0, 10, 0, \"\")", ""},
        {"px_fit(3, 10, 0, \"Hello\")", "Hello"},
        {"px_fit(0 / 0, 10, 1, \"Hello\")", ""},
        {"px_fit(0, 10, 1000, 12)", "12"},
        // Characters, not bytes: a two-byte letter stays whole.
        {fmt::format("px_fit(0, 10, {}, \"\xc3\xa9\xc3\xa9\xc3\xa9\")", w_two), "\xc3\xa9.."},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.script), ok(c.want)) << c.script;
}

}  // namespace
}  // namespace zunt
