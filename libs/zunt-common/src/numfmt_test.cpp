#include "zunt/common/numfmt.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zunt {
namespace {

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

}  // namespace
}  // namespace zunt
