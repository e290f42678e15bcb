// Hover and click rules and the colour arithmetic the widgets share.
#include "zunt/ui/frame.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zunt::ui {
namespace {

TEST(UiFrame, InsideIncludesAllFourEdges) {
    const Box b{10, 20, 30, 40};
    const struct {
        float x, y;
        bool in;
    } cases[] = {{10, 20, true},      {40, 60, true},  {9.99f, 30, false},
                 {40.01f, 30, false}, {20, 19, false}, {20, 60.5f, false}};
    for (const auto& c : cases) EXPECT_EQ(inside(b, c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST(UiFrame, ClickNeedsAFreshPressInside) {
    const Box b{0, 0, 10, 10};
    EXPECT_TRUE(clicked({{5, 5, true}, false}, b));
    EXPECT_FALSE(clicked({{5, 5, true}, true}, b));    // held since before the last present
    EXPECT_FALSE(clicked({{5, 5, false}, false}, b));  // hovering only
    EXPECT_FALSE(clicked({{11, 5, true}, false}, b));
    // Hovering ignores both the button and the held flag.
    EXPECT_TRUE(hovered({{5, 5, false}, true}, b));
}

TEST(UiFrame, ColourArithmeticClampsEachChannel) {
    EXPECT_EQ(scale(0x804020, 0.5f), 0x402010u);
    // 0x80 * 3 is 384 and clamps to 0xFF, while 0x40 and 0x20 become 0xC0 and 0x60 without
    // spilling into their neighbours.
    EXPECT_EQ(scale(0x804020, 3.0f), 0xFFC060u);
    EXPECT_EQ(scale(0x804020, -1.0f), 0u);
    // Halfway to white, 0x80 is 128 + 63.5 = 191.5, cut to 0xBF, and 0x00 is 127.5, cut to 0x7F.
    EXPECT_EQ(lighten(0x00FF80, 0.5f), 0x7FFFBFu);
    EXPECT_EQ(mix(0x000000, 0xFF8040, 0.5f), 0x7F4020u);
    EXPECT_EQ(mix(0x102030, 0xFFFFFF, 0.0f), 0x102030u);
}

// A NaN length counts as no limit, whichever side it is on.
TEST(UiFrame, MinOfLengthsSkipsNaN) {
    EXPECT_EQ(min_len(NAN, 3.0f), 3.0f);
    EXPECT_EQ(min_len(2.0f, NAN), 2.0f);
    EXPECT_EQ(min_len(5.0f, 4.0f), 4.0f);
}

}  // namespace
}  // namespace zunt::ui
