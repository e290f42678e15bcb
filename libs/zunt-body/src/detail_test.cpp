/*
 * Checks surface detail from the noise function up to the whole apply, reset and clear cycle.
 * Small helpers build a state whose detail base pairs a simple mesh with the sampled field of a
 * sphere, so expected positions follow from geometry. Parameters are then set on the state's
 * recipe and detail_apply is run on it. Noise and groove are also tested directly, against pinned
 * numbers and the profile formula.
 */
#include "zunt/body/detail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "surface_fixture_test.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

// An octahedron of radius r about the origin, faces wound outward.
BodyMesh octahedron(float r) {
    // Vertices 0 and 1 lie on +x and -x, 2 and 3 on +y and -y, 4 and 5 on +z and -z; the loops
    // below pick one of each pair per face.
    BodyMesh m;
    m.positions = {r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r};
    for (std::uint32_t x : {0u, 1u})
        for (std::uint32_t y : {2u, 3u})
            for (std::uint32_t z : {4u, 5u}) {
                // True when the face has an even number of negative axes. Each mirrored axis
                // reverses the winding, so the odd faces swap y and z to stay outward.
                const bool even = (x == 0) == (y == 2) ? z == 4 : z == 5;
                m.indices.insert(m.indices.end(), {x, even ? y : z, even ? z : y});
            }
    return m;
}

// A state whose detail base is `mesh` on the level set of a sphere of radius `radius`.
BodyState state_on_sphere(BodyMesh mesh, float radius, float value) {
    BodyState st;
    const auto phi = fixture::grid_field(41, 0.02f, [radius](float x, float y, float z) {
        return std::sqrt(x * x + y * y + z * z) - radius;
    });
    // Sized from the mesh before the next line moves it away.
    std::vector<float> values(mesh.positions.size() / 3, value);
    st.detail_base = DetailBase{std::move(mesh), std::move(values), phi.values, phi.grid};
    return st;
}

// A fatal assertion needs a void function, and it leaves this helper, not the calling test.
void set(BodyState& st, const char* name, double v) {
    ASSERT_TRUE(body_params_set(st.recipe.params, name, v));
}

float radius_of(const std::vector<float>& p, std::size_t i) {
    return std::sqrt(p[i * 3] * p[i * 3] + p[i * 3 + 1] * p[i * 3 + 1] + p[i * 3 + 2] * p[i * 3 + 2]);
}

TEST(DetailNoise, LatticeHashAndOctaves) {
    const struct {
        float x, y, z, want;
    } cases[] = {
        {0, 0, 0, -0.435037553f},       {1, 2, 3, -0.386654854f},
        {-1, -2, -3, 0.36954397f},      {0.25f, 1.5f, -2.75f, -0.360219866f},
        {3.1f, -7.3f, 0.6f, -0.14674668f},
    };
    // The negative inputs check that cells below zero are found by rounding down and hashed with
    // wrap-around.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(detail_noise(c.x, c.y, c.z), c.want) << c.x;
    // Lattice cells far out saturate instead of overflowing; NaN falls into cell 0.
    for (float big : {3e9f, -3e9f, INFINITY, NAN}) {
        // Infinity minus its own floor is NaN, so NaN is accepted here; a finite result must still
        // keep to the range.
        const float n = detail_noise(big, 0.5f, 0.5f);
        EXPECT_TRUE(std::isnan(n) || (n >= -1 && n <= 1)) << big;
    }
}

