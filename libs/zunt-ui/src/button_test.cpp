// The button's look in its three states and its corner cut.
#include "zunt/ui/button.hpp"

#include <gtest/gtest.h>

namespace zunt::ui {

using canvas::MouseState;
using canvas::Point2;
using canvas::UiShapes;

namespace {

// Edges count, so (120, 40) still hovers. Face channels truncate: 100, 200 and 255 times 0.12 give
// 12, 24 and 30.6, hence 0x0C181E.
TEST(UiButton, FaceAndRimFollowHoverAndPress) {
    const struct {
        MouseState mouse;
        std::uint32_t face, rim;
        bool click;
    } cases[] = {{{130, 10, true}, 0x0C181E, 0x64C8FF, false},
                 {{120, 40, false}, 0x1E3C4C, 0xA2DEFF, false},
                 {{0, 0, true}, 0x376E8C, 0xA2DEFF, true}};
    for (const auto& c : cases) {
        UiShapes s;
        EXPECT_EQ(button(s, {c.mouse, false}, {0, 0, 120, 40}, 0x64C8FF), c.click);
        ASSERT_EQ(s.fills.size(), 1u);
        ASSERT_EQ(s.strokes.size(), 1u);
        EXPECT_EQ(s.fills[0].color, c.face);
        EXPECT_EQ(s.strokes[0].color, c.rim);
        EXPECT_EQ(s.fills[0].points.size(), 9u);
    }
}

// The outline starts at (cut, 0) on the top edge. A height of 6 limits the cut to 3; at height 60
// the fixed limit of 8 is the smallest.
TEST(UiButton, CornerCutIsAtMostHalfTheHeight) {
    UiShapes s;
    button(s, {}, {0, 0, 100, 6}, 0xFFFFFF);
    button(s, {}, {0, 0, 100, 60}, 0xFFFFFF);
    EXPECT_EQ(s.fills[0].points[0], (Point2{3, 0}));
    EXPECT_EQ(s.fills[1].points[0], (Point2{8, 0}));
}

}  // namespace
}  // namespace zunt::ui
