// The controls' hit rules: which pointer positions act, and what state comes back.
#include "zunt/ui/controls.hpp"

#include <gtest/gtest.h>

namespace zunt::ui {

using canvas::UiShapes;

namespace {

const Theme kTheme{0x00D2FF, 0x28FFB4, 0x2C3E64, 0xFF5A5A, 0xBEEBFF, 0x0A1018};

// A press that begins in this frame: down now, not held at the last present.
Input press_at(float x, float y) {
    return {{x, y, true}, false};
}

// The square spans 10 to 30 on both axes, so its corners hit while 30.01 and 9.99 miss. The last
// case is inside but was already held, so it does not flip.
TEST(UiControls, CheckboxFlipsOnClicksInsideItsClosedSquare) {
    const struct {
        float mx, my;
        bool held_before, ticked_after;
    } cases[] = {{10, 10, false, true},
                 {30, 30, false, true},
                 {30.01f, 20, false, false},
                 {9.99f, 20, false, false},
                 {20, 20, true, false}};
    for (const auto& c : cases) {
        UiShapes s;
        const bool ticked =
            checkbox(s, {{c.mx, c.my, true}, c.held_before}, kTheme, 10, 10, 20, false, 0xFFFFFF);
        EXPECT_EQ(ticked, c.ticked_after) << c.mx << "," << c.my;
        EXPECT_EQ(s.strokes.size(), ticked ? 2u : 1u);  // the tick only when ticked
    }
}

// Three tabs of 80 pixels: 79.9 falls in tab 0, 80 in tab 1, and the right edge 240 is clamped to
// tab 2. With no tabs, or a press outside, the 7 passed in comes back even though no such tab
// exists.
TEST(UiControls, TabsHitTest) {
    const struct {
        float mx;
        std::uint64_t count;
        std::int32_t selected;
    } cases[] = {{0, 3, 0}, {79.9f, 3, 0}, {80, 3, 1}, {240, 3, 2}, {100, 0, 7}, {240.5f, 3, 7}};
    for (const auto& c : cases) {
        UiShapes s;
        EXPECT_EQ(tabs(s, press_at(c.mx, 10), kTheme, {0, 0, 240, 28}, c.count, 7, 0xFFFFFF),
                  c.selected)
            << c.mx << " of " << c.count;
    }
}

// The selected tab adds a fill and a stroke, the other four a stroke each.
TEST(UiControls, TabsDrawOneShapeEachAndNothingBeyondTheCap) {
    UiShapes s;
    tabs(s, {}, kTheme, {0, 0, 240, 28}, 5, 1, 0xFFFFFF);
    EXPECT_EQ(s.fills.size(), 1u);
    EXPECT_EQ(s.strokes.size(), 5u);
    UiShapes none;
    EXPECT_EQ(tabs(none, press_at(1, 1), kTheme, {0, 0, 240, 28}, kMaxCount + 1, 2, 0), 2);
    EXPECT_TRUE(none.fills.empty() && none.strokes.empty());
}

TEST(UiControls, ToggleFlipsOnceAndKnobFollowsState) {
    UiShapes s;
    EXPECT_TRUE(toggle(s, press_at(5, 5), kTheme, {0, 0, 52, 24}, false, 0x112233));
    EXPECT_FALSE(toggle(s, {}, kTheme, {0, 0, 52, 24}, false, 0x112233));
    // Two caps of 13 points and the closing point.
    ASSERT_EQ(s.strokes[0].points.size(), 27u);
    EXPECT_EQ(s.fills[0].color, 0x112233u);
    EXPECT_EQ(s.fills[1].color, kTheme[2]);
    // The knob's centre is at 52 - 12 = 40 and its radius is 12 - 2 = 10; its outline starts on
    // the +x side, at 50.
    EXPECT_NEAR(s.fills[0].points[0][0], 52 - 12 + 10, 1e-4);
}

// The reach ends at -8 and 108 across and at 40 and 60 down. Past it the value 0.5 comes back as
// it was, not clamped to 10..20.
TEST(UiControls, SliderFollowsHeldPointerWithinReach) {
    const struct {
        float mx, my, value;
    } cases[] = {{-8, 50, 10}, {50, 40, 15}, {100, 60, 20}, {109, 50, 0.5f}, {50, 61, 0.5f}};
    for (const auto& c : cases) {
        UiShapes s;
        EXPECT_EQ(slider(s, press_at(c.mx, c.my), kTheme, 0, 50, 100, 0.5f, 10, 20, 0), c.value)
            << c.mx << "," << c.my;
    }
}

// At 40 by 28 the minus box covers 0 to 28 and the plus box 12 to 40, so x = 20 hits both: 3 - 2 +
// 2 = 3.
TEST(UiControls, StepperBoxesMayBothAct) {
    UiShapes s;
    EXPECT_EQ(stepper(s, press_at(20, 5), kTheme, {0, 0, 40, 28}, 3, 2, 0), 3.0f);
    EXPECT_EQ(stepper(s, press_at(5, 5), kTheme, {0, 0, 40, 28}, 3, 2, 0), 1.0f);
    EXPECT_EQ(stepper(s, press_at(35, 5), kTheme, {0, 0, 40, 28}, 3, 2, 0), 5.0f);
}

// The button counts as held at the last present in each case, which shows that the pad needs no
// fresh press. The points (120, 120) and (80, 80) check the diagonal tie, and 151 is just past the
// radius.
TEST(UiControls, DpadDirections) {
    const struct {
        float mx, my;
        bool held;
        int dir;
    } cases[] = {{100, 60, true, 1},  {140, 100, true, 2}, {100, 140, true, 3},
                 {60, 100, true, 4},  {120, 120, true, 3}, {80, 80, true, 1},
                 {151, 100, true, 0}, {140, 100, false, 0}};
    for (const auto& c : cases) {
        UiShapes s;
        EXPECT_EQ(dpad(s, {{c.mx, c.my, c.held}, true}, kTheme, 100, 100, 50, 0), c.dir)
            << c.mx << "," << c.my;
        EXPECT_EQ(s.fills.size(), c.dir ? 1u : 0u);
    }
}

}  // namespace
}  // namespace zunt::ui
