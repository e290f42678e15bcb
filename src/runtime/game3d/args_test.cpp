// The game builtins' lenient argument readers.
#include "runtime/game3d/args.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zunt::game3d {
namespace {

TEST(GameArgs, NumbersBoolsAndTexts) {
    Args a{Value::number(2.5), Value::boolean(true), Value::str("  -3.25\t"), Value::str("x"),
           Value::unit()};
    EXPECT_EQ(game_arg_f64(a, 0, 9), 2.5);
    EXPECT_EQ(game_arg_f64(a, 1, 9), 1.0);
    // Without the trimming, the leading spaces and the trailing tab would be left for the number
    // parser to deal with.
    EXPECT_EQ(game_arg_f64(a, 2, 9), -3.25);
    EXPECT_EQ(game_arg_f64(a, 3, 9), 9.0);
    EXPECT_EQ(game_arg_f64(a, 4, 9), 9.0);
    // Index 5 is one past the last argument, so this reads a missing value, unlike the unit value
    // at index 4.
    EXPECT_EQ(game_arg_f64(a, 5, 9), 9.0);
    EXPECT_EQ(game_arg_text(a, 0), "2.5");
    EXPECT_EQ(game_arg_text(a, 3), "x");
    EXPECT_EQ(game_arg_text(a, 9), "");
}

TEST(GameArgs, IndicesColoursAndBytes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        std::size_t index;
        std::uint32_t color;
        std::uint8_t byte;
    } cases[] = {
        {3.9, 3, 3, 3},
        {-2, 0, 0, 0},
        {nan, 0, 0, 0},
        {1e30, std::numeric_limits<std::size_t>::max(), 0xffffff, 255},
        {double(0x12345678), 0x12345678, 0x345678, 255},
    };
    // Each input goes through all three readers to show where they part: 0x12345678 is kept whole
    // as an index, loses its top byte as a colour and saturates at 255 as a byte.
    for (const Case& c : cases) {
        Args a{Value::number(c.in)};
        EXPECT_EQ(game_arg_index(a, 0, 0), c.index) << c.in;
        EXPECT_EQ(game_arg_byte(a, 0, 0), c.byte) << c.in;
        EXPECT_EQ(game_arg_color(a, 0, 0), c.color) << c.in;
    }
}

TEST(GameArgs, RotationFromAListOrAnAngle) {
    std::vector<Value> nine;
    // Element 4 would be 5; as a text it must become 0 without spoiling its neighbours.
    for (int i = 0; i < 9; ++i) nine.push_back(i == 4 ? Value::str("q") : Value::number(i + 1));
    Args a{Value::list(nine), Value::number(std::acos(-1.0) / 2), Value::list({Value::number(1)})};
    EXPECT_EQ(read_rotation_arg(a, 0), (Mat3{1, 2, 3, 4, 0, 6, 7, 8, 9}));
    const Mat3 m = read_rotation_arg(a, 1);
    // x turns into -z: M * (1, 0, 0) = (cos, 0, -sin).
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_FLOAT_EQ(m[6], -1);
    EXPECT_FLOAT_EQ(m[2], 1);
    // One element is too few for a matrix, so the angle defaults to 0. The -s entry is then
    // negative zero, which still compares equal to 0.
    EXPECT_EQ(read_rotation_arg(a, 2), (Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace zunt::game3d
