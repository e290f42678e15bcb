// The mixer's own sine, exponential and tangent against the C library's, over the ranges the
// mixer feeds them and past them.
#include "lanes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zunt::audio {
namespace {

using F = lanes::Width<4>::F;

// One lane speaks for the vector here, because splat puts the same value into all four.
float lane0(F v) {
    return v[0];
}

F splat(float x) {
    return lanes::splat<F>(x);
}

TEST(Lanes, SineOfTurns) {
    double worst = 0;
    // The step is no neat fraction of a turn, so the roughly 109,000 phases fall all over the wave
    // rather than on its round points.
    for (float t = -40.0f; t <= 40.0f; t += 0.000731f) {
        const double exact = std::sin(2 * std::numbers::pi * static_cast<double>(t));
        worst = std::max(worst, std::fabs(lane0(lanes::sin_turns(splat(t))) - exact));
    }
    EXPECT_LT(worst, 2.5e-7);
    // From 2^23 up sin_turns takes t itself as the whole turns, so the remainder is exactly 0.
    EXPECT_EQ(lane0(lanes::sin_turns(splat(1e9f))), 0.0f);  // whole turns
    EXPECT_TRUE(std::isnan(lane0(lanes::sin_turns(splat(std::numeric_limits<float>::infinity())))));
    EXPECT_TRUE(std::isnan(lane0(lanes::sin_turns(splat(std::nanf(""))))));
}

TEST(Lanes, ExponentialAndTangent) {
    double worst_exp = 0, worst_tanh = 0;
    // The error is relative, so the range stops short of subnormal results (e^-87 is about
    // 1.6e-38) and of overflow above 88.72.
    for (float x = -87.0f; x <= 88.0f; x += 0.00917f) {  // normal results
        const double e = std::exp(static_cast<double>(x));
        worst_exp = std::max(worst_exp, std::fabs(lane0(lanes::exp(splat(x))) - e) / e);
    }
    for (float x = -12.0f; x <= 12.0f; x += 0.000377f) {
        const double t = std::tanh(static_cast<double>(x));
        worst_tanh = std::max(worst_tanh, std::fabs(lane0(lanes::tanh(splat(x))) - t));
    }
    EXPECT_LT(worst_exp, 4e-7);
    EXPECT_LT(worst_tanh, 2e-7);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, exp, tanh;
    };
    // These lie past the clamps or on exact points. For tanh(-200), exp(400) is infinite, 2 / inf
    // is 0, and the sign turns 1 into -1.
    for (const Case& c : {Case{-200, 0, -1}, Case{100, inf, 1}, Case{-inf, 0, -1},
                          Case{inf, inf, 1}, Case{0, 1, 0}}) {
        EXPECT_EQ(lane0(lanes::exp(splat(c.x))), c.exp) << c.x;
        EXPECT_EQ(lane0(lanes::tanh(splat(c.x))), c.tanh) << c.x;
    }
    EXPECT_TRUE(std::isnan(lane0(lanes::exp(splat(std::nanf(""))))));
    EXPECT_TRUE(std::isnan(lane0(lanes::tanh(splat(std::nanf(""))))));
    // The small branch multiplies by x, which keeps the sign of a negative zero.
    EXPECT_TRUE(std::signbit(lane0(lanes::tanh(splat(-0.0f)))));
}

TEST(Lanes, RoundingAndPhases) {
    // 0.49999997 + 0.5 rounds to 1 in float, so adding a half and truncating would give 1 instead
    // of 0.
    const float cases[][3] = {
        // x, rounded half away from zero, phase wrap
        {2.5f, 3, 0.5f}, {-2.5f, -3, -0.5f}, {0.49999997f, 0, 0.49999997f},
        {-1.0f, -1, 0},  {1e10f, 1e10f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lane0(lanes::round_half_away(splat(c[0]))), c[1]) << c[0];
        EXPECT_EQ(lane0(lanes::wrap_phase(splat(c[0]))), c[2]) << c[0];
    }
}

}  // namespace
}  // namespace zunt::audio
