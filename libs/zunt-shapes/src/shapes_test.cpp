#include "zunt/shapes/shapes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/shapes/shape_cache.hpp"

namespace zunt::shapes {
namespace {

using Tri = std::array<std::uint32_t, 3>;
using Edge = std::array<std::uint32_t, 2>;

TEST(MeshBlocks, PolygonIsAFanWithItsOutline) {
    ShapeMesh m;
    m.positions.resize(4);
    const std::uint32_t quad[] = {0, 1, 2, 3};
    mesh_add_polygon(m, quad);
    EXPECT_EQ(m.triangles, (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(m.edges, (std::vector<Edge>{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
}

TEST(MeshBlocks, TriangleEdgesOnceInOrderOfFirstAppearance) {
    ShapeMesh m;
    m.positions.resize(4);
    m.triangles = {{0, 1, 2}, {2, 1, 3}};
    m.edges = {{1, 0}};  // listed before the pass: neither consulted nor removed
    mesh_edges_from_triangles(m);
    EXPECT_EQ(m.edges, (std::vector<Edge>{{1, 0}, {0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}}));
}

TEST(MeshBlocks, AppendShiftsIndicesPastTheDestination) {
    ShapeMesh dst = shape_tetrahedron();
    const ShapeMesh src = shape_tetrahedron();
    mesh_append(dst, src);
    ASSERT_EQ(dst.positions.size(), 8u);
    EXPECT_EQ(dst.triangles[4],
              (Tri{src.triangles[0][0] + 4, src.triangles[0][1] + 4, src.triangles[0][2] + 4}));
    EXPECT_EQ(dst.edges[6], (Edge{src.edges[0][0] + 4, src.edges[0][1] + 4}));
    EXPECT_TRUE(dst.normals.empty());
}

// Scale, then X, then Y, then Z, then translation: (0, 1, 0) turned a quarter about X points
// along Z, and a quarter about Y then takes Z to X. The other order would leave it on Z.
TEST(MeshBlocks, TransformRotatesXThenYThenZ) {
    ShapeMesh m;
    m.positions = {{0.0f, 0.5f, 0.0f}};
    ShapeTransform t;
    t.scale = {3.0f, 2.0f, 3.0f};
    t.rotation = {kShapeHalfPi, kShapeHalfPi, 0.0f};
    t.position = {10.0f, 20.0f, 30.0f};
    mesh_transform(m, t);
    EXPECT_NEAR(m.positions[0][0], 11.0f, 1e-6f);
    EXPECT_NEAR(m.positions[0][1], 20.0f, 1e-6f);
    EXPECT_NEAR(m.positions[0][2], 30.0f, 1e-6f);
}

TEST(MeshBlocks, SmoothNormalsSkipDegenerateTrianglesAndRejectBadIndices) {
    ShapeMesh m = shape_sphere(16, 12);
    shape_smooth_normals(m);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    // On a unit sphere the averaged normal of an inner vertex is the outward unit radius.
    const std::size_t v = 5 * 17 + 3;
    const Vec3f& n = m.normals[v];
    const Vec3f& p = m.positions[v];
    EXPECT_NEAR(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 1.0f, 1e-3f);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
    ShapeMesh flat;
    flat.positions = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    flat.triangles = {{0, 1, 2}};
    shape_smooth_normals(flat);
    EXPECT_EQ(flat.normals[0], (Vec3f{0, 0, 0}));
    flat.triangles = {{0, 1, 3}};
    EXPECT_THROW(shape_smooth_normals(flat), std::out_of_range);
}

struct CountCase {
    const char* kind;
    float a, b, c;
    std::size_t vertices, triangles, edges;
};

// The edges of a seamed grid of r bands and m segments: m(r + 1) along the rows, (m + 1)r across
// them and one diagonal per quad.
constexpr std::size_t grid_edges(std::size_t m, std::size_t r) {
    return m * (r + 1) + (m + 1) * r + m * r;
}

TEST(ShapeGenerators, CountsFollowTheParameterRules) {
    const CountCase cases[] = {
        {"torus", 0, 0, 0, 384, 768, 1152},
        {"torus", 256, 128, 0.5f, 32768, 65536, 98304},
        {"torus", 3, 3, 0.9f, 9, 18, 27},
        {"sphere", 0, 0, 0, 221, 384, grid_edges(16, 12)},
        {"sphere", 0.5f, 0, 0, 221, 384, grid_edges(16, 12)},  // 0.5 is the default
        {"sphere", 0.6f, 0, 0, 52, 72, grid_edges(3, 12)},     // 1, clamped to 3
        {"sphere", std::nanf(""), 1e9f, 0, 129 * 17, 2 * 128 * 16, grid_edges(16, 128)},
        {"icosphere", 0, 0, 0, 42, 80, 120},
        {"icosphere", 2, 0, 0, 162, 320, 480},
        {"icosphere", 3, 0, 0, 642, 1280, 1920},
        {"icosphere", 9, 0, 0, 2562, 5120, 7680},
        {"dome", 0, 0, 0, 226, 408, grid_edges(24, 8) + 25},
        {"dome", 4, 1, 0, 11, 12, grid_edges(4, 1) + 5},  // one band, then the base fan
        {"cylinder", 0, 0, 0, 50, 96, 72},
        {"cone", 0, 0, 0, 26, 48, 48},
        {"frustum", 0, 0, 0, 48, 92, 72},
        {"frustum", 0, 0.0005f, 0, 48, 70, 72},  // no top cap
        {"prism", 0, 0, 0, 12, 20, 18},
        {"star_prism", 3, 0, 0, 12, 20, 18},
        {"pyramid", 0, 0, 0, 5, 6, 8},
        {"gear", 3, 0, 0, 26, 48, 36},
        {"gyro", 1, 0, 0, 320, 640, 960},
        {"gyro", 0, 0, 0, 960, 1920, 2880},
        {"arch", 0, 0, 0, 250, 480, 3 * 240 + 10},
        {"helix", 1, 0, 0, 200, 384, 3 * 192 + 8},  // 24 steps, 25 loops
        {"helix", 0, 0, 0, 584, 1152, 3 * 576 + 8},
        {"spring", 0, 0, 0, 1160, 2304, 3 * 1152 + 8},
        {"mobius", 0, 0, 0, 122, 120, 241},
        {"stairs", 1, 0, 0, 16, 24, 48},  // at least 2 steps
        {"stairs", 0, 0, 0, 40, 60, 120},
        {"capsule", 0, 0, 0, 221, 384, grid_edges(16, 12)},
        {"capsule_chain", 1, 0, 0, 117, 192, grid_edges(12, 8)},
        {"capsule_chain", 0, 0, 0, 351, 576, 3 * grid_edges(12, 8)},
        {"cube", 0, 0, 0, 8, 12, 24},
        {"tetrahedron", 0, 0, 0, 4, 4, 6},
        {"octahedron", 0, 0, 0, 6, 8, 12},
        {"icosahedron", 0, 0, 0, 12, 20, 30},
        {"dodecahedron", 0, 0, 0, 20, 36, 60},
    };
    for (const CountCase& c : cases) {
        const std::string what = std::string(c.kind) + " " + std::to_string(c.a) + " " +
                                 std::to_string(c.b) + " " + std::to_string(c.c);
        const std::optional<ShapeMesh> m = shape_generate(c.kind, c.a, c.b, c.c);
        ASSERT_TRUE(m) << what;
        EXPECT_EQ(m->positions.size(), c.vertices) << what;
        EXPECT_EQ(m->triangles.size(), c.triangles) << what;
        EXPECT_EQ(m->edges.size(), c.edges) << what;
        EXPECT_TRUE(m->normals.empty()) << what;
        const std::size_t n = m->positions.size();
        for (const Tri& t : m->triangles) ASSERT_TRUE(t[0] < n && t[1] < n && t[2] < n) << what;
        for (const Edge& e : m->edges) ASSERT_TRUE(e[0] < n && e[1] < n) << what;
    }
    EXPECT_FALSE(shape_generate("ring", 0, 0, 0));  // aliases are resolved before this point
}

TEST(ShapeGenerators, ParameterRules) {
    auto params = [](const char* kind, float a, float b, float c) {
        return *shape_resolve_params(kind, a, b, c);
    };
    EXPECT_EQ(params("frustum", 0, 0, 0).size[1], 0.5f);  // up to 1e-6 takes the default
    EXPECT_EQ(params("frustum", 0, 1e-6f, 0).size[1], 0.5f);
    EXPECT_EQ(params("frustum", 0, 3, 0).size[1], 1.0f);
    EXPECT_EQ(params("star_prism", 0, 0.01f, 0).size[1], 0.1f);
    EXPECT_EQ(params("torus", 2.5f, -4, 0).count[0], 3u);  // halves away from zero, then clamped
    EXPECT_EQ(params("torus", 4.5f, -4, 0).count[0], 5u);
    EXPECT_EQ(params("torus", 4.5f, -4, 0).count[1], 12u);
    EXPECT_EQ(params("torus", std::numeric_limits<float>::infinity(), 0, 0).count[0], 256u);
    EXPECT_EQ(params("helix", 0, 0, 40).count[2], 32u);
    EXPECT_FALSE(shape_resolve_params("box", 0, 0, 0));
}

TEST(ShapeGenerators, Geometry) {
    const ShapeMesh cube = shape_cube();
    EXPECT_EQ(cube.triangles[0], (Tri{0, 1, 2}));
    EXPECT_EQ(cube.triangles[1], (Tri{0, 2, 3}));

    const ShapeMesh cone = shape_cone(4);
    EXPECT_EQ(cone.triangles[0], (Tri{0, 1, 2}));
    EXPECT_EQ(cone.triangles[1], (Tri{5, 2, 1}));
    EXPECT_EQ(cone.triangles[7], (Tri{5, 1, 4}));
    EXPECT_EQ(cone.edges[7], (Edge{0, 4}));

    // A tube radius of 0.9 puts the inner side of the tube through the axis.
    const ShapeMesh fat = shape_torus(32, 12, 0.9f);
    EXPECT_NEAR(fat.positions[6][0], 0.1f - 0.9f, 1e-6f);

    // One band per hemisphere: the top point, the upper equator and the bottom point.
    const ShapeMesh cap = shape_capsule(8, 1);
    ASSERT_EQ(cap.positions.size(), 27u);
    EXPECT_FLOAT_EQ(cap.positions[0][1], 2.0f);
    EXPECT_FLOAT_EQ(cap.positions[9][1], 1.0f);
    EXPECT_FLOAT_EQ(cap.positions[18][1], -2.0f);

    // The last pair of the Moebius strip falls on the first pair, swapped.
    const ShapeMesh strip = shape_mobius(60, 0.3f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(strip.positions[120][k], strip.positions[1][k], 1e-5f);
        EXPECT_NEAR(strip.positions[121][k], strip.positions[0][k], 1e-5f);
    }

    // The square pyramid stands on a diamond: corners along +-X and +-Z.
    const ShapeMesh pyr = shape_pyramid(4);
    EXPECT_NEAR(pyr.positions[1][0], 1.0f, 1e-6f);
    EXPECT_NEAR(pyr.positions[2][2], 1.0f, 1e-6f);

    // A frustum whose top fraction is 0.0005 keeps its top points (almost) at the axis.
    const ShapeMesh fr = *shape_generate("frustum", 8, 0.0005f, 0);
    EXPECT_NEAR(fr.positions[1][0], 0.0005f, 1e-7f);

    // One link of the chain is a capsule of scale 1 lying along X: it spans -2..2.
    const ShapeMesh chain = shape_capsule_chain(1);
    float lo = 0, hi = 0;
    for (const Vec3f& p : chain.positions) lo = std::min(lo, p[0]), hi = std::max(hi, p[0]);
    EXPECT_NEAR(lo, -2.0f, 1e-5f);
    EXPECT_NEAR(hi, 2.0f, 1e-5f);

    // One gyro hoop is an unscaled, unrotated torus of tube radius 0.06.
    EXPECT_EQ(shape_gyro(1), shape_torus(40, 8, 0.06f));

    // Every outline edge of the dodecahedron's pentagons is one of its 30 equal edges.
    const ShapeMesh d12 = shape_dodecahedron();
    for (const Edge& e : d12.edges) {
        const Vec3f& a = d12.positions[e[0]];
        const Vec3f& b = d12.positions[e[1]];
        const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.7136442f, 1e-5f)
            << e[0] << " " << e[1];
    }

    // The stairs climb the diagonal of the Y-Z square: the first box spans -1..0 in y and z.
    const ShapeMesh st = shape_stairs(2);
    EXPECT_EQ(st.positions[0], (Vec3f{-1, -1, -1}));
    EXPECT_EQ(st.positions[6], (Vec3f{1, 0, 0}));
    EXPECT_EQ(st.positions[14], (Vec3f{1, 1, 1}));
}

// Every closed shape's smooth vertex normals point out of the solid: away from a centre that sees
// the whole of the vertex's part of the surface. That centre is the mean of a run of consecutive
// vertices: the whole mesh for the convex and star-shaped kinds, one tube loop for the tubes
// (torus, gyro hoops, arch, helix, spring), one piece for the stairs' boxes and the chain's
// capsules. The Moebius strip has one side and no inside, so only its normals' length is checked.
// Points that lie on zero-area triangles only (one at each pole) have no normal to check.
TEST(ShapeGenerators, SmoothNormalsPointOutOfEverySolid) {
    const struct {
        const char* kind;
        std::size_t run;  // vertices around one centre; 0 for the whole mesh
    } cases[] = {
        {"cube", 0},        {"sphere", 0},     {"icosphere", 0},   {"dome", 0},
        {"cylinder", 0},    {"cone", 0},       {"frustum", 0},     {"prism", 0},
        {"star_prism", 0},  {"pyramid", 0},    {"torus", 12},      {"gear", 0},
        {"gyro", 8},        {"arch", 10},      {"helix", 8},       {"spring", 8},
        {"mobius", 0},      {"stairs", 8},     {"capsule", 0},     {"capsule_chain", 117},
        {"tetrahedron", 0}, {"octahedron", 0}, {"icosahedron", 0}, {"dodecahedron", 0},
    };
    for (const auto& c : cases) {
        ShapeMesh m = *shape_generate(c.kind, 0, 0, 0);
        shape_smooth_normals(m);
        const std::size_t count = m.positions.size();
        std::vector<bool> on_face(count, false);
        for (const Tri& t : m.triangles) {
            const Vec3f f =
                shape_face_normal(m.positions[t[0]], m.positions[t[1]], m.positions[t[2]]);
            if (f[0] * f[0] + f[1] * f[1] + f[2] * f[2] > 1e-12f)
                for (std::uint32_t i : t) on_face[i] = true;
        }
        const std::size_t run = c.run ? c.run : count;
        ASSERT_EQ(count % run, 0u) << c.kind;
        for (std::size_t first = 0; first < count; first += run) {
            Vec3f centre{0, 0, 0};
            for (std::size_t i = first; i < first + run; ++i)
                for (int k = 0; k < 3; ++k)
                    centre[k] += m.positions[i][k] / static_cast<float>(run);
            for (std::size_t i = first; i < first + run; ++i) {
                const Vec3f& n = m.normals[i];
                if (!on_face[i]) continue;
                ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f)
                    << c.kind << " vertex " << i;
                if (std::string_view(c.kind) == "mobius") continue;
                const Vec3f& p = m.positions[i];
                const float out = n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) +
                                  n[2] * (p[2] - centre[2]);
                ASSERT_GT(out, 0.0f) << c.kind << " vertex " << i;
            }
        }
    }
}

TEST(ShapeGenerators, IcosphereVerticesLieOnTheUnitSphere) {
    const ShapeMesh m = shape_icosphere(2);
    for (const Vec3f& p : m.positions)
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace zunt::shapes
