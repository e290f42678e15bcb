// Soft balls against their construction and hand-worked pushes: the ball's points and springs, a
// ball left alone keeping its shape and place, floors and boxes point by point, kicks and spins
// moving previous positions, and a step repairing a poisoned point and capping fast motion.
#include "zunt/physics/soft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace zunt::physics {
namespace {

// A body of one free point at `at` that moved by `motion` in its last substep.
SoftBody one_point(const Vec3f& at, const Vec3f& motion) {
    SoftBody b;
    b.points.push_back({at, at - motion, {}, false});
    return b;
}

// The tolerance holds for each axis separately, not for the length of the difference.
void expect_near(const Vec3f& got, const Vec3f& want, float tolerance, const char* what) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], tolerance) << what << " axis " << a;
}

TEST(SoftBall, HasItsPointsOnTheSphereAndItsSprings) {
    const SoftBody b = soft_ball({1.0f, 2.0f, 3.0f}, 2.0f);
    ASSERT_EQ(b.points.size(), kSoftBallPoints);
    ASSERT_EQ(b.springs.size(), kSoftBallSprings);
    EXPECT_EQ(b.springs[0].first, 2u);
    EXPECT_EQ(b.springs[0].second, 3u);
    EXPECT_EQ(b.springs[1].first, 2u);  // then down to the same point of the next ring
    // Index 14 is 2 + 12, the first point of the second ring.
    EXPECT_EQ(b.springs[1].second, 14u);
    EXPECT_EQ(b.springs[156].first, 0u);  // after 84 ring and 72 ring-to-ring springs, the poles
    EXPECT_EQ(b.springs[157].first, 1u);
    // Index 74 is 2 + 12 * 6, the first point of the last ring, so the lower pole joins ring 7.
    EXPECT_EQ(b.springs[157].second, 74u);
    // The poles come from one addition or subtraction of small whole numbers, which floats hold
    // exactly. The ring points go through sine and cosine and need a tolerance.
    EXPECT_EQ(b.points[0].position, (Vec3f{1.0f, 4.0f, 3.0f}));
    EXPECT_EQ(b.points[1].position, (Vec3f{1.0f, 0.0f, 3.0f}));
    for (const SoftPoint& p : b.points) {
        EXPECT_NEAR(length(p.position - Vec3f{1.0f, 2.0f, 3.0f}), 2.0f, 1e-5f);
        EXPECT_EQ(p.previous, p.position);
        EXPECT_FALSE(p.pinned);
    }
    for (const SoftSpring& s : b.springs) {
        EXPECT_NEAR(s.rest_length, length(b.points[s.second].position - b.points[s.first].position),
                    1e-6f);
        EXPECT_FLOAT_EQ(s.stiffness, 0.9f);
    }
    EXPECT_NEAR(soft_deform(b), 0.0f, 1e-6f);  // round within float precision
    // With radius 0 all points coincide, so add_spring finds a zero distance each time and adds
    // nothing.
    EXPECT_EQ(soft_ball({}, 0.0f).springs.size(), 0u);
}

TEST(SoftBall, SpringRoundsGiveTheSamePositionsAsOneByOne) {
    SoftBody rounds = soft_ball({0.5f, -1.0f, 2.0f}, 1.3f);
    // A full-size schedule is what makes relax_springs take the scheduled path; without it both
    // bodies below would run in plain order.
    ASSERT_EQ(rounds.spring_rounds.size(), kSoftBallSprings);
    // Each point's springs keep their order in the schedule.
    std::vector<std::size_t> last(kSoftBallPoints, 0);
    // Zero is a valid spring index, so `last` alone can't tell an untouched point from one whose
    // last spring was number 0.
    std::vector<bool> seen(kSoftBallPoints, false);
    for (std::size_t k : rounds.spring_rounds) {
        for (std::size_t p : {rounds.springs[k].first, rounds.springs[k].second}) {
            if (seen[p]) {
                EXPECT_GT(k, last[p]) << "point " << p;
            }
            seen[p] = true;
            last[p] = k;
        }
    }
    SoftBody plain = rounds;
    // An empty schedule no longer matches the spring count, which forces the plain order for this
    // copy.
    plain.spring_rounds.clear();
    // The same point is pinned in both bodies, so the comparison also covers springs with one
    // fixed end.
    rounds.points[5].pinned = plain.points[5].pinned = true;
    for (SoftBody* b : {&rounds, &plain}) {
        soft_kick(*b, {1.0f, 0.3f, 0.0f}, 0.4f);
        soft_spin(*b, {0.0f, 1.0f, 0.2f}, 0.3f);
        for (int k = 0; k < 40; ++k) {
            soft_step(*b, 0.016f, 15.0f);
            soft_bounce(*b, 1.0f, 0.7f);
        }
    }
    // Equality is exact, with no tolerance: springs in one round share no point, so both orders do
    // the same float operations on each point.
    for (std::size_t i = 0; i < kSoftBallPoints; ++i)
        ASSERT_EQ(rounds.points[i].position, plain.points[i].position) << i;
    EXPECT_GT(soft_deform(plain), 0.001f);  // the steps did squash it
}

