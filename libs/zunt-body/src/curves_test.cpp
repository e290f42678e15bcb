/*
 * Tests the path from per-vertex values to fitted curves one stage at a time, then the whole
 * detection on a body state. The fitting tests feed points of known shapes and measure the result
 * with an evaluator of their own. The level and tracing tests use flat meshes whose fields have
 * contours that can be worked out by hand, circles and straight lines. The detection tests build
 * small grid fields and check the curves as well as what is left in the state after success and
 * failure.
 */
#include "zunt/body/curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "surface_fixture_test.hpp"
#include "zunt/body/mesher.hpp"

namespace zunt::body {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Starts from the defaults; a name or value that is refused fails the test at once instead of
// leaving a default unnoticed.
BodyParams params_with(std::initializer_list<std::pair<const char*, double>> set) {
    BodyParams p = body_params_default();
    for (const auto& [name, v] : set) EXPECT_TRUE(body_params_set(p, name, v));
    return p;
}

// Evaluates the cubic directly from its four control points, so the checks do not lean on the
// sampling code of the library.
Vec3d cubic_at(const std::array<Vec3d, 4>& c, double u) {
    const double v = 1 - u;
    Vec3d p;
    for (int k = 0; k < 3; ++k)
        p[k] = v * v * v * c[0][k] + 3 * u * v * v * c[1][k] + 3 * u * u * v * c[2][k] +
               u * u * u * c[3][k];
    return p;
}

// Has no guard for a zero vector; the callers pass differences of distinct points.
Vec3d unit(Vec3d v) {
    const double l = std::hypot(v[0], v[1], v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Segments chain: each starts where the one before ended.
void expect_chained(const std::vector<Vec3d>& controls) {
    // A failed assertion leaves this helper but not the calling test. The joints are then compared
    // exactly, without a tolerance.
    ASSERT_EQ(controls.size() % 4, 0u);
    for (std::size_t s = 4; s < controls.size(); s += 4) EXPECT_EQ(controls[s], controls[s - 1]);
}

TEST(BezierFit, PointsOfOneCubicGiveOneSegment) {
    const std::array<Vec3d, 4> c{{{0, 0, 0}, {0.1, 0.08, 0}, {0.2, 0.08, 0.02}, {0.3, 0, 0.03}}};
    std::vector<Vec3d> pts;
    for (int i = 0; i <= 40; ++i) pts.push_back(cubic_at(c, i / 40.0));
    std::vector<Vec3d> out;
    const Vec3d t0 = unit({c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]});
    // The end direction points back into the curve, from the last control point towards the third,
    // as the fit expects.
    const Vec3d t1 = unit({c[2][0] - c[3][0], c[2][1] - c[3][1], c[2][2] - c[3][2]});
    bezier_fit_cubic(pts, t0, t1, 0.002 * 0.002, out);
    // Four control points are one segment: the samples come from a single cubic, so no split is
    // needed.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], pts.front());
    EXPECT_EQ(out[3], pts.back());
}

TEST(BezierFit, ACircleGivesAClosedChainWithinTheTolerance) {
    const double r = 0.1, tol = 0.002;
    std::vector<Vec3d> pts;
    for (int i = 0; i <= 200; ++i) {
        // The remainder makes point 200 use angle 0 again, so the last point equals the first bit
        // for bit; the sine of a rounded full turn would miss it slightly.
        const double a = 2 * std::numbers::pi * (i % 200) / 200;
        pts.push_back({r * std::cos(a), 0.5, r * std::sin(a)});
    }
    std::vector<Vec3d> out;
    // At angle 0 the circle leaves along +z. It also arrives along +z, so the inward direction at
    // the end is -z.
    bezier_fit_cubic(pts, {0, 0, 1}, {0, 0, -1}, tol * tol, out);
    // Eight control points mean at least two segments.
    ASSERT_GE(out.size(), 8u);
    expect_chained(out);
    EXPECT_EQ(out.front(), pts.front());
    EXPECT_EQ(out.back(), pts.front());
    for (std::size_t s = 0; s < out.size(); s += 4)
        for (int i = 0; i <= 16; ++i) {
            const Vec3d p = cubic_at({out[s], out[s + 1], out[s + 2], out[s + 3]}, i / 16.0);
            // Distance from the y axis, so the check covers the curve between the fitted points
            // too, at 17 places per segment.
            EXPECT_NEAR(std::hypot(p[0], p[2]), r, tol);
            EXPECT_DOUBLE_EQ(p[1], 0.5);
        }
}

TEST(BezierFit, ALongJaggedLineSplitsWithoutDeepCalls) {
    // Every corner is far outside the tolerance, so the fit splits down to pairs of points.
    std::vector<Vec3d> pts;
    // The line jumps by 0.01 at every step, while the squared tolerance of 1e-10 allows a distance
    // of 1e-5.
    for (int i = 0; i < 20000; ++i) pts.push_back({i * 0.01, (i % 2) * 0.01, 0});
    std::vector<Vec3d> out;
    bezier_fit_cubic(pts, {1, 0, 0}, {-1, 0, 0}, 1e-10, out);
    expect_chained(out);
    // One segment per neighbouring pair: 19999 segments with four control points each.
    EXPECT_EQ(out.size(), (pts.size() - 1) * 4);
    EXPECT_EQ(out.back(), pts.back());
}

TEST(CreaseSmoothing, NeighboursSortedOnceEachAndNeverThemselves) {
    // Two triangles sharing the edge 1-2, one repeated, one degenerate at vertex 4; the
    // smoothing passes average over these lists.
    const std::vector<std::uint32_t> idx = {2, 0, 1, 1, 3, 2, 2, 0, 1, 4, 4, 0};
    const VertexNeighbours nb = mesh_vertex_neighbours(5, idx);
    // Vertex v owns the entries from offsets[v] up to offsets[v + 1]. Vertex 4 has a single one,
    // vertex 0: the degenerate triangle 4, 4, 0 adds that edge but not 4 to itself, and the
    // repeated triangle adds nothing.
    EXPECT_EQ(nb.offsets, (std::vector<std::uint64_t>{0, 3, 6, 9, 11, 12}));
    EXPECT_EQ(nb.neighbours, (std::vector<std::uint32_t>{1, 2, 4, 0, 2, 3, 0, 1, 3, 1, 2, 0}));
    // Index 9 does not exist among five vertices.
    EXPECT_THROW(mesh_vertex_neighbours(5, std::vector<std::uint32_t>{0, 4, 9}), std::logic_error);
}

TEST(CreaseLevels, PercentilesInTheTotalOrderOfFloats) {
    // 21 values: sorted, 20 numbers and a NaN last; -0 sorts before +0.
    std::vector<float> v;
    for (int i = 20; i >= 0; --i) v.push_back(static_cast<float>(i) - 5.0f);
    v[3] = kNaN;   // was 11
    v[0] = -0.0f;  // was 14
    // Sorted here by a rule written out separately, so the key used in the library is not checked
    // against itself. Indices 11, 15 and 19 hold 5, 9 and 14.
    std::vector<float> sorted = v;
    std::sort(sorted.begin(), sorted.end(), [](float a, float b) {
        if (std::isnan(b)) return !std::isnan(a);
        return a < b || (a == b && std::signbit(a) && !std::signbit(b));
    });
    const struct {
        double levels;
        std::vector<CreaseLevel> want;
    } cases[] = {
        {1, {{sorted[11], 0.5f}}},
        {3, {{sorted[11], 0.5f}, {sorted[15], 0.75f}, {sorted[19], 1.0f}}},
        {2, {{sorted[11], 0.5f}, {sorted[19], 1.0f}}},  // 95th: index 19, not the NaN at 20
    };
    for (const auto& c : cases) {
        const auto got = crease_levels_of(v, params_with({{"crease_levels", c.levels}}));
        ASSERT_EQ(got.size(), c.want.size()) << c.levels;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A NaN threshold would fail here, as NaN equals nothing, itself included.
            EXPECT_EQ(got[i].threshold, c.want[i].threshold) << c.levels << " " << i;
            EXPECT_EQ(got[i].weight, c.want[i].weight) << c.levels << " " << i;
        }
    }
    // 0.5 is the lowest setting that counts as nodal.
    const auto nodal = crease_levels_of(v, params_with({{"crease_mode", 0.5}}));
    ASSERT_EQ(nodal.size(), 1u);
    EXPECT_EQ(nodal[0].threshold, 0.0f);
    EXPECT_EQ(nodal[0].weight, 1.0f);
    EXPECT_TRUE(crease_levels_of({}, body_params_default()).empty());
}

// A radial field on the plane: value 1 - r / 0.15, so every level is a circle about the origin.
std::vector<float> radial_values(const BodyMesh& m) {
    // The mesh lies in the xz plane, so the distance uses x and z. A level L is the circle of
    // radius 0.15 * (1 - L), which for 0.6 is 0.06.
    std::vector<float> v;
    for (std::size_t i = 0; i < m.positions.size(); i += 3)
        v.push_back(1.0f - std::hypot(m.positions[i], m.positions[i + 2]) / 0.15f);
    return v;
}

TEST(CreaseTrace, ALevelCircleIsOneClosedCurveEndingAtItsStart) {
    // 60 steps of 0.005 reach 0.15 to either side of the origin, so the circle fits well inside.
    const BodyMesh m = fixture::plane_mesh(61, 0.005f);
    const auto v = radial_values(m);
    // Radius 0.06: circumference 0.377 m.
    const auto curves = crease_trace_level(m, v, {0.6f, 0.75f}, 0.06f, 0.002f);
    ASSERT_EQ(curves.size(), 1u);
    const BodyCrease& c = curves[0];
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.level, 0.6f);
    EXPECT_EQ(c.weight, 0.75f);
    // The tolerance leaves room for the chords between crossings and for smoothing, which both
    // shorten a round loop.
    EXPECT_NEAR(c.length, 2 * std::numbers::pi * 0.06, 0.01);
    ASSERT_GE(c.controls.size(), 24u);
    const std::size_t n = c.controls.size();
    // The start point is repeated before the fit, so the first and last control points agree
    // exactly.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.controls[k], c.controls[n - 3 + k]);
    const auto pts = crease_sample_points(c.controls, 8);
    for (std::size_t i = 0; i < pts.size(); i += 3) {
        EXPECT_NEAR(std::hypot(pts[i], pts[i + 2]), 0.06, 0.004);
        EXPECT_EQ(pts[i + 1], 0.0f);
    }