TEST(DetailDisplace, NoiseFollowsTheFieldAndTheGrooveHasAShoulder) {
    DetailSettings s{0, 0.004f, 0.005f, 0.001f, 60};
    // Four copies of one point share the same noise, so the outputs differ through the field
    // values alone.
    const std::vector<float> pos = {0.01f, 0.02f, 0.03f, 0.01f, 0.02f, 0.03f, 0.01f, 0.02f, 0.03f,
                                    0.01f, 0.02f, 0.03f};
    // With no creases the groove term is zero and the noise stands by itself.
    const CreaseCellMap none = crease_cell_map({}, s.width);
    // The -3 shows that the sign of the field value is ignored, and 0.5 lands on the ramp at two
    // thirds.
    const auto d = detail_displace_vertices(pos, std::vector<float>{0, 1, -3, 0.5f}, s, none);
    const float n = detail_noise(0.01f * 60, 0.02f * 60, 0.03f * 60) * 0.001f;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_FLOAT_EQ(d[1], n);
    EXPECT_FLOAT_EQ(d[2], n);
    EXPECT_FLOAT_EQ(d[3], n * (1.0f / 1.5f));
    // As many as both lists hold.
    EXPECT_EQ(detail_displace_vertices(pos, std::vector<float>{1, 1}, s, none).size(), 2u);

    // A straight crease along x at y = z = 0 with weight 0.5; no noise.
    BodyCrease c;
    // A single segment of four collinear control points, so distance from the crease is simply the
    // y coordinate.
    c.controls = {-1, 0, 0, -0.3f, 0, 0, 0.3f, 0, 0, 1, 0, 0};
    c.weight = 0.5f;
    c.length = 2;
    const CreaseCellMap map = crease_cell_map(std::vector<BodyCrease>{c}, s.width);
    // Three widths of 0.005 make the cell edge.
    EXPECT_EQ(map.cell, 0.015f);
    s.noise_amp = 0;
    const float w = s.width;
    const struct {
        float dist, want;
    } cases[] = {
        {0, -(1 - 0.35f * std::exp(-(2.2f / 0.9f) * (2.2f / 0.9f))) * 0.5f * 0.004f},
        {2.2f * w, -(std::exp(-2.2f * 2.2f) - 0.35f) * 0.5f * 0.004f},  // the raised shoulder
        {3.6f * w, 0},                                                   // beyond 3.5 widths
    };
    for (const auto& k : cases) {
        // On a sample (x = 0 is one of the 400 a segment) and off the line along y.
        const auto got = detail_displace_vertices(std::vector<float>{0, k.dist, 0},
                                                  std::vector<float>{0}, s, map);
        EXPECT_NEAR(got[0], k.want, 1e-7) << k.dist;
    }
    // Guards the table itself: the shoulder entry works out at about +0.00068, a rise and not a
    // dip.
    EXPECT_GT(cases[1].want, 0.0f);
}

TEST(DetailSubdivide, MidpointsProjectOntoTheSurfaceUnlessFarFromIt) {
    // Edge midpoints of the 0.2 octahedron lie at radius 0.141, about 0.059 from the sphere and
    // within the limit of four cells, 0.08. Those of the 0.5 one lie at 0.354, about 0.154 away,
    // so they are not projected.
    for (const auto& [mesh_r, want_on_sphere] : {std::pair{0.2f, true}, std::pair{0.5f, false}}) {
        // Noise and crease depth are set to zero below, leaving subdivision as the sole cause of
        // movement.
        BodyState st = state_on_sphere(octahedron(mesh_r), 0.2f, 1);
        set(st, "noise_amp", 0);
        set(st, "crease_depth", 0);
        set(st, "detail_level", 2);
        // Two passes turn 8 triangles into 8 * 4 * 4 = 128.
        ASSERT_EQ(detail_apply(st).value(), "detail added: 128 triangles");
        const BodyMesh& m = *st.mesh;
        ASSERT_EQ(m.positions.size(), 66u * 3);  // 6 + 12 + 48 vertices
        EXPECT_EQ(m.normals.size(), m.positions.size());
        EXPECT_EQ(m.uvs.size(), 66u * 2);
        // The first six vertices are the original corners, which subdivision does not move.
        for (std::size_t i = 6; i < 66; ++i) {
            if (want_on_sphere) {
                EXPECT_NEAR(radius_of(m.positions, i), 0.2f, 0.002f) << i;
            } else {
                // Far outside (0.5 against 0.2 with 20 mm cells): a plain midpoint inside the
                // octahedron's faces.
                EXPECT_LT(radius_of(m.positions, i), 0.49f) << i;
            }
        }
        // The normals of a closed convex mesh point outward.
        for (std::size_t i = 0; i < 66; ++i) {
            float dot = 0;
            for (int k = 0; k < 3; ++k) dot += m.positions[i * 3 + k] * m.normals[i * 3 + k];
            EXPECT_GT(dot, 0) << i;
        }
    }
}

