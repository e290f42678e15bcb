// Cubic Bezier fitting of a traced crease line (Schneider's method for digitised curves): chord
// length parameters, a least-squares fit of the two inner control points along fixed end
// tangents, a few Newton steps on the parameters when the fit is nearly good, and otherwise a
// split at the worst point with a shared tangent there. Pending parts wait on a work list.
#include <algorithm>
#include <cmath>

#include "zunt/body/curves.hpp"

namespace zunt::body {
namespace {

Vec3d add(Vec3d a, Vec3d b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3d sub(Vec3d a, Vec3d b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3d mul(Vec3d a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(Vec3d a, Vec3d b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double dist(Vec3d a, Vec3d b) { return std::sqrt(dot(sub(a, b), sub(a, b))); }

// Coinciding points give the zero vector instead of a division by zero; a fit along such a tangent
// leaves that inner control point on its end point.
Vec3d unit_or_zero(Vec3d v) {
    const double len = std::sqrt(dot(v, v));
    return len < 1e-12 ? Vec3d{0, 0, 0} : mul(v, 1.0 / len);
}

using Segment = std::array<Vec3d, 4>;

Vec3d bezier_at(const Segment& s, double u) {
    const double v = 1 - u;
    return add(add(mul(s[0], v * v * v), mul(s[1], 3 * u * v * v)),
               add(mul(s[2], 3 * u * u * v), mul(s[3], u * u * u)));
}

// Solves the 2×2 normal equations for alpha1 and alpha2, the distances of the inner control points
// from the ends. t0 points forward from the first point and t1 backward from the last, so useful
// distances are positive.
Segment generate(std::span<const Vec3d> d, std::span<const double> u, Vec3d t0, Vec3d t1) {
    const std::size_t n = d.size();
    const Vec3d first = d[0], last = d[n - 1];
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (std::size_t i = 0; i < std::min(n, u.size()); ++i) {
        const double t = u[i], v = 1 - t;
        const double b0 = v * v * v, b1 = 3 * t * v * v, b2 = 3 * t * t * v, b3 = t * t * t;
        const Vec3d a1 = mul(t0, b1), a2 = mul(t1, b2);
        c11 += dot(a1, a1);
        c12 += dot(a1, a2);
        c22 += dot(a2, a2);
        // What is left of the point once both inner control points sit on their ends; the two
        // tangent terms have to make up this rest.
        const Vec3d r = sub(d[i], add(mul(first, b0 + b1), mul(last, b2 + b3)));
        x1 += dot(a1, r);
        x2 += dot(a2, r);
    }
    const double det = c11 * c22 - c12 * c12;
    double alpha1 = 0, alpha2 = 0;
    if (std::abs(det) > 1e-12) {
        alpha1 = (c22 * x1 - c12 * x2) / det;
        alpha2 = (c11 * x2 - c12 * x1) / det;
    }
    const double s = dist(last, first);
    // A negative or tiny distance would fold the curve back or flatten its end, so both are
    // replaced by a third of the chord: 3 each for a chord of 9. A near-singular system arrives
    // here with zeros and takes the same way out.
    if (alpha1 < 1e-6 * s || alpha2 < 1e-6 * s) alpha1 = alpha2 = s / 3;
    return {first, add(first, mul(t0, alpha1)), add(last, mul(t1, alpha2)), last};
}

struct FitError {
    double err;
    std::size_t split;
};

// Returns the largest squared distance and its point's index. The ends are skipped because the
// curve passes through them; if no point is off, the split stays at the middle.
FitError max_error(std::span<const Vec3d> d, const Segment& s, std::span<const double> u) {
    const std::size_t n = d.size();
    FitError out{0, n / 2};
    if (n <= 2) return out;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Vec3d e = sub(bezier_at(s, u[i]), d[i]);
        const double e2 = dot(e, e);
        if (e2 > out.err) out = {e2, i};
    }
    return out;
}

// One Newton step towards the root of (q - d)·q', where the curve point q is nearest to d. A
// vanishing denominator keeps u, and the clamp keeps the parameter on the segment.
double newton_step(const Segment& s, Vec3d d, double u) {
    const double v = 1 - u;
    const Vec3d q = bezier_at(s, u);
    const Vec3d d1 = add(add(mul(sub(s[1], s[0]), 3 * v * v), mul(sub(s[2], s[1]), 6 * u * v)),
                         mul(sub(s[3], s[2]), 3 * u * u));
    const Vec3d d2 = add(mul(add(sub(s[2], mul(s[1], 2)), s[0]), 6 * v),
                         mul(add(sub(s[3], mul(s[2], 2)), s[1]), 6 * u));
    const Vec3d diff = sub(q, d);
    const double num = dot(diff, d1);
    const double den = dot(d1, d1) + dot(diff, d2);
    if (std::abs(den) < 1e-12) return u;
    return std::clamp(u - num / den, 0.0, 1.0);
}

// Four points a segment, so the joint between two neighbours appears twice in the output.
void emit(const Segment& s, std::vector<Vec3d>& out) {
    out.insert(out.end(), s.begin(), s.end());
}

struct Pending {
    std::size_t first, last;  // inclusive point range
    Vec3d t0, t1;
};

}  // namespace

// Appends to `out` without clearing it. `max_err2` is a squared distance and must be undercut, so
// 0 splits down to point pairs.
void bezier_fit_cubic(std::span<const Vec3d> points, Vec3d t0, Vec3d t1, double max_err2,
                      std::vector<Vec3d>& out) {
    if (points.size() < 2) return;
    std::vector<Pending> work{{0, points.size() - 1, t0, t1}};
    std::vector<double> u;
    while (!work.empty()) {
        const Pending job = work.back();
        work.pop_back();
        const std::span<const Vec3d> d = points.subspan(job.first, job.last - job.first + 1);
        const std::size_t n = d.size();
        // Two points always produce a segment, which is what ends the splitting.
        if (n == 2) {
            const double third = dist(d[1], d[0]) / 3;
            emit({d[0], add(d[0], mul(job.t0, third)), add(d[1], mul(job.t1, third)), d[1]}, out);
            continue;
        }
        u.assign(n, 0.0);
        for (std::size_t i = 1; i < n; ++i) u[i] = u[i - 1] + dist(d[i], d[i - 1]);
        // The floor avoids 0/0 when all points coincide. Steps of length 1 and 3 give the
        // parameters 0, 0.25 and 1.
        const double total = std::max(u[n - 1], 1e-12);
        for (double& x : u) x /= total;
        Segment seg = generate(d, u, job.t0, job.t1);
        FitError fe = max_error(d, seg, u);
        bool done = fe.err < max_err2;
        // 16 times the squared limit is 4 times the distance; a worse fit is split at once. Each
        // round moves the parameters first and then refits the control points to them.
        if (!done && fe.err < 16 * max_err2) {
            for (int it = 0; it < 6 && !done; ++it) {
                for (std::size_t i = 0; i < n; ++i) u[i] = newton_step(seg, d[i], u[i]);
                seg = generate(d, u, job.t0, job.t1);
                fe = max_error(d, seg, u);
                done = fe.err < max_err2;
            }
        }
        if (done) {
            emit(seg, out);
            continue;
        }
        // c lies in 1..n-2, so both parts keep at least two points and are shorter than the whole.
        // Point c belongs to both: five points split at 2 give three and three.
        const std::size_t c = fe.split == 0 ? 1 : std::min(fe.split, n - 2);
        // Points backward along the curve, as the left part's end tangent must; the right part
        // starts with its negative, so the direction carries on through the joint.
        const Vec3d tc = unit_or_zero(sub(d[c - 1], d[c + 1]));
        // The right part waits below the left one, so segments come out in curve order.
        work.push_back({job.first + c, job.last, mul(tc, -1.0), job.t1});
        work.push_back({job.first, job.first + c, job.t0, tc});
    }
}

}  // namespace zunt::body
