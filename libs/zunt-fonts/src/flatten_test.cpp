/*
 * Holds the flattener to its tolerance, to an immediate stop on degenerate input and to a bounded
 * number of points on huge input. It appends points after the start but not the start itself, so
 * the accuracy tests put p0 in the polygon first, while the others begin empty and count only what
 * was appended.
 */
#include "zunt/fonts/flatten.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zunt::fonts {
namespace {

EmPoint quad_at(EmPoint a, EmPoint b, EmPoint c, float s) {
    const float u = 1 - s;
    return {u * u * a[0] + 2 * u * s * b[0] + s * s * c[0],
            u * u * a[1] + 2 * u * s * b[1] + s * s * c[1]};
}

// Distance from q to the polyline through `pts`.
float distance_to(const Polygon& pts, EmPoint q) {
    // Fewer than two points leave this infinite, so a tolerance check fails instead of passing
    // unmeasured.
    float best = INFINITY;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const EmPoint a = pts[i], b = pts[i + 1];
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float l2 = dx * dx + dy * dy;
        float s = l2 > 0 ? ((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / l2 : 0;
        s = std::clamp(s, 0.0f, 1.0f);
        best = std::min(best, std::hypot(a[0] + s * dx - q[0], a[1] + s * dy - q[1]));
    }
    return best;
}

TEST(Flatten, QuadStaysWithinTheTolerance) {
    const EmPoint p0{0, 0}, p1{0.5f, 1}, p2{1, 0};
    std::size_t previous = 0;
    // At 0.1 the control lies 1 from the chord, then 0.18, then at most 0.0625: two halvings, four
    // pieces and, with p0, five points.
    for (float t : {0.1f, 0.01f, 0.001f, 0.00001f}) {
        Polygon out{p0};
        vfont_flatten_quad(p0, p1, p2, t, out);
        EXPECT_EQ(out.back(), p2);
        EXPECT_GT(out.size(), previous) << t;
        previous = out.size();
        for (int i = 0; i <= 100; ++i)
            EXPECT_LE(distance_to(out, quad_at(p0, p1, p2, i / 100.0f)), t * 1.01f) << t;
    }
}

TEST(Flatten, CubicStaysWithinTheTolerance) {
    const EmPoint p0{0, 0}, p1{0, 1}, p2{1, 1}, p3{1, 0};
    Polygon out{p0};
    vfont_flatten_cubic(p0, p1, p2, p3, 0.001f, out);
    EXPECT_EQ(out.back(), p3);
    for (int i = 0; i <= 100; ++i) {
        const float s = i / 100.0f, u = 1 - s;
        // The Bernstein form without the terms that are zero for these four points, so it must
        // change with them.
        const EmPoint q{3 * u * s * s + s * s * s, 3 * u * u * s + 3 * u * s * s};
        EXPECT_LE(distance_to(out, q), 0.00101f);
    }
}

TEST(Flatten, EndsAtOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In order: a zero cross product counts as flat; a zero chord breaks before the control is
    // used; NaN fails the comparison but is caught by the finiteness check; an infinite end makes
    // both sides infinite, which compares as flat.
    const struct {
        const char* what;
        EmPoint p1;
        EmPoint p2;
    } cases[] = {
        {"control on the chord", {0.5f, 0}, {1, 0}},
        {"chord shorter than 1e-6", {5, 5}, {0, 0}},
        {"NaN control", {nan, 1}, {1, 0}},
        {"infinite end", {0.5f, 1}, {inf, 0}},
    };
    for (const auto& c : cases) {
        Polygon out;
        vfont_flatten_quad({0, 0}, c.p1, c.p2, 0.001f, out);
        ASSERT_EQ(out.size(), 1u) << c.what;
        Polygon cubic;
        vfont_flatten_cubic({0, 0}, c.p1, c.p1, c.p2, 0.001f, cubic);
        EXPECT_EQ(cubic.size(), 1u) << c.what;
    }
}

TEST(Flatten, HugeCurvesStopAtTheDepthCap) {
    // Coordinates of a billion em (a damaged glyph cache file): a bounded number of points.
    Polygon out;
    // The cross product is -3.6e17 and its square about 1.3e35, which a float still holds, so the
    // non-finite check does not end this one.
    vfont_flatten_quad({0, 0}, {3e8f, 6e8f}, {6e8f, 0}, 0.00001f, out);
    EXPECT_LE(out.size(), 4096u);
    EXPECT_EQ(out.back(), (EmPoint{6e8f, 0}));
    Polygon cubic;
    vfont_flatten_cubic({0, 0}, {1e9f, 1e9f}, {-1e9f, 1e9f}, {1, 0}, 0.00001f, cubic);
    EXPECT_LE(cubic.size(), 4096u);
    // A curve four em across at the finest tolerance settles (at 1024 points) before the cap.
    Polygon glyph;
    vfont_flatten_cubic({0, 0}, {0, 4}, {4, 4}, {4, 0}, 0.00001f, glyph);
    EXPECT_LT(glyph.size(), 4096u);
}

}  // namespace
}  // namespace zunt::fonts
