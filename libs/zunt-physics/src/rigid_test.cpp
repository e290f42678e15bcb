// The rigid world against hand-worked steps: creation values, which axis a contact picks, when a
// pair is left alone, the floor bounce, and bodies whose mass or position would poison the world.
#include "zunt/physics/rigid.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace zunt::physics {
namespace {

// A world without gravity, so that step(0) resolves contacts with the positions as placed.
RigidWorld still_world() {
    RigidWorld w;
    // step(0) still runs the integration, but velocity and position changes there are scaled by
    // dt, so only the contacts can alter them.
    w.set_gravity({0.0f, 0.0f, 0.0f});
    return w;
}

bool finite(const Vec3f& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

TEST(RigidWorld, AddGivesAUnitCubeWithTheCreationValues) {
    RigidWorld w;
    EXPECT_EQ(w.add(0.0f, 0.0f, 0.0f, 1.0f), 0u);
    EXPECT_EQ(w.add(1.0f, 2.0f, 3.0f, 4.0f), 1u);
    // Taken after both adds, so that growth of the body list cannot leave the reference dangling.
    const RigidBody& b = *w.body(0);
    EXPECT_EQ(b.orientation, (Quatf{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(b.half_extents, (Vec3f{0.5f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(b.restitution, 0.6f);
    EXPECT_FLOAT_EQ(b.gravity_scale, 1.0f);
    // The inertia is mass * 0.4 * 0.5 * 0.5, so mass 1 gives 0.1 and an inverse of 10, while mass
    // 4 gives 0.4 and 2.5.
    EXPECT_FLOAT_EQ(b.inverse_inertia, 10.0f);
    EXPECT_FALSE(b.fixed);
    EXPECT_EQ(w.position(1), (Vec3f{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(w.body(1)->inverse_inertia, 2.5f);
    EXPECT_EQ(w.gravity(), (Vec3f{0.0f, -9.81f, 0.0f}));
}

TEST(RigidWorld, InverseInertiaKeepsTheMassAtLeastAMillionth) {
    struct Case {
        float mass;
        float want;
    };
    // Zero and negative masses are raised to 0.000001, whose inertia of 1e-7 is still above the
    // 1e-9 cut-off, giving 1e7. NaN passes through std::max because it is the first argument, then
    // fails the cut-off comparison and ends as 0.
    const Case cases[] = {
        {1.0f, 10.0f},
        {0.0f, 1.0f / (0.000001f * 0.1f)},
        {-5.0f, 1.0f / (0.000001f * 0.1f)},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(rigid_inverse_inertia(c.mass), c.want) << c.mass;
    }
}

TEST(RigidWorld, OutOfRangeIndexReadsDefaultsAndChangesNothing) {
    RigidWorld w;
    w.add(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(w.position(99), (Vec3f{0.0f, 0.0f, 0.0f}));
    // A missing body reads as the identity rotation, not as four zeros, so the result is still a
    // valid orientation.
    EXPECT_EQ(w.orientation(99), (Quatf{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(w.body(99), nullptr);
    // Each of these calls looks the body up first and returns when there is none; body 0 is there
    // to show that no other body is hit instead.
    w.impulse(99, {1.0f, 1.0f, 1.0f});
    w.spin(99, {1.0f, 1.0f, 1.0f});
    w.add_torque(99, {1.0f, 1.0f, 1.0f});
    w.floor(99, {});
    EXPECT_EQ(w.body(0)->velocity, (Vec3f{}));
    EXPECT_EQ(w.body(0)->angular_velocity, (Vec3f{}));
}

TEST(RigidWorld, ImpulseDividesByMassAndSkipsMassZeroAndFixed) {
    RigidWorld w;
    w.add(0.0f, 0.0f, 0.0f, 2.0f);
    // Mass 0 blocks the impulse, which would divide by it, but not the spin, which is added
    // directly and refused only for fixed bodies.
    w.add(5.0f, 0.0f, 0.0f, 0.0f);
    w.add(9.0f, 0.0f, 0.0f, 1.0f);
    // Has an ordinary mass, so only the fixed flag can be what stops both calls.
    w.body(2)->fixed = true;
    for (std::size_t i = 0; i < 3; ++i) {
        w.impulse(i, {2.0f, 4.0f, -6.0f});
        w.spin(i, {1.0f, 0.0f, 0.0f});
    }
    EXPECT_EQ(w.body(0)->velocity, (Vec3f{1.0f, 2.0f, -3.0f}));
    EXPECT_EQ(w.body(1)->velocity, (Vec3f{}));
    EXPECT_EQ(w.body(1)->angular_velocity, (Vec3f{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(w.body(2)->velocity, (Vec3f{}));
    EXPECT_EQ(w.body(2)->angular_velocity, (Vec3f{}));
}

TEST(RigidWorld, StepIsSemiImplicitEulerUnderGravity) {
    RigidWorld w;
    w.add(0.0f, 10.0f, 0.0f, 1.0f);
    w.step(0.5f);
    // The velocity is updated first: -9.81 * 0.5 = -4.905. The position then moves by -4.905 * 0.5
    // = -2.4525; with the old velocity it would not have moved at all.
    EXPECT_FLOAT_EQ(w.body(0)->velocity[1], -4.905f);
    EXPECT_FLOAT_EQ(w.position(0)[1], 10.0f - 2.4525f);  // moved by the new velocity
    w.set_gravity({0.0f, 9.81f, 0.0f});
    // The reversed gravity adds 4.905 and cancels the speed exactly.
    w.step(0.5f);
    EXPECT_FLOAT_EQ(w.body(0)->velocity[1], 0.0f);
    w.set_gravity(RigidWorld::kStartGravity);
    EXPECT_EQ(w.gravity(), (Vec3f{0.0f, -9.81f, 0.0f}));
}

TEST(RigidWorld, TorqueSpinsThroughTheInverseInertiaAndIsCleared) {
    RigidWorld w = still_world();
    w.add(0.0f, 0.0f, 0.0f, 1.0f);
    w.add_torque(0, {0.0f, 0.0f, 1.0f});
    w.step(0.1f);
    EXPECT_FLOAT_EQ(w.body(0)->angular_velocity[2], 1.0f);  // 1 * 10 * 0.1
    EXPECT_EQ(w.body(0)->torque, (Vec3f{}));
    // The second step adds nothing, because the first one used up the torque. Without the clearing
    // the spin would reach 2.
    w.step(0.1f);
    EXPECT_FLOAT_EQ(w.body(0)->angular_velocity[2], 1.0f);
}

TEST(RigidWorld, OrientationTurnsAboutTheSpinAxisAndStaysUnit) {
    RigidWorld w = still_world();
    w.add(0.0f, 0.0f, 0.0f, 1.0f);
    w.spin(0, {0.0f, 0.0f, 2.0f});
    w.step(0.01f);
    const Quatf q = w.orientation(0);
    // One step of q + 0.5 dt (w x q) from identity: z = 0.01, w = 1, then normalised.
    const float len = std::sqrt(1.0f + 0.0001f);
    // The unnormalised step always lengthens the quaternion a little, here to sqrt(1.0001), so the
    // division by the length is part of the expected value.
    EXPECT_FLOAT_EQ(q[2], 0.01f / len);
    EXPECT_FLOAT_EQ(q[3], 1.0f / len);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
}

TEST(RigidWorld, NoSpinKeepsTheOrientationBitForBit) {
    // An unnormalised orientation shows that nothing, not even the normalising, touches it.
    const float spins[] = {0.0f, 1e-7f};  // the second is below the threshold when squared
    for (const float s : spins) {
        RigidWorld w;
        w.add(0.0f, 0.0f, 0.0f, 1.0f);
        // Its length is sqrt(0.3), about 0.55, so normalising would change all four components
        // visibly.
        const Quatf q{0.1f, 0.2f, 0.3f, 0.4f};
        w.body(0)->orientation = q;
        w.spin(0, {s, 0.0f, 0.0f});
        // Gravity stays on, so the body falls during these steps while its orientation must not
        // change.
        for (int k = 0; k < 50; ++k) {
            w.step(0.016f);
        }
        for (int c = 0; c < 4; ++c) {
            // Comparing the bits also tells 0 from -0, which float equality would not.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(w.orientation(0)[c]),
                      std::bit_cast<std::uint32_t>(q[c]))
                << s;
        }
    }
}

// Contacts with the positions as placed (no gravity, step 0): which axis and sign the normal
// takes, told by the one velocity component that changes.
TEST(RigidWorld, ContactPicksTheShallowestOverlapWithEarlierAxesWinningTies) {
    struct Case {
        const char* name;
        Vec3f pos_j;
        Vec3f vel_i;
        int axis;
        float sign;  // of the normal from j to i
    };
    // With j at x = 0.9 the overlaps are x1 = 1.4 + 0.5 = 1.9, x2 = 0.5 - 0.4 = 0.1, and 1 each on
    // y and z, so x2 wins with sign -1. At (0.5, 0.5, 0) both x2 and y2 are 0.5, and the strict <
    // keeps the earlier x2. In the same place all six are 1, so x1 stays.
    const Case cases[] = {
        {"j to the right: ox2 wins, normal -x", {0.9f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0, -1.0f},
        {"j to the left: ox1, normal +x", {-0.9f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0, 1.0f},
        {"j above: oy2, normal -y", {0.0f, 0.9f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1, -1.0f},
        {"j behind: oz1, normal +z", {0.0f, 0.0f, -0.9f}, {0.0f, 0.0f, -1.0f}, 2, 1.0f},
        {"equal x and y overlaps: x", {0.5f, 0.5f, 0.0f}, {1.0f, 1.0f, 0.0f}, 0, -1.0f},
        {"same place, ox1 = ox2: +x", {0.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, -1.0f}, 0, 1.0f},
    };
    for (const Case& c : cases) {
        RigidWorld w = still_world();
        w.add(0.0f, 0.0f, 0.0f, 1.0f);
        w.add(c.pos_j[0], c.pos_j[1], c.pos_j[2], 1.0f);
        // Each case moves i against the normal at speed 1, so the expected impulse is the same
        // throughout.
        w.body(0)->velocity = c.vel_i;
        w.step(0.0f);
        const RigidBody& i = *w.body(0);
        const RigidBody& j = *w.body(1);
        for (int a = 0; a < 3; ++a) {
            if (a == c.axis) {
                // vn = -1 (approaching), e = 0.6, S = 2: J = 0.8 along n.
                EXPECT_FLOAT_EQ(i.velocity[a], c.vel_i[a] + c.sign * 0.8f) << c.name;
                EXPECT_FLOAT_EQ(j.velocity[a], -c.sign * 0.8f) << c.name;
                // Tests only that the gap along the normal has grown. For a depth of 0.1 each body
                // moves 0.1 * 0.8 / 2 = 0.04.
                EXPECT_GT((i.position[a] - j.position[a]) * c.sign, (0.0f - c.pos_j[a]) * c.sign)
                    << c.name;
            } else {
                // Exact comparisons, since the other two axes must not be written at all, not even
                // with a rounding error.
                EXPECT_EQ(i.velocity[a], c.vel_i[a]) << c.name;
                EXPECT_EQ(j.velocity[a], 0.0f) << c.name;
                EXPECT_EQ(i.position[a], 0.0f) << c.name;
                EXPECT_EQ(j.position[a], c.pos_j[a]) << c.name;
            }
        }
    }
}

TEST(RigidWorld, TouchingBoxesGetTheImpulseButNoPush) {
    RigidWorld w = still_world();
    w.add(0.0f, 0.0f, 0.0f, 1.0f);
    w.add(1.0f, 0.0f, 0.0f, 1.0f);  // faces meet at x = 0.5
    w.body(0)->velocity = {1.0f, 0.0f, 0.0f};
    // The overlap test uses >=, so meeting faces count as a contact of depth 0. The push is then
    // 0, but the approach at speed 1 still exchanges 0.8.
    w.step(0.0f);
    EXPECT_FLOAT_EQ(w.body(0)->velocity[0], 0.2f);
    EXPECT_FLOAT_EQ(w.body(1)->velocity[0], 0.8f);
    EXPECT_EQ(w.position(0), (Vec3f{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(w.position(1), (Vec3f{1.0f, 0.0f, 0.0f}));
}

TEST(RigidWorld, SeparatingOverlapIsLeftAlone) {
    RigidWorld w = still_world();
    w.add(0.0f, 0.0f, 0.0f, 1.0f);
    w.add(0.5f, 0.0f, 0.0f, 1.0f);
    w.body(0)->velocity = {-1.0f, 0.0f, 0.0f};
    w.body(1)->velocity = {1.0f, 0.0f, 0.0f};
    // The normal is -x, so vn = (-1 - 1) * -1 = 2. A positive vn returns before the push as well,
    // so a pair already moving apart keeps its overlap of 0.5 for this step.
    w.step(0.0f);
    EXPECT_EQ(w.body(0)->velocity, (Vec3f{-1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(w.body(1)->velocity, (Vec3f{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(w.position(0), (Vec3f{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(w.position(1), (Vec3f{0.5f, 0.0f, 0.0f}));
}

TEST(RigidWorld, OverlapIsPushedApartByItsShareOfTheDepth) {
    RigidWorld w = still_world();
    w.add(0.0f, 0.0f, 0.0f, 1.0f);
    w.add(0.0f, 0.0f, 0.0f, 1.0f);  // depth 1 on every axis: +x wins
    // Both bodies are at rest, so vn is 0. That is not separating, so the push still happens, with
    // an impulse of 0.
    w.step(0.0f);
    // c = 1 * 0.8 / 2 moves each body by 0.4, i along +x and j along -x.
    EXPECT_FLOAT_EQ(w.position(0)[0], 0.4f);
    EXPECT_FLOAT_EQ(w.position(1)[0], -0.4f);
}

TEST(RigidWorld, FixedBodyNeitherMovesNorFalls) {
    RigidWorld w;
    w.add(0.0f, 0.0f, 0.0f, 1.0f);
    w.add(0.0f, 0.9f, 0.0f, 1.0f);
    w.body(0)->fixed = true;
    w.body(1)->velocity = {0.0f, -1.0f, 0.0f};
    // The free body lies above, so the normal points down to the fixed one and vn = (0 + 1) * -1 =
    // -1. The fixed body has inverse mass 0 and is skipped when the changes are applied.
    w.step(0.0f);
    EXPECT_EQ(w.position(0), (Vec3f{}));
    EXPECT_EQ(w.body(0)->velocity, (Vec3f{}));
    // S = 1: J = 1.6, the whole correction 0.1 * 0.8 goes to the free body.
    EXPECT_FLOAT_EQ(w.body(1)->velocity[1], 0.6f);
    EXPECT_FLOAT_EQ(w.position(1)[1], 0.98f);
}

TEST(RigidWorld, MassZeroBodyBesideAnotherStaysFiniteAndStillFalls) {
    RigidWorld w;
    // Masses of 0 and below get inverse mass 0, so contacts never divide by them. Only the fixed
    // flag stops the integration, so these bodies still fall.
    w.add(0.0f, 0.0f, 0.0f, 0.0f);
    w.add(0.5f, 0.0f, 0.0f, 1.0f);
    w.add(3.0f, 0.0f, 0.0f, -2.0f);
    w.add(3.4f, 0.0f, 0.0f, 1.0f);
    // The two bodies of a pair fall at the same rate and have no sideways speed, so only the push
    // parts them: the first step moves body 1 from 0.5 by 0.5 * 0.8 to 0.9.
    for (int k = 0; k < 20; ++k) {
        w.step(0.016f);
    }
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_TRUE(finite(w.position(i))) << i;
        EXPECT_TRUE(finite(w.body(i)->velocity)) << i;
    }
    EXPECT_LT(w.position(0)[1], 0.0f);
    EXPECT_EQ(w.position(0)[0], 0.0f);  // weighs as a wall: the other body moved away
    EXPECT_GT(w.position(1)[0], 0.5f);
}

TEST(RigidWorld, PairWithANonFinitePositionIsSkipped) {
    const float bad[] = {std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    // The overlap test already turns both away: 0.5 >= infinity is false, and so is a comparison
    // with NaN.
    for (const float v : bad) {
        RigidWorld w = still_world();
        w.add(0.0f, 0.0f, 0.0f, 1.0f);
        w.add(v, 0.0f, 0.0f, 1.0f);
        // Body 0 heads towards the bad one, so an impulse wrongly applied would change its
        // velocity.
        w.body(0)->velocity = {1.0f, 0.0f, 0.0f};
        w.step(0.0f);
        EXPECT_EQ(w.position(0), (Vec3f{}));
        EXPECT_EQ(w.body(0)->velocity, (Vec3f{1.0f, 0.0f, 0.0f}));
    }
}

TEST(RigidWorld, FloorBouncesAMovingDownBodyAndTurnsSlideIntoSpin) {
    RigidWorld w;
    w.add(0.0f, 0.3f, 0.0f, 1.0f);
    w.body(0)->velocity = {2.0f, -4.0f, -1.0f};
    // The box's underside is at 0.3 - 0.5 = -0.2, below the floor at 0, and it moves down, so both
    // conditions hold. It is set on the floor at 0.5 and leaves at 4 * 0.5 = 2.
    w.floor(0, {0.0f, 0.5f, 0.5f});
    const RigidBody& b = *w.body(0);
    EXPECT_FLOAT_EQ(b.position[1], 0.5f);
    EXPECT_FLOAT_EQ(b.velocity[1], 2.0f);
    EXPECT_FLOAT_EQ(b.angular_velocity[2], -2.0f);  // -vx / 0.5 * 0.5
    EXPECT_FLOAT_EQ(b.angular_velocity[0], -1.0f);  // vz / 0.5 * 0.5
    // The slide is damped by 1 - 0.3 * 0.5 = 0.85, after the spin has been taken from the undamped
    // speeds.
    EXPECT_FLOAT_EQ(b.velocity[0], 2.0f * 0.85f);
    EXPECT_FLOAT_EQ(b.velocity[2], -0.85f);
}

TEST(RigidWorld, FloorLeavesABodyThatIsAboveOrMovingUp) {
    struct Case {
        float y;
        float vy;
    };
    // Both tests are strict. The second case is below the floor but has no downward speed, and in
    // the last the underside is exactly at 0; neither counts as a hit.
    const Case cases[] = {{-0.5f, 1.0f}, {-0.5f, 0.0f}, {0.6f, -1.0f}, {0.5f, -1.0f}};
    for (const Case& c : cases) {
        RigidWorld w;
        w.add(0.0f, c.y, 0.0f, 1.0f);
        w.body(0)->velocity = {1.0f, c.vy, 0.0f};
        w.floor(0, {});
        EXPECT_EQ(w.position(0)[1], c.y) << c.y << " " << c.vy;
        EXPECT_EQ(w.body(0)->velocity, (Vec3f{1.0f, c.vy, 0.0f}));
    }
}

TEST(RigidWorld, DroppedBoxComesToRestOnTheFloor) {
    RigidWorld w;
    w.add(0.0f, 5.0f, 0.0f, 1.0f);
    for (int k = 0; k < 600; ++k) {
        // The floor comes after the step, so each round ends with any sinking corrected. At rest
        // one step adds a speed of 9.81 * 0.016 = 0.157 and sinks the box by about 0.0025, which
        // the floor call lifts back to 0.5.
        w.step(0.016f);
        w.floor(0, {});
    }
    EXPECT_NEAR(w.position(0)[1], 0.5f, 0.01f);
}

}  // namespace
}  // namespace zunt::physics
