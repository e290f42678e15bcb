// Two-bone reach at and beyond its limits, and gear trains with zero teeth.
#include "zunt/physics/linkage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zunt::physics {
namespace {

TEST(Ik2, AnglesOfTheLimb) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float a, b, tx, ty;
        float shoulder, elbow;
        float tolerance;
    };
    const Row kRows[] = {
        {1, 1, 3, 0, 0.01f, -0.02f, 0.001f},          // beyond reach: almost straight
        {1, 1, 0, 0, 1.5707f, -3.1415f, 0.001f},      // at the shoulder: folded back
        {1, 1, 0, std::sqrt(2.0f), 2.3561945f, -1.5707964f, 1e-5f},  // straight up, bent square
        {1, 1, 1, 1, 0.7853982f + 0.7853982f, -1.5707964f, 1e-5f},  // a right angle at the elbow
        {0, 1, 0, 2, 1.5707964f, 0, 0},               // a zero bone: straight at the target
        {1, 0, -1, 0, 3.1415927f, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {kNan, 1, 1, 0, 0, 0, 0},
        {-1, 3, 0, 1, 1.5707964f, 0, 0},              // a negative length has no range either
    };
    for (const Row& r : kRows) {
        const LimbAngles got = ik2(r.a, r.b, r.tx, r.ty);
        EXPECT_NEAR(got.shoulder, r.shoulder, r.tolerance) << r.a << " " << r.b << " " << r.tx;
        EXPECT_NEAR(got.elbow, r.elbow, r.tolerance) << r.a << " " << r.b << " " << r.tx;
    }
}

TEST(GearTrain, SpeedsAlongTheTrain) {
    struct Row {
        float speed;
        std::vector<float> teeth, want;
    };
    const Row kRows[] = {
        {10, {20, 10, 40}, {10, -20, 5}},
        {10, {20, 0, 40}, {10, 0, 0}},  // a zero tooth stops that gear and, through it, the next
        {10, {0, 10}, {10, 0}},          // a zero driver drives nothing
        {10, {20, 1e-7f, 10}, {10, 0, 0}},
        {-3, {7}, {-3}},
        {10, {}, {}},
    };
    for (const Row& r : kRows) {
        const std::vector<float> got = gear_train(r.speed, r.teeth);
        ASSERT_EQ(got.size(), r.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], r.want[i]) << i;
    }
}

}  // namespace
}  // namespace zunt::physics