    // The same loop under a longer shortest length is dropped.
    EXPECT_TRUE(crease_trace_level(m, v, {0.6f, 0.75f}, 0.4f, 0.002f).empty());
    // A level above every value, or below every value, crosses nothing.
    EXPECT_TRUE(crease_trace_level(m, v, {2.0f, 1.0f}, 0.0f, 0.002f).empty());
    // The shortest length is 0 in these two calls, so the empty result comes from the missing
    // crossings and not from the length limit.
    EXPECT_TRUE(crease_trace_level(m, v, {-2.0f, 1.0f}, 0.0f, 0.002f).empty());
}

TEST(CreaseTrace, AnOpenLineKeepsItsEndsAndTwoPointLinesAreDropped) {
    const BodyMesh m = fixture::plane_mesh(41, 0.01f);
    std::vector<float> v;
    // The value is x itself. The level 0.053 falls between the columns at 0.05 and 0.06, so no
    // vertex lies on it.
    for (std::size_t i = 0; i < m.positions.size(); i += 3) v.push_back(m.positions[i]);
    // x = 0.053 crosses the plane from edge to edge: an open line 0.4 m long.
    const auto curves = crease_trace_level(m, v, {0.053f, 1.0f}, 0.06f, 0.002f);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_FALSE(curves[0].closed);
    // Averaging moves points along a straight line but not off it, and the ends are kept, so the
    // length stays.
    EXPECT_NEAR(curves[0].length, 0.4, 1e-5);
    const auto& c = curves[0].controls;
    EXPECT_NEAR(c[0], 0.053f, 1e-6);
    // Either end may come first, depending on which crossing was found first; the sign of z is
    // therefore left open.
    EXPECT_NEAR(std::abs(c[2]), 0.2f, 1e-6);
    EXPECT_NEAR(std::abs(c[c.size() - 1]), 0.2f, 1e-6);

    // One triangle crossed: a line of two points, never kept.
    BodyMesh tri;
    // With values 1, 0, 0 the level 0.5 cuts the two edges at vertex 0 halfway. The shortest
    // length of 0 would let the line pass, so it is the point count that drops it.
    tri.positions = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    tri.indices = {0, 1, 2};
    EXPECT_TRUE(crease_trace_level(tri, std::vector<float>{1, 0, 0}, {0.5f, 1}, 0, 0.002f).empty());
}