TEST(DetailSubdivide, TheTriangleLimitStopsPassesBeforeTheyStart) {
    // A plane of 41 points a side gives 40 * 40 * 2 = 3,200 triangles, and by the same rule 449
    // gives 401,408, enough for both cases to be cut from it.
    const BodyMesh plane = fixture::plane_mesh(449, 0.001f);
    const struct {
        // Level 2 asks for two passes. At 400,000 triangles the first runs and its 1,600,000 stop
        // the second; one triangle more and neither runs.
        std::size_t triangles, want;
    } cases[] = {{400'000, 1'600'000}, {400'001, 400'001}};
    for (const auto& c : cases) {
        BodyMesh m = plane;
        m.indices.resize(c.triangles * 3);
        // On this small grid a sphere of radius 10 is far beyond the projection limit, so
        // midpoints stay in the plane.
        BodyState st = state_on_sphere(std::move(m), 10, 0);
        set(st, "detail_level", 2);
        EXPECT_EQ(detail_apply(st).value(), fmt::format("detail added: {} triangles", c.want));
    }
}

TEST(DetailApply, TheSameMeshForAnyWorkerCountAndAgain) {
    BodyState st = state_on_sphere(fixture::plane_mesh(41, 0.005f), 10, 0);
    // Values from 0 to 1.8 cover both the ramp and the full-strength part of the noise scaling.
    for (std::size_t i = 0; i < st.detail_base->values.size(); ++i)
        st.detail_base->values[i] = static_cast<float>(i % 7) * 0.3f;
    BodyCrease c;
    c.controls = {-0.1f, 0, 0, -0.03f, 0, 0.01f, 0.03f, 0, -0.01f, 0.1f, 0, 0};
    c.weight = 0.75f;
    c.length = 0.2f;
    st.creases = {c};
    std::optional<BodyMesh> first;
    for (std::size_t workers : {1u, 2u, 8u}) {
        canvas::set_worker_count(workers);
        for (int again = 0; again < 2; ++again) {
            ASSERT_TRUE(detail_apply(st));
            if (!first) first = st.mesh;
            // Exact equality, not closeness: neither the split of work nor a second run may change
            // a single bit of the positions compared.
            EXPECT_EQ(st.mesh->positions, first->positions) << workers;
            EXPECT_EQ(st.mesh->indices, first->indices);
        }
    }
    // The count outlasts this test, so the 8 left by the loop is replaced.
    canvas::set_worker_count(0);
    // The groove dips below the plane along the crease; detail level 0 moves vertices in place.
    float lowest = 0;
    // Starts at 1 and steps by 3 to read the y coordinates, the height above the plane.
    for (std::size_t i = 1; i < first->positions.size(); i += 3)
        lowest = std::min(lowest, first->positions[i]);
    EXPECT_LT(lowest, -0.001f);
    set(st, "detail_level", 0);
    ASSERT_EQ(detail_apply(st).value(), "detail added: 3200 triangles");
    EXPECT_EQ(st.mesh->positions.size(), st.detail_base->mesh.positions.size());
    // Without subdivision the vertex count matches the base, yet noise and groove still shift the
    // positions.
    EXPECT_NE(st.mesh->positions, st.detail_base->mesh.positions);
}

TEST(DetailApply, ResetAndClear) {
    // An empty state has no detail base, so both calls must report an error.
    BodyState st;
    EXPECT_EQ(detail_reset(st).error(), "no detail to remove");
    EXPECT_EQ(detail_apply(st).error(), "find creases first");
    // Clearing without a base only empties the crease list.
    st.mesh = octahedron(1);
    st.creases.resize(2);
    crease_clear(st);
    EXPECT_TRUE(st.creases.empty());
    EXPECT_EQ(st.mesh->positions, octahedron(1).positions);

    st = state_on_sphere(octahedron(0.2f), 0.2f, 1);
    st.creases.resize(1);
    // Stale displacement and the file flag are planted so that the apply has something to clear.
    st.displacement = {1, 2, 3};
    st.mesh_from_file = true;
    ASSERT_TRUE(detail_apply(st));
    EXPECT_TRUE(st.displacement.empty());
    EXPECT_FALSE(st.mesh_from_file);
    EXPECT_EQ(st.creases.size(), 1u);
    // The second round shows that a reset keeps the base and can be repeated.
    for (int twice = 0; twice < 2; ++twice) {
        st.displacement = {1};
        EXPECT_EQ(detail_reset(st).value(), "smooth mesh restored");
        EXPECT_EQ(st.mesh->positions, st.detail_base->mesh.positions);
        EXPECT_TRUE(st.displacement.empty());
    }
    ASSERT_TRUE(detail_apply(st));
    crease_clear(st);
    // Compared with a fresh octahedron, because clearing has dropped the base.
    EXPECT_EQ(st.mesh->positions, octahedron(0.2f).positions);
    EXPECT_TRUE(st.creases.empty());
    EXPECT_FALSE(st.detail_base);
    EXPECT_EQ(detail_reset(st).error(), "no detail to remove");
    EXPECT_EQ(detail_apply(st).error(), "find creases first");
}

}  // namespace
}  // namespace zunt::body
