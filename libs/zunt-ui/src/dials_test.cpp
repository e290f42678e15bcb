// Display widgets: where needles point, which ticks a compass shows, which slot lights.
#include "zunt/ui/dials.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace zunt::ui {

using canvas::Point2;
using canvas::UiShapes;

namespace {

// None of the six colours equals kCol, so comparing a stroke with kCol tells the widget's own
// colour from a theme colour. Tests read the slots by index.
const Theme kDialsTheme{0x00D2FF, 0x28FFB4, 0x2C3E64, 0xFF5A5A, 0xBEEBFF, 0x0A1018};
constexpr std::uint32_t kCol = 0xFFFFFF;

// The needle is the last of 14 strokes and its tip lies 46 from the centre. At f = 0 the angle is
// 135 degrees and at f = 1 it is 405, the same as 45; y grows downwards, so both tips are below
// the centre.
TEST(UiDials, GaugeNeedleSpansThreeQuartersOfATurn) {
    for (const float f : {0.0f, 1.0f}) {
        UiShapes s;
        gauge(s, kDialsTheme, {100, 100, 50}, f, 1, kCol);
        ASSERT_EQ(s.strokes.size(), 14u);
        const Point2 tip = s.strokes[13].points[1];
        const float a = 3 * std::numbers::pi_v<float> / 4 + f * 3 * std::numbers::pi_v<float> / 2;
        EXPECT_NEAR(tip[0], 100 + 46 * std::cos(a), 1e-3);
        EXPECT_NEAR(tip[1], 100 + 46 * std::sin(a), 1e-3);
        EXPECT_GT(tip[1], 100.0f);  // down-left at 0, down-right at 1
    }
}

TEST(UiDials, Gauge3dLightsWholeSegments) {
    UiShapes s;
    gauge3d(s, kDialsTheme, {0, 0, 50}, 0.5f, 1, 0, kCol);
    std::size_t lit = 0;
    for (const auto& p : s.strokes) lit += p.color == kCol;
    EXPECT_EQ(lit, 24u);
    EXPECT_EQ(s.strokes[0].points[0], (Point2{50, 0}));
}

// The degree values of the compass ticks, read back from their positions.
std::vector<long> compass_ticks(float heading, std::vector<bool>* major) {
    UiShapes s;
    compass(s, kDialsTheme, {0, 0, 300, 24}, heading, kCol);
    std::vector<long> out;
    // The first and last strokes are not ticks and are skipped. Writing i + 1 < size instead of i
    // < size - 1 keeps an empty list from wrapping round.
    for (std::size_t i = 1; i + 1 < s.strokes.size(); ++i) {
        const float px = s.strokes[i].points[0][0];
        // The strip is 300 wide, centred on x = 150, at 0.3 degrees per pixel. With heading 10 a
        // tick at x = 116.67 reads -33.33 * 0.3 + 10 = 0; rounding absorbs the float error.
        out.push_back(std::lround((px - 150) * 0.3f + heading));
        major->push_back(s.strokes[i].color == kCol);
    }
    return out;
}

TEST(UiDials, CompassTicksEveryFifteenDegreesInsideTheStrip) {
    std::vector<bool> major;
    // The strip spans 90 degrees, so heading 10 shows -35 to 55. Degrees left of north stay
    // negative here, not wrapped to 330 and 345.
    EXPECT_EQ(compass_ticks(10, &major), (std::vector<long>{-30, -15, 0, 15, 30, 45}));
    EXPECT_EQ(major, (std::vector<bool>{false, false, true, false, false, false}));
    // The helper appends, so old entries would shift the indexes used below.
    major.clear();
    const auto ticks = compass_ticks(350, &major);
    // Heading 350 shows 305 to 395, and the ticks run past 360 without wrapping.
    EXPECT_EQ(ticks.back(), 390);
    EXPECT_TRUE(major[std::find(ticks.begin(), ticks.end(), 360) - ticks.begin()]);
}

TEST(UiDials, SlotgridHighlightsByRowMajorNumber) {
    UiShapes s;
    slotgrid(s, kDialsTheme, 0, 0, 4, 2, 36, 5, kCol);
    ASSERT_EQ(s.fills.size(), 1u);
    // Slot 5 counted from 0 in four columns is row 1, column 1. Slots of 36 start 40 apart, which
    // puts its corner at (40, 40).
    EXPECT_EQ(s.fills[0].points[0], (Point2{40, 40}));
    EXPECT_EQ(s.strokes.size(), 8u);
    UiShapes none;
    slotgrid(none, kDialsTheme, 0, 0, 4, 0, 36, 5, kCol);
    slotgrid(none, kDialsTheme, 0, 0, 100, 100, 36, 5, kCol);  // beyond the cap
    EXPECT_TRUE(none.fills.empty() && none.strokes.empty());
}

TEST(UiDials, OverlayCounts) {
    const struct {
        float intensity;
        std::size_t frames;
    } cases[] = {{0, 1}, {1, 11}, {0.55f, 6}, {NAN, 0}};
    for (const auto& c : cases) {
        UiShapes s;
        vignette(s, 100, 80, c.intensity, kCol);
        EXPECT_EQ(s.strokes.size(), c.frames) << c.intensity;
    }
    UiShapes s;
    scanlines(s, {0, 10, 50, 40}, 0, kCol);
    ASSERT_EQ(s.strokes.size(), 1u);
    EXPECT_EQ(s.strokes[0].points[0][1], 10.0f);
    UiShapes capped;
    scanlines(capped, {0, 10, 50, 40}, kMaxCount + 1, kCol);
    EXPECT_TRUE(capped.strokes.empty());
}

TEST(UiDials, TargetClosesInAndTurnsPositiveWhenLocked) {
    UiShapes open, locked;
    target(open, kDialsTheme, {10, 10, 80, 80}, 0, kCol);
    target(locked, kDialsTheme, {10, 10, 80, 80}, 1, kCol);
    ASSERT_EQ(open.strokes.size(), 8u);
    ASSERT_EQ(locked.strokes.size(), 9u);
    // Unlocked, the first bracket starts 14 outside the box corner at (10, 10); locked, it sits
    // exactly on it. The ninth stroke exists only when locked.
    EXPECT_EQ(open.strokes[0].points[0], (Point2{-4, -4}));
    EXPECT_EQ(locked.strokes[0].points[0], (Point2{10, 10}));
    EXPECT_EQ(locked.strokes[8].color, kDialsTheme[1]);
}

}  // namespace
}  // namespace zunt::ui
