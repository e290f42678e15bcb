/*
 * Runs `args_rgb` over a table of argument lists, start indexes and expected words, using a
 * default that no readable row produces, so a fallback cannot pass for a parsed colour.
 */
#include "builtins/graphics/color_args.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zunt {
namespace {

Value n(double x) {
    return Value::number(x);
}
Value s(const char* t) {
    return Value::str(t);
}

// Values are held to 32 bits before the low byte is taken: 1e300 becomes 4294967295 and gives 255,
// while 256 gives 0.
TEST(ArgsRgb, ChannelsWrapToTheirLowByteAndBadColoursGiveTheDefault) {
    constexpr std::uint32_t kDef = 0x123456;
    const struct {
        Args args;
        std::size_t index;
        std::uint32_t want;
    } cases[] = {
        {{n(255), n(128), n(0)}, 0, 0xff8000},
        {{n(-5), n(300), n(256)}, 0, 0x002c00},
        {{n(255.9), n(4294967295.0), n(1e300)}, 0, 0xffffff},
        {{n(NAN), n(1), n(2)}, 0, 0x000102},
        {{n(9), n(1), n(2), n(3)}, 1, 0x010203},
        {{n(1), n(2), n(3)}, 1, kDef},  // only two left from the index
        {{n(1), n(2)}, 0, kDef},
        {{s("red"), n(0), n(0)}, 0, kDef},
        {{s("12"), s("7"), n(3)}, 0, 0x0c0703},  // numeric texts count
        {{s(" 12"), n(7), n(3)}, 0, kDef},
        {{n(1), n(2), Value::list({})}, 0, kDef},
    };
    for (const auto& c : cases) EXPECT_EQ(args_rgb(c.args, c.index, kDef), c.want);
}

}  // namespace
}  // namespace zunt