TEST(SoftBall, LeftAloneKeepsItsShapeAndPlace) {
    SoftBody b = soft_ball({1.0f, 2.0f, 3.0f}, 1.5f);
    // Without gravity or a push, the ball starts at rest with its springs at rest length and its
    // points on the sphere, so only rounding can move it.
    for (int k = 0; k < 30; ++k) soft_step(b, 0.016f, 0.0f);
    EXPECT_LT(soft_deform(b), 1e-4f);
    expect_near(soft_centroid(b), {1.0f, 2.0f, 3.0f}, 1e-4f, "centroid");
    EXPECT_LT(length(soft_angular_velocity(b)), 1e-5f);
}

TEST(SoftBall, FallsTowardsPlusYAndTheFloorStopsIt) {
    SoftBody b = soft_ball({}, 1.0f);
    // Twenty steps are 80 substeps. Gravity alone moves the centre by 0.00024 * (80 * 81 / 2),
    // about 0.78, so the ball is well past the floor at 0.
    for (int k = 0; k < 20; ++k) soft_step(b, 0.016f, 15.0f);
    EXPECT_GT(soft_centroid(b)[1], 0.0f);
    soft_bounce(b, 0.0f, 0.5f);
    // No step follows the bounce, and points below the floor were set to exactly 0, so no
    // tolerance is needed.
    for (const SoftPoint& p : b.points) EXPECT_LE(p.position[1], 0.0f);
}

