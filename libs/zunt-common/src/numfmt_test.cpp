/*
 * Checks the three text forms of doubles against fixed expectations, then parses texts back, both
 * those the decimal form made and hand-written ones. The cases gather where the code changes
 * branch: the limits of positional notation, negative zero, the infinities and NaN.
 */
#include "zunt/common/numfmt.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace zunt {
namespace {

// Both switch points are held from each side: 1e15 and 0.0001 stay positional, 1e16 and 1e-5 take
// the exponent form.
TEST(NumFmt, DebugForm) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        const char* want;
    } cases[] = {
        {3, "3.0"},
        {-3, "-3.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.25, "0.25"},
        {0.1, "0.1"},
        {1e16, "1e16"},
        {1.5e-5, "1.5e-5"},
        {1e-5, "1e-5"},
        {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},
        {-2.5e20, "-2.5e20"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "NaN"},
        {123456789.125, "123456789.125"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_debug_float(c.x), c.want) << c.want;
}

// 1e15 is the first whole number past the integer branch, and must still come out without a point
// or an exponent.
TEST(NumFmt, DisplayForm) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        const char* want;
    } cases[] = {
        {3, "3"},
        {-42, "-42"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1e15, "1000000000000000"},
        {9007199254740992.0, "9007199254740992"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_display_number(c.x), c.want) << c.want;
}

TEST(NumFmt, DecimalTextsReadBack) {
    const double inf = std::numeric_limits<double>::infinity();
    // The display form but for the zero's sign.
    EXPECT_EQ(format_decimal(-0.0), "-0");
    EXPECT_EQ(format_decimal(1e21), "1000000000000000000000");
    EXPECT_EQ(format_decimal(-inf), "-inf");
    EXPECT_EQ(format_decimal(std::nan("")), "NaN");
    // Equality here is exact, so the text must lose nothing, even for the smallest subnormal and
    // the largest finite double.
    for (double x : {0.1, -2.5, 1e-7, 123456789.125, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(parse_decimal(format_decimal(x)), x) << x;
    // "1e400" and "1e-400" lie outside double's range and must give infinity and zero rather than
    // no value. The refused texts include spaces on either side, an exponent without digits,
    // hexadecimal, and trailing letters.
    struct Case {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"1.5", 1.5},          {"-.5", -0.5},          {"+3.", 3},
        {"2E3", 2000},         {"1e-2", 0.01},         {"1e400", inf},
        {"-1e400", -inf},      {"1e-400", 0},          {"-Infinity", -inf},
        {"INF", inf},          {"", std::nullopt},     {".", std::nullopt},
        {" 1", std::nullopt},  {"1 ", std::nullopt},   {"1e", std::nullopt},
        {"1e+", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt},
        {"--1", std::nullopt}, {"12dB", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.want) << c.text;
    // NaN equals nothing, itself included, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(*parse_decimal("-nan")));
}

}  // namespace
}  // namespace zunt
