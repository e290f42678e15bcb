// Meters: which cells light, which colours they take, and the counter's digits.
#include "zunt/ui/meters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace zunt::ui {

using canvas::Point2;
using canvas::UiShapes;

namespace {

// Slot 2 is the track colour and slot 3 the alert colour in the checks below. None of the slots
// equals kLit, so lit parts can be told apart.
const Theme kMetersTheme{0x00D2FF, 0x28FFB4, 0x2C3E64, 0xFF5A5A, 0xBEEBFF, 0x0A1018};
constexpr std::uint32_t kLit = 0xFFFFFF;

TEST(UiMeters, SegbarLightsTheNearestWholeCount) {
    const struct {
        float value, max;
        std::uint64_t segments;
        // 2.5 cells round up to 3 and 2.4 down to 2. A max of 0 fills the meter, and a negative
        // value empties it. Zero segments act as one cell, lit from one half upwards.
        std::size_t lit;
    } cases[] = {{0.25f, 1, 10, 3}, {0.24f, 1, 10, 2}, {5, 0, 4, 4},    {-1, 1, 4, 0},
                 {1, 1, 0, 1},      {0.5f, 1, 0, 1},   {0.49f, 1, 0, 0}};
    for (const auto& c : cases) {
        UiShapes s;
        segbar(s, kMetersTheme, {0, 0, 160, 16}, c.value, c.max, c.segments, kLit);
        EXPECT_EQ(s.fills.size(), c.lit) << c.value << "/" << c.max;
        // A cell is either a fill or a stroke, so together they give the cell count.
        EXPECT_EQ(s.fills.size() + s.strokes.size(), std::max<std::uint64_t>(c.segments, 1));
    }
    UiShapes s;
    segbar(s, kMetersTheme, {0, 0, 160, 16}, 1, 1, 3, kLit);
    // The second cell starts after one cell of 52 and a gap of 2, at x = 54.
    EXPECT_NEAR(s.fills[1].points[0][0], (160.0f - 4.0f) / 3.0f + 2.0f, 1e-4);
    UiShapes capped;
    segbar(capped, kMetersTheme, {0, 0, 160, 16}, 1, 1, kMaxCount + 1, kLit);
    EXPECT_TRUE(capped.fills.empty() && capped.strokes.empty());
}

// The digits a counter shows, read back from its lit segments.
std::string shown(std::int64_t value, std::uint64_t digits) {
    UiShapes s;
    counter(s, kMetersTheme, 0, 0, 14, 24, value, digits, kLit);
    EXPECT_EQ(s.fills.size(), 7 * digits);
    // A separate copy of the table, so a wrong code in counter shows up as '?' or a different
    // digit.
    const std::uint8_t codes[10] = {0x7e, 0x30, 0x6d, 0x79, 0x33, 0x5b, 0x5f, 0x70, 0x7f, 0x7b};
    std::string out;
    for (std::size_t d = 0; d < digits; ++d) {
        unsigned code = 0;
        // Fills come seven to a digit, a first, so shifting them in leaves a at bit 6 as in the
        // table.
        for (std::size_t k = 0; k < 7; ++k) code = code << 1 | (s.fills[d * 7 + k].color == kLit);
        const auto* hit = std::find(std::begin(codes), std::end(codes), code);
        out += hit == std::end(codes) ? '?' : static_cast<char>('0' + (hit - codes));
    }
    return out;
}

TEST(UiMeters, CounterDigits) {
    // The sign is dropped and the free places are filled with zeros.
    EXPECT_EQ(shown(-42, 4), "0042");
    EXPECT_EQ(shown(12345, 4), "2345");
    EXPECT_EQ(shown(9876543210, 10), "9876543210");
    // The magnitude has 19 digits; the six places before it read 0, including those whose power of
    // ten does not fit in 64 bits.
    EXPECT_EQ(shown(INT64_MIN, 25), "0000009223372036854775808");
    EXPECT_EQ(shown(7, 0), "");
    UiShapes capped;
    counter(capped, kMetersTheme, 0, 0, 14, 24, 7, kMaxCount + 1, kLit);
    EXPECT_TRUE(capped.fills.empty());
}

TEST(UiMeters, CounterUnlitSegmentsAreHalfTheTrack) {
    UiShapes s;
    counter(s, kMetersTheme, 0, 0, 10, 20, 1, 1, kLit);
    // The track 0x2C3E64 halved per channel: 44, 62 and 100 become 22, 31 and 50.
    EXPECT_EQ(s.fills[0].color, 0x161F32u);  // a is off for "1"
    EXPECT_NEAR(s.fills[0].points[0][0], 1.2f, 1e-5);
}

TEST(UiMeters, ColoursFollowTheLevel) {
    UiShapes s;
    battery(s, kMetersTheme, {0, 0, 50, 22}, 0.2f, 1, kLit);
    battery(s, kMetersTheme, {0, 0, 50, 22}, 0.25f, 1, kLit);
    // Each call adds the terminal first and then the charge, so the charges are fills 1 and 3.
    ASSERT_EQ(s.fills.size(), 4u);
    EXPECT_EQ(s.fills[1].color, kMetersTheme[3]);
    EXPECT_EQ(s.fills[3].color, kLit);

    UiShapes vu;
    const float levels[] = {0, 1};
    vumeter(vu, kMetersTheme, {0, 0, 160, 60}, levels, kLit);
    ASSERT_EQ(vu.fills.size(), 2u);
    EXPECT_EQ(vu.fills[0].color, kLit);
    EXPECT_EQ(vu.fills[1].color, kMetersTheme[3]);
    // Two bars share 160 less a gap of 2, 79 each, so the second starts at 81; at full level its
    // top is the top of the box.
    EXPECT_EQ(vu.fills[1].points[0], (Point2{81, 0}));
}

TEST(UiMeters, BarFillsOnlyPastHalfAPixel) {
    UiShapes thin, some;
    // 160 * 0.001 is 0.16, below the half-pixel limit, while 0.01 gives 1.6 and is drawn with its
    // width held at 0.
    bar(thin, kMetersTheme, {0, 0, 160, 16}, 0.001f, 1, kLit);
    bar(some, kMetersTheme, {0, 0, 160, 16}, 0.01f, 1, kLit);
    EXPECT_TRUE(thin.fills.empty());
    ASSERT_EQ(some.fills.size(), 1u);
    EXPECT_EQ(some.fills[0].points[1][0], 1.0f);  // width 0
}

TEST(UiMeters, SparklineFlatWhenAllEqual) {
    UiShapes s;
    const float values[] = {3, 3, NAN, 3};
    sparkline(s, {0, 10, 90, 40}, values, kLit);
    ASSERT_EQ(s.strokes.size(), 1u);
    // The NaN does not affect the range but still takes a step of 30, so the fourth point is at x
    // = 90, on the bottom edge at 10 + 40.
    EXPECT_EQ(s.strokes[0].points[3], (Point2{90, 50}));
    UiShapes one;
    sparkline(one, {0, 10, 90, 40}, std::span(values, 1), kLit);
    EXPECT_TRUE(one.strokes.empty());
}

}  // namespace
}  // namespace zunt::ui