TEST(SoftBounce, SlowPointsRestAndFastOnesBounce) {
    struct Case {
        float y;
        float dy;
        float bounce;
        float want_previous_y;
    };
    // All cases start at the same height past the floor, so only the motion and the bounce decide
    // the result. A negative bounce is clamped to 0 and leaves the point resting.
    const Case cases[] = {
        {0.5f, 0.1f, 0.5f, 0.0f},   // not above 0.12: rests on the floor
        {0.5f, 2.0f, 0.5f, 0.75f},  // the motion is capped at 1.5 before the bounce
        {0.5f, 0.5f, 0.5f, 0.25f}, {0.5f, 0.5f, 3.0f, 0.495f},  // the bounce is clamped to 0.99
        {0.5f, 0.5f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The horizontal motion runs from x 0 to 1, so a previous x of 0.04 afterwards means that
        // 0.96 of it is left.
        SoftBody b = one_point({1.0f, c.y, 0.0f}, {1.0f, c.dy, 0.0f});
        soft_bounce(b, 0.0f, c.bounce);
        EXPECT_EQ(b.points[0].position[1], 0.0f) << c.dy;
        EXPECT_FLOAT_EQ(b.points[0].previous[1], c.want_previous_y) << c.dy << " " << c.bounce;
        EXPECT_FLOAT_EQ(b.points[0].previous[0], 0.04f) << "the horizontal motion loses 4 %";
    }
    // A point exactly on the floor is not above it in y, so it keeps even its downward motion and
    // its full horizontal motion.
    SoftBody at_floor = one_point({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f});
    soft_bounce(at_floor, 0.0f, 0.5f);
    EXPECT_EQ(at_floor.points[0].previous, (Vec3f{-1.0f, -1.0f, 0.0f}));
}

TEST(SoftContain, BouncesOffEachWallAndLoAboveHiEndsAtHi) {
    SoftBody b = one_point({-6.0f, 7.0f, 0.0f}, {-0.5f, 1.0f, 0.0f});
    soft_contain(b, {-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f}, 0.6f);
    EXPECT_EQ(b.points[0].position, (Vec3f{-5.0f, 5.0f, 0.0f}));
    EXPECT_FLOAT_EQ(b.points[0].previous[0], -4.7f);
    EXPECT_FLOAT_EQ(b.points[0].previous[1], 4.4f);
    SoftBody ball = soft_ball({}, 1.0f);
    // The limits on y are crossed, 3 below and 1 above. Every point has y of at most 1, so it is
    // first raised to 3 and then set to 1.
    soft_contain(ball, {-5.0f, 3.0f, -5.0f}, {5.0f, 1.0f, 5.0f}, 0.6f);
    for (const SoftPoint& p : ball.points) EXPECT_EQ(p.position[1], 1.0f);
}

TEST(SoftKick, MovesFreePointsOnlyAndIgnoresAZeroDirection) {
    SoftBody b = soft_ball({}, 1.0f);
    b.points[5].pinned = true;
    const SoftBody before = b;
    soft_kick(b, {0.0f, 0.0f, 0.0f}, 3.0f);
    for (std::size_t i = 0; i < b.points.size(); ++i)
        EXPECT_EQ(b.points[i].previous, before.points[i].previous);
    soft_kick(b, {0.0f, 0.0f, 2.0f}, 0.5f);
    for (std::size_t i = 0; i < b.points.size(); ++i) {
        // The direction has length 2 but is normalised, so the shift equals the strength of 0.5.
        // It is positive because the kick moves previous positions backwards.
        const float dz = before.points[i].previous[2] - b.points[i].previous[2];
        EXPECT_FLOAT_EQ(dz, i == 5 ? 0.0f : 0.5f) << i;
    }
    SoftBody empty;
    soft_kick(empty, {1.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_TRUE(empty.points.empty());
}

TEST(SoftSpin, NeverSteppedBallGainsHalfTheTargetTurn) {
    SoftBody b = soft_ball({}, 1.0f);
    // Only soft_step fills in velocities, so a new ball has none and the result is exactly zero.
    EXPECT_EQ(soft_angular_velocity(b), (Vec3f{}));
    const SoftBody before = b;
    soft_spin(b, {0.0f, 0.0f, 0.0f}, 0.1f);
    for (std::size_t i = 0; i < b.points.size(); ++i)
        EXPECT_EQ(b.points[i].previous, before.points[i].previous);
    // An axis of length 3 shows that only its direction counts. Speed 0.1 against a measured 0
    // gives a change of 0.05.
    soft_spin(b, {0.0f, 3.0f, 0.0f}, 0.1f);
    // dw = (0, 0.05, 0); point 2 sits at (sin pi/8, cos pi/8, 0): its motion gains (0, 0, -0.05 s).
    const float s = std::sin(std::numbers::pi_v<float> / 8.0f);
    const Vec3f motion = b.points[2].position - b.points[2].previous;
    expect_near(motion, {0.0f, 0.0f, -0.05f * s}, 1e-6f, "point 2");
    // Steps are needed before reading the spin back, since soft_spin changes previous positions
    // and leaves the stored velocities alone.
    for (int k = 0; k < 3; ++k) soft_step(b, 0.016f, 0.0f);
    const Vec3f w = soft_angular_velocity(b);
    EXPECT_GT(w[1], 0.02f);  // a turning sphere reads about two thirds of its spin
    EXPECT_LT(w[1], 0.06f);
    EXPECT_NEAR(w[0], 0.0f, 1e-4f);
    EXPECT_NEAR(w[2], 0.0f, 1e-4f);
}

TEST(SoftStep, RepairsPoisonedPointsCapsMotionAndHoldsPinnedOnes) {
    SoftBody b = soft_ball({}, 1.0f);
    // The springs carry this NaN on to neighbouring points during the substeps, so the checks
    // below go over the whole ball.
    b.points[7].position = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    b.points[9].previous = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    b.points[0].pinned = true;
    // A kick of 10 per substep is far above the cap of 1.5, so the length check below really tests
    // the cap.
    soft_kick(b, {1.0f, 0.0f, 0.0f}, 10.0f);
    soft_step(b, 0.016f, 15.0f);
    for (const SoftPoint& p : b.points) {
        EXPECT_TRUE(is_finite(p.position));
        EXPECT_TRUE(is_finite(p.previous));
        EXPECT_LE(length(p.position - p.previous), 1.5f + 1e-5f);
        EXPECT_TRUE(is_finite(p.velocity));
    }
    // The pinned pole is skipped by the kick, the substeps, the springs and the shape pull, and
    // its finite position needs no repair, so it matches exactly.
    EXPECT_EQ(b.points[0].position, (Vec3f{0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(is_finite(soft_centroid(b)));
}

TEST(SoftDeform, IsTheRelativeSpreadOfTheDistances) {
    SoftBody b;
    EXPECT_EQ(soft_deform(b), 0.0f);
    // Distances 1 and 3 from the centroid: mean 2, spread 1.
    b.points.push_back({{-1.0f, 0.0f, 0.0f}, {}, {}, false});
    b.points.push_back({{1.0f, 0.0f, 0.0f}, {}, {}, false});
    b.points.push_back({{0.0f, 3.0f, 0.0f}, {}, {}, false});
    b.points.push_back({{0.0f, -3.0f, 0.0f}, {}, {}, false});
    EXPECT_FLOAT_EQ(soft_deform(b), 0.5f);
}

}  // namespace
}  // namespace zunt::physics