TEST(CreaseSamples, CountsAndEnds) {
    // Two straight segments, three units along x and then three along y, sharing the corner.
    const std::vector<float> two = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0,  //
                                    3, 0, 0, 3, 1, 0, 3, 2, 0, 3, 3, 0};
    const struct {
        std::uint64_t k;
        std::size_t points;
    } cases[] = {{8, 17}, {1, 3}, {0, 3}, {400, 801}};
    // The expected counts are 2 * k + 1, and k = 0 behaves like 1.
    for (const auto& c : cases) {
        const auto p = crease_sample_points(two, c.k);
        ASSERT_EQ(p.size(), c.points * 3) << c.k;
        EXPECT_EQ(p[0], 0.0f);
        // The second float from the end is y of the last point.
        EXPECT_EQ(p[p.size() - 2], 3.0f);
        // Sample 4 of 8 is at r = 0.5, where the evenly spaced x values 0, 1, 2, 3 give 3/8 + 6/8
        // + 3/8 = 1.5.
        if (c.k == 8) {
            EXPECT_FLOAT_EQ(p[4 * 3], 1.5f);  // the middle of a straight segment
        }
    }
    EXPECT_TRUE(crease_sample_points({}, 8).empty());
}

// The detection fixture: a plane through the middle of a grid whose energy falls off from the
// centre and whose pressure changes sign on a circle of radius 0.08.
struct Detection {
    // Energy is 1 at the centre and half of that at radius 0.05.
    fixture::GridField energy = fixture::grid_field(
        41, 0.01f, [](float x, float, float z) { return 1.0f / (1.0f + (x * x + z * z) / 0.0025f); });
    fixture::GridField pressure = fixture::grid_field(
        41, 0.01f, [](float x, float, float z) { return std::hypot(x, z) - 0.08f; });
    // phi is the height y, so its zero surface is the plane that the test mesh lies in.
    fixture::GridField phi =
        fixture::grid_field(41, 0.01f, [](float, float y, float) { return y; });
    std::vector<std::uint32_t> cells;
    CreaseField field() const {
        // Pressure comes before energy; both have the same type, so swapped arguments would still
        // compile.
        return {pressure.values, energy.values, energy.grid, cells, phi.values, phi.grid};
    }
    Detection() {
        // Every grid cell counts as a surface cell, so the scale is taken over the whole grid.
        for (std::uint32_t i = 0; i < energy.values.size(); ++i) cells.push_back(i);
    }
};

