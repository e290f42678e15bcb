// Collision sets: building, box queries, rays and sphere pushes.
#include "runtime/game3d/collision_set.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "runtime/game3d/testing/triangle_model.hpp"

namespace zunt::game3d {
namespace {

using Tri = std::array<Vec3, 3>;
using testing::model_of;

CollisionSet set_of(const std::vector<Tri>& tris, float cell = 8.0f) {
    Placement p;
    p.cell = cell;
    auto s = build_collision_set(model_of(tris), p);
    EXPECT_TRUE(s.has_value());
    return s.value_or(CollisionSet{});
}

// Large triangles covering the origin's neighbourhood of the planes y = h, x = h and z = h, with
// normals +y, +x and +z; `flip` reverses the winding.
Tri floor_at(float h, bool flip = false) {
    Tri t = {Vec3{-50, h, -50}, Vec3{-50, h, 100}, Vec3{100, h, -50}};
    if (flip) std::swap(t[1], t[2]);
    return t;
}
Tri wall_x(float h, bool flip = false) {
    Tri t = {Vec3{h, -50, -50}, Vec3{h, 100, -50}, Vec3{h, -50, 100}};
    if (flip) std::swap(t[1], t[2]);
    return t;
}
Tri wall_z(float h) {
    return {Vec3{-50, -50, h}, Vec3{100, -50, h}, Vec3{-50, 100, h}};
}

TEST(CollisionSets, BuildPlacesTrianglesAndDropsDegenerateOnes) {
    const MeshModel m = model_of({{Vec3{0, 0, 0}, Vec3{1, 1, 1}, Vec3{2, 2, 2}},
                                  {Vec3{0, 0, 0}, Vec3{0, 0, 0}, Vec3{0, 0, 0}}});
    auto none = build_collision_set(m, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->triangles.empty());
    EXPECT_FALSE(collision_ray(*none, {0, 5, 0}, {0, -1, 0}, 1000));

    Placement p;
    p.offset = {10, 0, 0};
    p.scale = 2;
    p.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // a quarter turn about y
    p.cell = 0.1f;
    auto s = build_collision_set(model_of({{Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}}}), p);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->triangles.size(), 1u);
    EXPECT_EQ(s->cell, 0.5f);
    EXPECT_EQ(s->triangles[0][1], (Vec3{12, 0, 0}));  // (0, 0, 1) turned, doubled, moved
    EXPECT_EQ(s->normals[0], (Vec3{0, 1, 0}));
}

TEST(CollisionSets, AGridNeedingTooManyEntriesIsRefused) {
    Placement p;
    p.cell = 0.5f;
    const auto s = build_collision_set(
        model_of({{Vec3{-1e5f, 0, -1e5f}, Vec3{-1e5f, 0, 1e5f}, Vec3{1e5f, 0, -1e5f}}}), p);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "grid too large (160000800001 cell entries); use a larger cell size");
}

TEST(CollisionSets, QueriesReportEachTriangleOnceInIncreasingCells) {
    // Triangle 0 spans cells 0..2 on x; 1 sits in cell 20; 2 in cell -1.
    CollisionSet s = set_of({{Vec3{1, 1, 1}, Vec3{20, 1, 1}, Vec3{1, 2, 1}},
                             {Vec3{161, 1, 1}, Vec3{162, 1, 1}, Vec3{161, 2, 1}},
                             {Vec3{-3, 1, 1}, Vec3{-2, 1, 1}, Vec3{-3, 2, 1}}});
    struct Case {
        Vec3 lo, hi;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {{0, 0, 0}, {23, 7, 7}, {0}},
        {{-8, 0, 0}, {200, 7, 7}, {2, 0, 1}},             // flat box: the grid, in cell order
        {{-8, -8, -8}, {127, 127, 127}, {2, 0}},          // 17 cells a side: still the grid
        {{-8, -8, -8}, {128, 128, 128}, {0, 1, 2}},       // 18: every triangle
        {{10, 0, 0}, {0, 7, 7}, {}},                      // inverted
        {{-1e9f, 0, 0}, {1e9f, 7, 7}, {2, 0, 1}},         // more cells than occupied ones
    };
    for (const Case& c : cases) EXPECT_EQ(spatial_query(s, c.lo, c.hi), c.want);
    s.stamp = 0xffffffffu;  // the counter wraps without losing triangles
    std::fill(s.stamps.begin(), s.stamps.end(), 0u);
    EXPECT_EQ(spatial_query(s, {-8, 0, 0}, {200, 7, 7}), (std::vector<std::uint32_t>{2, 0, 1}));
}

