// Curve flattening by halving. Each call recurses on the first half and loops on the second, so
// the stack grows with the depth (at most `kFlattenMaxDepth`), not with the number of points.
#include "zunt/fonts/flatten.hpp"

#include <cmath>

namespace zunt::fonts {
namespace {

EmPoint mid(EmPoint a, EmPoint b) {
    return {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
}

float cross(EmPoint a, EmPoint o, EmPoint c) {
    return (a[0] - o[0]) * c[1] - c[0] * (a[1] - o[1]);
}

void quad(EmPoint p0, EmPoint p1, EmPoint p2, float t, Polygon& out, int depth) {
    for (;; ++depth) {
        const EmPoint c{p2[0] - p0[0], p2[1] - p0[1]};
        const float l2 = c[0] * c[0] + c[1] * c[1];
        if (l2 < 1e-12f) break;
        const float k = cross(p1, p0, c);
        // A non-finite test value never settles: stop instead of halving forever.
        if (t * t * l2 >= k * k || !std::isfinite(l2 * k) || depth >= kFlattenMaxDepth) break;
        const EmPoint m01 = mid(p0, p1), m12 = mid(p1, p2), m = mid(m01, m12);
        quad(p0, m01, m, t, out, depth + 1);
        p0 = m;
        p1 = m12;
    }
    out.push_back(p2);
}

void cubic(EmPoint p0, EmPoint p1, EmPoint p2, EmPoint p3, float t, Polygon& out, int depth) {
    for (;; ++depth) {
        const EmPoint c{p3[0] - p0[0], p3[1] - p0[1]};
        const float l2 = c[0] * c[0] + c[1] * c[1];
        if (l2 < 1e-12f) break;
        const float k = std::fabs(cross(p1, p0, c)) + std::fabs(cross(p2, p0, c));
        if (t * t * l2 >= k * k || !std::isfinite(l2 * k) || depth >= kFlattenMaxDepth) break;
        const EmPoint m01 = mid(p0, p1), m12 = mid(p1, p2), m23 = mid(p2, p3);
        const EmPoint m012 = mid(m01, m12), m123 = mid(m12, m23), m = mid(m012, m123);
        cubic(p0, m01, m012, m, t, out, depth + 1);
        p0 = m;
        p1 = m123;
        p2 = m23;
    }
    out.push_back(p3);
}

}  // namespace

void vfont_flatten_quad(EmPoint p0, EmPoint p1, EmPoint p2, float tolerance, Polygon& out) {
    quad(p0, p1, p2, tolerance, out, 0);
}

void vfont_flatten_cubic(EmPoint p0, EmPoint p1, EmPoint p2, EmPoint p3, float tolerance,
                         Polygon& out) {
    cubic(p0, p1, p2, p3, tolerance, out, 0);
}

}  // namespace zunt::fonts
