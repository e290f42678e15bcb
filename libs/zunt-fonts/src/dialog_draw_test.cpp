#include "zunt/fonts/dialog_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "zunt/canvas/test_pixels.hpp"
#include "zunt/fonts/test_font.hpp"

namespace zunt::fonts {

using canvas::TestPixels;

namespace {

constexpr std::array<std::uint32_t, 4> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
constexpr std::uint32_t kPanel = 0x0A1018, kBorder = 0x00D2FF;
constexpr float kX = 40, kY = 10, kW = 720, kH = 150;

std::uint32_t rgb(const TestPixels& g, std::size_t x, std::size_t y) {
    return g.pixels[y * g.width + x] & 0xFFFFFF;
}

struct Box {
    std::size_t x0 = SIZE_MAX, y0 = SIZE_MAX, x1 = 0, y1 = 0;  // inclusive
};

// The bounding box of the pixels of exactly this colour, none when there are none.
std::optional<Box> pixels_of(const TestPixels& g, std::uint32_t colour) {
    Box b;
    bool any = false;
    for (std::size_t y = 0; y < g.height; ++y)
        for (std::size_t x = 0; x < g.width; ++x)
            if (rgb(g, x, y) == colour) {
                any = true;
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
            }
    return any ? std::optional<Box>(b) : std::nullopt;
}

TestPixels draw(const DialogBox* box, float t, VFont* font = nullptr, float w = kW, float h = kH) {
    TestPixels g{800, 200};
    dialog_box_draw(g.view(), {}, box, kPalette, font, kX, kY, w, h, t);
    return g;
}

DialogBox shown_whole(const char* text) {
    DialogBox b = dialog_show(text, 32);
    dialog_advance(b);
    return b;
}

TEST(DialogDraw, NothingWithoutAnOpenBox) {
    DialogBox finished = dialog_show("x", 32);
    finished.finished = true;
    const DialogBox* none = nullptr;
    for (const DialogBox* b : {none, static_cast<const DialogBox*>(&finished)}) {
        const TestPixels g = draw(b, 0.5f);
        EXPECT_TRUE(
            std::all_of(g.pixels.begin(), g.pixels.end(), [](std::uint32_t p) { return p == 0; }));
    }
}

TEST(DialogDraw, PanelBorderAndBlinkingMarker) {
    const std::size_t mx = 734, my = 141;  // inside the marker triangle
    const DialogBox typing = dialog_show("Hi", 32);
    TestPixels g = draw(&typing, 0.5f);
    EXPECT_EQ(rgb(g, 400, 80), kPanel);
    EXPECT_EQ(rgb(g, 400, 10), kBorder);
    EXPECT_EQ(rgb(g, 40, 80), kBorder);
    EXPECT_EQ(rgb(g, 41, 11), 0u);  // the cut corner
    EXPECT_EQ(rgb(g, mx, my), kPanel);
    EXPECT_FALSE(pixels_of(g, kPalette[0]));  // nothing revealed yet

    const DialogBox whole = shown_whole("Hi");
    EXPECT_EQ(rgb(draw(&whole, 0.5f), mx, my), kBorder);
    EXPECT_EQ(rgb(draw(&whole, 1.5f), mx, my), kPanel);
}

TEST(DialogDraw, RunsStylesAndLineBreaks) {
    const DialogBox b = shown_whole("ab {n}cd\n\n{p}ef");
    const TestPixels g = draw(&b, 1.5f);
    const auto red = pixels_of(g, kPalette[0]), green = pixels_of(g, kPalette[1]),
               blue = pixels_of(g, kPalette[2]);
    ASSERT_TRUE(red && green && blue);
    // Stroke font: cells 13.2 wide and 22 high, 18.48 apart; lines 31.9 apart from y + 20.
    EXPECT_EQ(red->x0, 61u);  // 60 + 0.12 * 13.2
    EXPECT_EQ(red->y0, 30u);
    EXPECT_EQ(green->x0, 111u);  // after "ab ": 60 + 3 * 13.2 + 2 * 5.28 = 110.16
    EXPECT_EQ(green->y0, 30u);
    EXPECT_EQ(blue->x0, 61u);  // two line feeds make one break
    EXPECT_EQ(blue->y0, 61u);  // 30 + 31.9
    EXPECT_LT(blue->y1, 61u + 23u);
}

TEST(DialogDraw, PartialRevealDrawsTheFirstCharacters) {
    DialogBox b = dialog_show("ab{n}cd", 32);
    dialog_step(b, 0.1f);  // 3.2: a, b and c
    const TestPixels g = draw(&b, 0.5f);
    const auto green = pixels_of(g, kPalette[1]);
    ASSERT_TRUE(green);
    EXPECT_LT(green->x1, 60u + 3u * 19u);  // only the third cell
    EXPECT_EQ(rgb(g, 734, 141), kPanel);   // still typing: no marker
}

TEST(DialogDraw, WrapsWordsAndStopsAtTheBottom) {
    // In a box 200 wide, "aaaa " fills 87.12 of the 160 inside; "bbbb" does not fit after it.
    const DialogBox wrap = shown_whole("aaaa {n}bbbb {p}wwwwwwwwwwwwwwwwwwww");
    const TestPixels g = draw(&wrap, 1.5f, nullptr, 200);
    const auto green = pixels_of(g, kPalette[1]), blue = pixels_of(g, kPalette[2]);
    ASSERT_TRUE(green && blue);
    EXPECT_EQ(green->x0, 61u);
    EXPECT_EQ(green->y0, 61u);
    // The long word starts the third line and runs past the right edge.
    EXPECT_EQ(blue->y0, 93u);  // 30 + 2 * 31.9 = 93.8, the stroke rounded to its pixel row
    EXPECT_GT(blue->x1, 400u);

    // A box 60 high has room for one line only.
    const DialogBox two = shown_whole("{n}a\n{p}b");
    const TestPixels small = draw(&two, 1.5f, nullptr, kW, 60);
    EXPECT_TRUE(pixels_of(small, kPalette[1]));
    EXPECT_FALSE(pixels_of(small, kPalette[2]));
}

TEST(DialogDraw, VectorFontText) {
    test::ScratchDir dir;
    auto font = vfont_load(test::kDejaVuSans);
    ASSERT_TRUE(font.has_value());
    const DialogBox b = shown_whole("{i}Hi");
    const TestPixels g = draw(&b, 1.5f, &*font);
    const auto yellow = pixels_of(g, kPalette[3]);
    ASSERT_TRUE(yellow);
    // Filled glyphs at size 22 from (60, 30): the baseline lies 22 * ascender below the top.
    EXPECT_GE(yellow->x0, 60u);
    EXPECT_LT(yellow->x1, 60u + 30u);
    EXPECT_GE(yellow->y0, 30u);
    EXPECT_LE(yellow->y1, static_cast<std::size_t>(30 + 22 * font->ascender) + 1);
}

}  // namespace
}  // namespace zunt::fonts