TEST(CreaseDetect, FailuresLeaveTheStateAsItWas) {
    BodyState st;
    // A recognisable old crease, to show that neither failure clears the list.
    st.creases.push_back({{1, 2, 3}, 0, 0, 0, false});
    EXPECT_EQ(crease_detect(st, nullptr).error(),
              "simulate first: creases come from the pressure field");
    const Detection d;
    const CreaseField f = d.field();
    EXPECT_EQ(crease_detect(st, &f).error(), "no mesh; simulate first");
    EXPECT_EQ(st.creases.size(), 1u);
    EXPECT_FALSE(st.detail_base);
}

TEST(CreaseDetect, EnergyLevelsNodalLinesAndTheDetailBase) {
    const Detection d;
    const CreaseField f = d.field();
    BodyState st;
    // The lowest level leaves about 45 percent of the plane inside it, a circle of radius 0.114.
    // That is less than the half width of 0.15, so even the widest curve closes.
    st.mesh = fixture::plane_mesh(61, 0.005f);
    const auto first = crease_detect(st, &f);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(st.creases.size(), 3u);
    std::size_t segments = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(st.creases[i].closed);
        EXPECT_EQ(st.creases[i].weight, 0.5f + 0.25f * static_cast<float>(i));
        segments += st.creases[i].controls.size() / 12;
    }
    // A higher percentile means more energy, which here is a smaller circle.
    EXPECT_LT(st.creases[0].level, st.creases[1].level);
    EXPECT_EQ(*first, fmt::format("3 crease curves, {} Bezier segments", segments));
    ASSERT_TRUE(st.detail_base);
    EXPECT_EQ(st.detail_base->mesh.positions, st.mesh->positions);
    // One value per vertex, so values and mesh can be used together later.
    EXPECT_EQ(st.detail_base->values.size(), st.mesh->positions.size() / 3);
    EXPECT_EQ(st.detail_base->phi, d.phi.values);

    // Again, after the current mesh changed: the detail base's mesh is read, the same curves come.
    const auto before = st.creases;
    // A single far point is left in the current mesh, which could not yield the same curves if it
    // were read.
    st.mesh->positions.assign(3, 9.0f);
    ASSERT_TRUE(crease_detect(st, &f));
    ASSERT_EQ(st.creases.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(st.creases[i].controls, before[i].controls);

    // Nodal mode: one loop at the sign change, threshold 0 and weight 1.
    ASSERT_TRUE(body_params_set(st.recipe.params, "crease_mode", 1));
    ASSERT_TRUE(crease_detect(st, &f));
    ASSERT_EQ(st.creases.size(), 1u);
    EXPECT_EQ(st.creases[0].level, 0.0f);
    EXPECT_EQ(st.creases[0].weight, 1.0f);
    // The pressure is zero at radius 0.08; neither scaling nor smoothing may move the loop far
    // from there.
    EXPECT_NEAR(st.creases[0].length, 2 * std::numbers::pi * 0.08, 0.01);
}

