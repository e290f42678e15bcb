/*
 * Checks the figure's joints, parents and capsules against worked numbers, then its distance field
 * against the one-point functions. The distance tests build on each other: single capsules and
 * their blend are compared with hand-computed values, and `humanoid_distance` then serves as the
 * reference for whole grids filled by `humanoid_sdf_fill`. Those grid comparisons are bitwise, so
 * a change to the arithmetic of one path must be mirrored in the other. Joint order is fixed here
 * too, since several tests address joints by index.
 */
#include "zunt/body/humanoid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

// Throws when the name is missing, which fails the calling test instead of handing back a dangling
// reference.
const SkeletonJoint& joint(const Humanoid& f, std::string_view name) {
    for (const SkeletonJoint& j : f.skeleton)
        if (j.name == name) return j;
    throw std::runtime_error("no joint");
}

// Expected values are the build's fractions times 1.7: the left hand at 0.51 * 1.7 = 0.867, the
// right toe at -0.062 * 1.7 = -0.1054, the blend at 0.03 * 1.7 = 0.051. The counts are 5 + 2 * 8
// joints and 6 + 2 * 6 capsules.
TEST(Humanoid, DefaultFigureJointsAndBlend) {
    const Humanoid f = humanoid_build(1.7f, 1, 1, 1);
    ASSERT_EQ(f.skeleton.size(), 21u);
    ASSERT_EQ(f.capsules.size(), 18u);
    const struct {
        const char* name;
        float x, y, z;
    } cases[] = {
        {"head", 0, 1.53f, 0},
        {"l_hand", 0.867f, 1.36f, 0},
        {"r_toe", -0.1054f, 0.034f, 0.187f},
        {"r_knee", -0.0986f, 0.4845f, 0.0068f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SkeletonJoint& j = joint(f, c.name);
        EXPECT_NEAR(j.x, c.x, 1e-6);
        EXPECT_NEAR(j.y, c.y, 1e-6);
        EXPECT_NEAR(j.z, c.z, 1e-6);
    }
    EXPECT_NEAR(f.blend, 0.051f, 1e-7);
    EXPECT_EQ(f.height, 1.7f);
}

TEST(Humanoid, ParentsInSkeletonOrder) {
    // -1 stands for no parent. After the five trunk joints come two blocks of eight, whose arms
    // hang on joint 2 and whose legs hang on joint 0.
    const int want[] = {-1, 0, 1, 2, 3, 2, 5, 6, 7, 0, 9, 10, 11, 2, 13, 14, 15, 0, 17, 18, 19};
    // Unusual proportions, to show that they leave the parents equal to those of the unit figure
    // behind `skeleton_joint_parent`.
    const Humanoid f = humanoid_build(1.7f, 1.3f, 0.9f, 1.2f);
    for (std::size_t i = 0; i < 21; ++i) {
        const auto p = f.skeleton[i].parent;
        EXPECT_EQ(p ? static_cast<int>(*p) : -1, want[i]) << i;
        const auto unit = skeleton_joint_parent(i);
        EXPECT_EQ(unit ? static_cast<int>(*unit) : -1, want[i]) << i;
    }
    EXPECT_FALSE(skeleton_joint_parent(21));
    EXPECT_FALSE(skeleton_joint_parent(UINT64_MAX));
}

TEST(Humanoid, CapsuleAndBlendedDistances) {
    const Capsule c{{0, 0, 0}, {0, 1, 0}, 0.1f, 0.1f, 1, 1, 1};
    // On the axis, beside it and beyond its end: 0, 1 and 0.5 from the segment, each less the
    // radius 0.1.
    EXPECT_NEAR(capsule_distance(c, {0, 0.5f, 0}), -0.1f, 1e-7);
    EXPECT_NEAR(capsule_distance(c, {1, 0.5f, 0}), 0.9f, 1e-7);
    EXPECT_NEAR(capsule_distance(c, {0, 1.5f, 0}), 0.4f, 1e-7);
    // A degenerate capsule measures to its first end.
    const Capsule dot{{1, 1, 1}, {1, 1, 1}, 0.5f, 0.2f, 1, 1, 1};
    // The ends coincide, so `ra` counts and `rb` does not: 2 - 0.5 = 1.5.
    EXPECT_NEAR(capsule_distance(dot, {1, 3, 1}), 1.5f, 1e-7);

    Humanoid two;
    two.blend = 0.2f;
    two.capsules = {c, c};
    const float d = capsule_distance(c, {1, 0.5f, 0});
    // Two equal distances give a weight of 0.5, and the blend lowers them by 0.2 * 0.5 * 0.5 =
    // 0.05, from 0.9 to 0.85.
    EXPECT_FLOAT_EQ(humanoid_distance(two, {1, 0.5f, 0}), d - 0.2f / 4);
    EXPECT_TRUE(std::isinf(humanoid_distance(Humanoid{}, {0, 0, 0})));
}

TEST(Humanoid, FitBoundsClampsAndShifts) {
    // The first box is too narrow (0.5 / 2 / 1.02 is about 0.245, raised to 0.6) and the second
    // too wide (3 / 1.8 / 1.02 is about 1.63, cut to 1.4). The third is lower than the least
    // height, so 0.1 replaces 0.05 and the span becomes 1 / 1.02.
    const struct {
        std::array<float, 3> lo, hi;
        float height, arm_span;
    } cases[] = {
        {{-0.25f, 0, 0}, {0.25f, 2, 0.3f}, 2, 0.6f},
        {{1, 0.5f, -1}, {4, 2.3f, 1}, 1.8f, 1.4f},
        {{0, 0, 0}, {0.1f, 0.05f, 0}, 0.1f, 0.980392158f},
    };
    for (const auto& c : cases) {
        const Humanoid fit = humanoid_fit_bounds(c.lo, c.hi);
        const Humanoid built = humanoid_build(c.height, 1, c.arm_span, 1);
        EXPECT_FLOAT_EQ(fit.height, c.height);
        const float sx = (c.lo[0] + c.hi[0]) / 2, sy = c.lo[1], sz = (c.lo[2] + c.hi[2]) / 2;
        for (std::size_t i = 0; i < built.capsules.size(); ++i) {
            EXPECT_FLOAT_EQ(fit.capsules[i].a[0], built.capsules[i].a[0] + sx);
            EXPECT_FLOAT_EQ(fit.capsules[i].b[1], built.capsules[i].b[1] + sy);
            EXPECT_FLOAT_EQ(fit.capsules[i].b[2], built.capsules[i].b[2] + sz);
        }
        // Joint 8 is the left hand, whose x depends on the arm span as well as on the shift.
        EXPECT_FLOAT_EQ(fit.skeleton[8].x, built.skeleton[8].x + sx);
    }
}

TEST(Humanoid, FieldIsTheSameForAnyWorkerCount) {
    const Humanoid f = humanoid_build(1.7f, 1, 1, 1);
    // A row of 23 samples runs both paths of the fill: five groups of four, then three single
    // samples.
    const GridSpec g{23, 41, 9, -0.6f, -0.05f, -0.3f, 0.045f};
    std::vector<std::vector<float>> fields;
    for (std::size_t workers : {1, 2, 8}) {
        canvas::set_worker_count(workers);
        auto field = humanoid_sdf_fill(f, g);
        ASSERT_TRUE(field);
        fields.push_back(std::move(*field));
    }
    canvas::set_worker_count(0);
    ASSERT_EQ(fields[0].size(), 23u * 41u * 9u);
    for (const auto& other : fields)
        EXPECT_EQ(std::memcmp(other.data(), fields[0].data(), fields[0].size() * sizeof(float)), 0);
    // Every sample is the one-point distance, bit for bit, in x-fastest order.
    std::size_t differing = 0;
    for (std::size_t iz = 0; iz < g.nz; ++iz)
        for (std::size_t iy = 0; iy < g.ny; ++iy)
            for (std::size_t ix = 0; ix < g.nx; ++ix) {
                // The indices turn into floats before the multiplication, as in the fill, so both
                // sides measure at identical coordinates.
                const float want =
                    humanoid_distance(f, {g.ox + g.h * ix, g.oy + g.h * iy, g.oz + g.h * iz});
                const float got = fields[0][(iz * g.ny + iy) * g.nx + ix];
                // Comparing bytes is stricter than `==`, which takes 0 and -0 for equal.
                differing += std::memcmp(&want, &got, sizeof want) != 0;
            }
    EXPECT_EQ(differing, 0u);
    // The sample count would overflow, so the fill must return its error before it allocates
    // anything.
    EXPECT_FALSE(humanoid_sdf_fill(f, {1ull << 32, 1ull << 32, 1ull << 32, 0, 0, 0, 1}));
}

// Scales on every axis, a capsule with both ends at one point and a lone capsule: the filled
// field is still the one-point distance bit for bit.
TEST(Humanoid, FieldOfUnusualCapsulesMatchesThePointDistance) {
    Humanoid f;
    f.blend = 0.02f;
    // The second capsule has no length and two different radii, so it takes the branch that leaves
    // `t` at 0 in both paths.
    f.capsules = {
        {{0.1f, 0.2f, 0.3f}, {0.5f, 0.9f, -0.2f}, 0.1f, 0.05f, 0.7f, 1.3f, 0.9f},
        {{-0.2f, 0.4f, 0.1f}, {-0.2f, 0.4f, 0.1f}, 0.08f, 0.12f, 1, 0.5f, 2},
        {{0.3f, -0.1f, 0}, {-0.4f, 0.6f, 0.2f}, 0.05f, 0.05f, 1.6f, 1, 1},
    };
    const GridSpec g{19, 13, 7, -0.5f, -0.2f, -0.3f, 0.07f};
    // One capsule leaves the first distance unblended; three run the blend over the scaled and the
    // zero-length capsule too.
    for (std::size_t n : {1u, 3u}) {
        Humanoid part = f;
        part.capsules.resize(n);
        const auto field = humanoid_sdf_fill(part, g);
        ASSERT_TRUE(field);
        std::size_t differing = 0;
        for (std::size_t iz = 0; iz < g.nz; ++iz)
            for (std::size_t iy = 0; iy < g.ny; ++iy)
                for (std::size_t ix = 0; ix < g.nx; ++ix) {
                    const float want = humanoid_distance(
                        part, {g.ox + g.h * ix, g.oy + g.h * iy, g.oz + g.h * iz});
                    const float got = (*field)[(iz * g.ny + iy) * g.nx + ix];
                    differing += std::memcmp(&want, &got, sizeof want) != 0;
                }
        EXPECT_EQ(differing, 0u) << n;
    }
}

}  // namespace
}  // namespace zunt::body