TEST(CollisionSets, Rays) {
    CollisionSet s = set_of({floor_at(0), floor_at(-5, true)});
    struct Case {
        const char* what;
        Vec3 o, d;
        float max;
        std::optional<RayHit> want;
    } cases[] = {
        {"down onto the floor", {0, 10, 0}, {0, -3, 0}, 1000, RayHit{10, {0, 1, 0}}},
        {"from below: the same normal", {0, -1, 0}, {0, 1, 0}, 1000, RayHit{1, {0, 1, 0}}},
        {"starting on the surface", {0, 0, 0}, {0, -1, 0}, 1000, RayHit{5, {0, -1, 0}}},
        {"no direction points down", {0, 2, 0}, {0, 0, 0}, 1000, RayHit{2, {0, 1, 0}}},
        {"too short", {0, 10, 0}, {0, -1, 0}, 9, std::nullopt},
        {"beside the floor", {200, 10, 0}, {0, -1, 0}, 1000, std::nullopt},
        {"parallel", {0, 1, 0}, {1, 0, 0}, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = collision_ray(s, c.o, c.d, c.max);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (!got) continue;
        EXPECT_NEAR(got->distance, c.want->distance, 1e-5f) << c.what;
        EXPECT_EQ(got->normal, c.want->normal) << c.what;
    }
}

TEST(CollisionSets, LongFlatRaysHitWhatEveryTriangleWouldGive) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> far(-2e4f, 2e4f), near(-20.0f, 20.0f);
    std::vector<Tri> tris;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 c = {far(rng), near(rng) * 0.1f, far(rng)};
        tris.push_back({Vec3{c[0] + near(rng), c[1] + near(rng), c[2] + near(rng)},
                        Vec3{c[0] + near(rng), c[1] + near(rng), c[2] + near(rng)},
                        Vec3{c[0] + near(rng), c[1] + near(rng), c[2] + near(rng)}});
    }
    CollisionSet fine = set_of(tris, 8.0f), whole = set_of(tris, 1e7f);
    ASSERT_LE(whole.grid.size(), 8u);  // the cells around the origin
    int hits = 0;
    for (int i = 0; i < 200; ++i) {
        const float a = static_cast<float>(i) * 0.0314159f;
        const Vec3 o = {far(rng), 0.5f, far(rng)}, d = {std::cos(a), 0, std::sin(a)};
        const auto got = collision_ray(fine, o, d, 1e6f), want = collision_ray(whole, o, d, 1e6f);
        ASSERT_EQ(got.has_value(), want.has_value()) << i;
        if (!got) continue;
        ++hits;
        EXPECT_EQ(got->distance, want->distance);
        EXPECT_EQ(got->normal, want->normal);
    }
    EXPECT_GT(hits, 20);
}

TEST(CollisionSets, ClosestPointRegions) {
    const Vec3 a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0};
    const struct {
        Vec3 p, want;
    } cases[] = {
        {{-1, -1, 3}, a},          {{6, -1, 0}, b},        {{-1, 6, 1}, c},
        {{2, -3, 1}, {2, 0, 0}},   {{-2, 2, 0}, {0, 2, 0}}, {{3, 3, 0}, {2, 2, 0}},
        {{1, 1, 5}, {1, 1, 0}},
    };
    for (const auto& k : cases) {
        const Vec3 q = closest_point_on_triangle(k.p, a, b, c);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], k.want[i], 1e-6f);
    }
}

TEST(CollisionSets, SpheresArePushedOut) {
    struct Case {
        const char* what;
        std::vector<Tri> tris;
        Vec3 centre;
        Vec3 want_centre, want_normal;
        std::uint32_t hits;
        float depth;
    } cases[] = {
        {"half into a floor", {floor_at(0)}, {0, 0.5f, 0}, {0, 1, 0}, {0, 1, 0}, 1, 0.5f},
        {"clear of everything", {floor_at(0)}, {0, 3, 0}, {0, 3, 0}, {0, 0, 0}, 0, 0},
        {"two perpendicular walls in one pass", {wall_x(0), wall_z(0)}, {0.5f, 0, 0.5f},
         {1, 0, 1}, {0.70710677f, 0, 0.70710677f}, 2, 0.5f},
        // Facing walls 1 apart throw a sphere of radius 1 back and forth: four passes.
        {"stuck between walls", {wall_x(0), wall_x(1, true)}, {0.25f, 0, 0}, {0, 0, 0},
         {-1, 0, 0}, 8, 1},
    };
    for (const Case& c : cases) {
        CollisionSet s = set_of(c.tris);
        const SpherePush got = collision_sphere(s, c.centre, 1.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.centre[i], c.want_centre[i], 1e-4f) << c.what;
            EXPECT_NEAR(got.normal[i], c.want_normal[i], 1e-4f) << c.what;
        }
        EXPECT_EQ(got.hits, c.hits) << c.what;
        EXPECT_NEAR(got.depth, c.depth, 1e-4f) << c.what;
    }
}

}  // namespace
}  // namespace zunt::game3d