TEST(CreaseDetect, AZeroFieldGivesNoCurvesAndStillKeepsTheBase) {
    const fixture::GridField zero = fixture::grid_field(9, 0.05f, [](float, float, float) { return 0.0f; });
    const std::vector<std::uint32_t> cells = {0, 1, 2};
    const CreaseField f{zero.values, zero.values, zero.grid, cells, zero.values, zero.grid};
    // In both modes the values and the threshold are 0. Equal counts as above, so no triangle is
    // crossed.
    for (double mode : {0.0, 1.0}) {
        BodyState st;
        ASSERT_TRUE(body_params_set(st.recipe.params, "crease_mode", mode));
        st.mesh = fixture::plane_mesh(11, 0.02f);
        // Success with no curves must still remove the old crease.
        st.creases.push_back({{1, 2, 3}, 0, 0, 0, false});
        EXPECT_EQ(crease_detect(st, &f).value(), "0 crease curves, 0 Bezier segments");
        EXPECT_TRUE(st.creases.empty());
        ASSERT_TRUE(st.detail_base);
        // 11 by 11 vertices. Plain zeros show that the scale was not formed by dividing by the
        // zero mean, which would have given NaN.
        EXPECT_EQ(st.detail_base->values, std::vector<float>(121, 0.0f));
    }
}

}  // namespace
}  // namespace zunt::body
