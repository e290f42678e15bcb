#include <gtest/gtest.h>

#include <cmath>

#include "builtins/family_test.hpp"
#include "runtime/builtins.hpp"

namespace zunt {
namespace {
using namespace family_test;

TEST(MathBuiltins, Cases) {
    const Case cases[] = {
        // Defaults with no arguments.
        {"[sin(), tan(), asin(), atan(), sqrt(), abs(), round(), int(), fract()]",
         ok("[0, 0, 0, 0, 0, 0, 0, 0, 0]")},
        {"[ln(), log2(), log10(), cos(), exp(), sign(), min(), max(), lerp(), clamp()]",
         ok("[0, 0, 0, 1, 1, 1, 0, 0, 0, 0]")},
        {"[acos() == pi() / 2, smoothstep(), atan2(), pow(), hypot(3, 4)]",
         ok("[true, 0.5, 0, 0, 5]")},
        // Signs, rounding and NaN.
        {"[sign(0 * -1), sign(0), sign(-3), sign(0 / 0), fract(-1.25), round(-2.5), int(-2.7)]",
         ok("[-1, 1, -1, NaN, -0.25, -3, -2]")},
        {"[max(0 / 0, 3), min(2, 0 / 0), max(1, 2, 9), sqrt(-1), ln(0)]",
         ok("[3, 2, 2, NaN, -inf]")},
        // Clamping: the upper bound defaults to 1, wins over a lower bound above it, and a NaN
        // bound is ignored.
        {"[clamp(5), clamp(-2, 0, 3), clamp(0 / 0, 0, 1), clamp(5, 3, 1), clamp(0, 3, 1)]",
         ok("[1, 0, NaN, 1, 1]")},
        {"[clamp(5, 0 / 0, 2), clamp(-5, 0, 0 / 0)]", ok("[2, 0]")},
        {"[tween(1, 3, 2), lerp(1, 3, 2), smoothstep(1, 1, 2), smoothstep(1, 1, 0), smoothstep(1, "
         "1, 1)]",
         ok("[3, 5, 1, 0, NaN]")},
        {"[pi(), tau()]", ok("[3.141592653589793, 6.283185307179586]")},
        // Texts that spell numbers are numbers; words are not.
        {"sqrt(\"9\")", ok("3")},
        {"lerp(0, \"two\")", err("cannot convert 'two' to number")},
        // Colour.
        {"[hsv_to_rgb(0, 1, 1), hsv_to_rgb(120, 1, 1), hsv_to_rgb(360, 1, 1), hsv_to_rgb(0, 0, "
         "0.5)]",
         ok("[[255, 0, 0], [0, 255, 0], [255, 0, 0], [128, 128, 128]]")},
        {"[hsv_to_rgb(-30), hsv_to_rgb(0 / 0), hsv_to_rgb(0, 1, 2)]",
         ok("[[255, -128, 0], [255, 0, NaN], [510, 0, 0]]")},
        // Motion helpers.
        {"[gait_phase(-0.25), gait_lift(0.75), gait_lift(0.5), gear_couple(1, 1, 0), "
         "gear_couple(1, 1, 2)]",
         ok("[0.75, 0, 0, 0, -0.5]")},
        {"[piston(), cam_lift(pi()), rack(2, 3), spring_to()]", ok("[3, 1, 6, [0, 0]]")},
        // A rod shorter than the crank holds the root's argument at 0 instead of giving NaN.
        {"abs(piston(pi() / 2, 2, 1)) < 0.000001", ok("true")},
        // Noise: 0 at integer points; the seed saturates instead of wrapping.
        {"[perlin(1, 2, 3), noise2(0.5, 0.5, -7) == noise2(0.5, 0.5, 0)]", ok("[0, true]")},
        {"noise2(0.5, 0.5, 1000000000000) == noise2(0.5, 0.5, 4294967295)", ok("true")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

// The motion helpers compute in 32-bit floats: every result is a float widened exactly.
TEST(MathBuiltins, MotionHelpersComputeInFloats) {
    Outcome o = eval("spring_to(0, 0, 1)");
    EXPECT_EQ(o, ok("[0.03333333507180214, 2]"));  // 120/3600 moved in one step
    Interp st;
    Args args{Value::number(0.3), Value::number(1.7), Value::number(0.9), Value::number(0.1)};
    EvalResult r = body_of(BuiltinId::wobble)(st, args);
    double x = r.value.as_number();
    EXPECT_EQ(static_cast<double>(static_cast<float>(x)), x);
    EXPECT_NEAR(x, 0.9 * std::sin(2 * M_PI * (0.3 * 1.7 + 0.1)), 1e-5);
}

TEST(MathBuiltins, RandFollowsTheFixedSeedSequence) {
    Interp a, b;
    EXPECT_EQ(eval_in(a, "[rand(), rand()]"), ok("[0.17534143547527492, 0.7894419045187533]"));
    EXPECT_EQ(eval_in(b, "rand(99)"), ok("0.17534143547527492"));
}

}  // namespace
}  // namespace zunt
