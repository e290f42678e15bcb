/*
 * Checks the name lookup and the curve formulas together: the table passes each name through
 * `easing_from_name` and feeds the result to `ease`. The second test calls `ease` directly for
 * exact end values and NaN.
 */
#include "zunt/canvas/easing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zunt::canvas {
namespace {

struct EaseCase {
    const char* name;
    float t;
    float want;
};

// The names vary in case and separator, and times 2.0 and -1.0 must act as 1 and 0. A quarter
// through quad in-out is 2 * 0.25 * 0.25 = 0.125, the value expected of each unmatched name.
TEST(Easing, CurveValues) {
    const EaseCase cases[] = {
        {"ease", 0.0f, 0.0f},
        {"foo", 0.25f, 0.125f},  // unknown names fall back to quad in-out
        {"quart_in", 0.25f, 0.125f},
        {"", 0.25f, 0.125f},
        {"quad in", 0.25f, 0.125f},  // a space is not a separator
        {"Bounce-Out", 0.5f, 0.765625f},
        {"bounce", 2.0f, 1.0f},
        {"back", 0.5f, 1.0876975f},
        {"elastic", 0.0f, 0.0f},
        {"elastic", 1.0f, 1.0f},
        {"elastic", 0.5f, 1.015625f},
        {"expo", 0.1f, 0.5f},
        {"expo", 1.0f, 1.0f},
        {"sine", 0.5f, 0.5f},
        {"quad_inout", 0.75f, 0.875f},
        {"quad_inout", 0.5f, 0.5f},
        {"cubic_inout", 0.5f, 0.5f},
        {"LINEAR", 0.25f, 0.25f},
        {"linear", 2.0f, 1.0f},
        {"linear", -1.0f, 0.0f},
        {"ease_in", 0.5f, 0.25f},
        {"ease_out", 0.5f, 0.75f},
        {"cubic_in", 0.5f, 0.125f},
        {"cubic_out", 0.5f, 0.875f},
        {"quartout", 0.5f, 0.9375f},
    };
    // Compares within a few units in the last place, since sine and power results may differ
    // slightly between maths libraries.
    for (const EaseCase& c : cases)
        EXPECT_FLOAT_EQ(ease(easing_from_name(c.name), c.t), c.want) << c.name << " " << c.t;
}

TEST(Easing, ExactEndsAndNaN) {
    // Strict equality here, so an animation finishes exactly on its target.
    EXPECT_EQ(ease(EaseCurve::ElasticOut, 1.0f), 1.0f);
    EXPECT_EQ(ease(EaseCurve::ExpoOut, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(ease(EaseCurve::Linear, NAN)));
    EXPECT_EQ(easing_from_name("SMOOTH"), EaseCurve::QuadInOut);
    EXPECT_EQ(easing_from_name("sine-inout"), EaseCurve::SineInOut);
}

}  // namespace
}  // namespace zunt::canvas
