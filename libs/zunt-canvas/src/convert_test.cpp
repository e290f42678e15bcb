/*
 * Checks the conversions from floating point to integers and packed colours at the inputs where a
 * plain cast would be undefined or would wrap: NaN, infinities and values beyond the target's
 * range. A table runs each input through three target types, and the smaller tests cover rounding,
 * on/off readings and colour packing.
 */
#include "zunt/canvas/convert.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zunt::canvas {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Convert, TruncationSaturatesAndMapsNaNToZero) {
    struct Case {
        double in;
        std::int32_t i32;
        std::uint32_t u32;
        std::uint8_t u8;
    };
    const Case cases[] = {
        {2.9, 2, 2, 2},
        {-2.9, -2, 0, 0},
        {kNaN, 0, 0, 0},
        {300.0, 300, 300, 255},
        {1e20, 2147483647, 4294967295u, 255},
        {-1e20, -2147483647 - 1, 0, 0},
        {kInf, 2147483647, 4294967295u, 255},
        {-kInf, -2147483647 - 1, 0, 0},
        {2147483647.0, 2147483647, 2147483647u, 255},
        {4294967296.0, 2147483647, 4294967295u, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trunc_sat<std::int32_t>(c.in), c.i32) << c.in;
        EXPECT_EQ(trunc_sat<std::uint32_t>(c.in), c.u32) << c.in;
        EXPECT_EQ(trunc_sat<std::uint8_t>(c.in), c.u8) << c.in;
    }
    // A `float` argument must saturate just as a `double` does.
    EXPECT_EQ(trunc_sat<std::int32_t>(3e9f), 2147483647);
    EXPECT_EQ(trunc_sat<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
}

// -2.5 goes to -3; rounding halves to even would give -2, and 2 for 2.5.
TEST(Convert, RoundingHalvesAwayFromZero) {
    EXPECT_EQ(round_sat<std::int32_t>(2.5f), 3);
    EXPECT_EQ(round_sat<std::int32_t>(-2.5f), -3);
    EXPECT_EQ(round_sat<std::int32_t>(0.49f), 0);
}

TEST(Convert, OnOffReadings) {
    // 0.9 truncates to 0 and so reads as off, though it is not zero.
    EXPECT_FALSE(on_by_integer(0.9));
    EXPECT_TRUE(on_by_integer(-1.0));
    EXPECT_FALSE(on_by_integer(kNaN));
    // Exactly one half is still off.
    EXPECT_FALSE(on_by_half(0.5));
    EXPECT_TRUE(on_by_half(0.51));
}

TEST(Convert, PackingClampsEveryChannel) {
    EXPECT_EQ(pack_rgb(300, -5, 0x12), 0xff0012u);
    // Fractions are cut, so 127.99 packs as 0x7f.
    EXPECT_EQ(pack_rgb_f(255.9f, 127.99f, -1.0f), 0xff7f00u);
    EXPECT_EQ(pack_rgb_f(std::numeric_limits<float>::quiet_NaN(), 1e9f, 0.5f), 0x00ff00u);
}

}  // namespace
}  // namespace zunt::canvas
