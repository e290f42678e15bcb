// Crease levels and contour tracing: where the per-vertex field crosses a level, each crossed
// mesh edge gives one point (shared by the two triangles beside it through the edge map), each
// crossed triangle joins its two points, and the joined points are walked into lines.
#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "zunt/body/curves.hpp"

#include "float_order.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {
namespace {

double distance(const Vec3d& a, const Vec3d& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Direction between two points. Points closer than 1e-12 give the zero vector, as dividing by such
// a length would yield noise or infinities.
Vec3d unit_or_zero(const Vec3d& from, const Vec3d& to) {
    const Vec3d d{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len < 1e-12) return {0, 0, 0};
    return {d[0] / len, d[1] / len, d[2] / len};
}

// Three passes of the 1/4, 1/2, 1/4 average; a closed line wraps, an open one keeps its ends.
void smooth_polyline(std::vector<Vec3d>& pts, bool closed) {
    // Expects at least one point, since n - 1 would wrap for an empty open line; the caller passes
    // three or more. A closed line must not repeat its start yet, or the wrap would count that
    // point twice.
    const std::size_t n = pts.size();
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass reads the former pass's points. Heights 0, 1, 0 on an open line take the
        // middle to 0.5, 0.25 and 0.125.
        const std::vector<Vec3d> prev = pts;
        const std::size_t lo = closed ? 0 : 1, hi = closed ? n : n - 1;
        for (std::size_t i = lo; i < hi; ++i) {
            // Adding n first keeps the unsigned index from going below zero at i = 0.
            const Vec3d& a = prev[(i + n - 1) % n];
            const Vec3d& b = prev[(i + 1) % n];
            for (int k = 0; k < 3; ++k) pts[i][k] = 0.25 * (a[k] + b[k]) + 0.5 * prev[i][k];
        }
    }
}

// The crossing points of one level and the joins between them.
struct Crossings {
    // points and joins run in parallel: joins[i] lists the points that share a crossed triangle
    // with points[i]. by_edge holds the index of the point already made for a mesh edge.
    std::vector<Vec3d> points;
    std::vector<std::vector<std::uint32_t>> joins;
    std::unordered_map<std::uint64_t, std::uint32_t> by_edge;
};

// Returns the index of the crossing on edge u-v and makes the point at the first request. The two
// vertices must lie on different sides of the threshold, which also keeps the divisor below from
// being zero.
std::uint32_t edge_point(Crossings& cx, const BodyMesh& mesh, std::span<const float> values,
                         float threshold, std::uint32_t u, std::uint32_t v) {
    // The smaller vertex goes into the upper half, so 5-2 and 2-5 give one key and both triangles
    // at the edge share one point.
    const std::uint64_t key = (std::uint64_t{std::min(u, v)} << 32) | std::max(u, v);
    // The index offered is the current size, which is just where a fresh point is pushed further
    // down. Nothing may be added to points in between.
    const auto [it, fresh] =
        cx.by_edge.try_emplace(key, static_cast<std::uint32_t>(cx.points.size()));
    if (!fresh) return it->second;
    // Fraction of the way from u to v: values 0.2 and 0.6 with threshold 0.3 give 0.25.
    const float t = (threshold - values[u]) / (values[v] - values[u]);
    Vec3d p;
    for (int k = 0; k < 3; ++k) {
        const double a = mesh.positions[u * 3 + k], b = mesh.positions[v * 3 + k];
        p[k] = a + static_cast<double>(t) * (b - a);
    }
    cx.points.push_back(p);
    cx.joins.emplace_back();
    return it->second;
}

// Walks from `start` along the first unvisited join of the last point until none is left.
std::vector<std::uint32_t> trace_chain(const Crossings& cx, std::vector<std::uint8_t>& visited,
                                       std::uint32_t start, bool& closed) {
    // Every step marks a new point, so the walk ends. At a point with more than two joins it takes
    // the first free one and leaves the others to a later walk.
    std::vector<std::uint32_t> path{start};
    visited[start] = 1;
    for (;;) {
        const auto& next = cx.joins[path.back()];
        const auto it = std::find_if(next.begin(), next.end(), [&](auto j) { return !visited[j]; });
        if (it == next.end()) break;
        visited[*it] = 1;
        path.push_back(*it);
    }
    const auto& last = cx.joins[path.back()];
    // In a path of two points the last is joined to the start anyway, so closing takes at least
    // three.
    closed = path.size() >= 3 && std::find(last.begin(), last.end(), start) != last.end();
    return path;
}

}  // namespace

// Nodal mode has one level, the sign change at 0. Otherwise the levels are spread evenly from the
// 55th to the 95th percentile of the values, with weights rising from 0.5 to 1.
std::vector<CreaseLevel> crease_levels_of(std::span<const float> values, const BodyParams& params) {
    std::vector<CreaseLevel> levels;
    // Also protects sorted.size() - 1 below from wrapping.
    if (values.empty()) return levels;
    if (body_params_get(params, "crease_mode") >= 0.5) {
        levels.push_back({0.0f, 1.0f});
        return levels;
    }
    // Negative settings become 0, and the loop still runs once, so 0 and 1 both give the single
    // 55th percentile level.
    const auto count = std::max<std::int64_t>(
        canvas::round_sat<std::int64_t>(body_params_get(params, "crease_levels")), 0);
    std::vector<float> sorted(values.begin(), values.end());
    // Plain < is no valid ordering for std::sort once a NaN is present; the key gives every float
    // a fixed place.
    std::sort(sorted.begin(), sorted.end(),
              [](float a, float b) { return total_order_key(a) < total_order_key(b); });
    const double top = static_cast<double>(sorted.size() - 1);
    for (std::int64_t k = 0; k < std::max<std::int64_t>(count, 1); ++k) {
        const double f = count < 2 ? 0.0 : static_cast<double>(k) / static_cast<double>(count - 1);
        // With 21 values and three levels, top is 20 and the indices are 11, 15 and 19. In a short
        // list several levels can land on the same value.
        const auto index = canvas::trunc_sat<std::size_t>((0.55 + 0.4 * f) * top);
        levels.push_back(
            {sorted[std::min(index, sorted.size() - 1)], static_cast<float>(0.5 + 0.5 * f)});
    }
    return levels;
}

// Collects crossings from the triangles, walks them into lines, then smooths, thins and fits each
// line. min_length is compared with the smoothed length, and tol is the distance the Bezier fit
// aims for.
std::vector<BodyCrease> crease_trace_level(const BodyMesh& mesh, std::span<const float> values,
                                           CreaseLevel level, float min_length, float tol) {
    // Triangles that name a vertex without a position or a value are skipped below.
    const std::size_t verts = std::min(mesh.positions.size() / 3, values.size());
    const float th = level.threshold;
    Crossings cx;
    const auto& idx = mesh.indices;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const std::uint32_t tri[3] = {idx[t], idx[t + 1], idx[t + 2]};
        if (tri[0] >= verts || tri[1] >= verts || tri[2] >= verts) continue;
        // A value equal to the threshold counts as above, so each vertex has one definite side and
        // a triangle has either no crossed edge or exactly two.
        const bool above[3] = {values[tri[0]] >= th, values[tri[1]] >= th, values[tri[2]] >= th};
        const int count = above[0] + above[1] + above[2];
        if (count == 0 || count == 3) continue;
        // The odd vertex is alone on its side of the level.
        int o = 0;
        while ((above[o] ? 1 : 2) != count) ++o;
        // Both crossed edges meet at the odd vertex. For above, above, below the count is 2, o
        // becomes 2 and the edges are 2-0 and 2-1.
        const std::uint32_t p = edge_point(cx, mesh, values, th, tri[o], tri[(o + 1) % 3]);
        const std::uint32_t q = edge_point(cx, mesh, values, th, tri[o], tri[(o + 2) % 3]);
        cx.joins[p].push_back(q);
        cx.joins[q].push_back(p);
    }

    std::vector<std::uint8_t> visited(cx.points.size(), 0);
    std::vector<std::pair<std::vector<std::uint32_t>, bool>> lines;
    // Free ends go first. The walk runs in one direction, so starting in the middle of an open
    // line would cut it in two.
    for (std::uint32_t i = 0; i < cx.points.size(); ++i)
        if (!visited[i] && cx.joins[i].size() == 1) {
            bool closed = false;
            auto path = trace_chain(cx, visited, i, closed);
            lines.emplace_back(std::move(path), closed);
        }
    // What remains has no unvisited free end; a simple loop may start at any of its points.
    for (std::uint32_t i = 0; i < cx.points.size(); ++i)
        if (!visited[i]) {
            bool closed = false;
            auto path = trace_chain(cx, visited, i, closed);
            lines.emplace_back(std::move(path), closed);
        }

    std::vector<BodyCrease> out;
    const double err2 = static_cast<double>(tol) * static_cast<double>(tol);
    for (const auto& [path, closed] : lines) {
        std::vector<Vec3d> pts;
        pts.reserve(path.size() + 1);
        for (const std::uint32_t i : path) pts.push_back(cx.points[i]);
        if (pts.size() >= 3) {
            smooth_polyline(pts, closed);
            // The start is repeated after smoothing, so that the fitted curve ends exactly where
            // it began.
            if (closed) pts.push_back(pts.front());
        }
        // Where a vertex lies on the level, several crossings can fall on almost the same spot.
        // Dropping near repeats keeps the end directions below from being taken between coincident
        // points.
        std::vector<Vec3d> kept;
        for (const Vec3d& p : pts)
            if (kept.empty() || !(distance(p, kept.back()) < 1e-6)) kept.push_back(p);
        double length = 0;
        for (std::size_t i = 1; i < kept.size(); ++i) length += distance(kept[i - 1], kept[i]);
        // Lines of two points go even when min_length is 0.
        if (kept.size() < 3 || length < static_cast<double>(min_length)) continue;
        const std::size_t n = kept.size();
        std::vector<Vec3d> controls;
        // Both directions point into the line, so the second runs backwards from the last point;
        // the fit takes the tolerance squared.
        bezier_fit_cubic(kept, unit_or_zero(kept[0], kept[1]),
                         unit_or_zero(kept[n - 1], kept[n - 2]), err2, controls);
        BodyCrease c;
        c.controls.reserve(controls.size() * 3);
        for (const Vec3d& p : controls)
            for (int k = 0; k < 3; ++k) c.controls.push_back(static_cast<float>(p[k]));
        c.level = level.threshold;
        c.weight = level.weight;
        c.length = static_cast<float>(length);
        c.closed = closed;
        out.push_back(std::move(c));
    }
    return out;
}

// Gives k points per segment plus the end of the last one, with k = 0 treated as 1: two segments
// at k = 8 give 17 points.
std::vector<float> crease_sample_points(std::span<const float> controls, std::uint64_t k) {
    const std::uint64_t steps = std::max<std::uint64_t>(k, 1);
    const std::size_t segments = controls.size() / 12;
    std::vector<float> out;
    if (segments == 0) return out;
    out.reserve((segments * steps + 1) * 3);
    for (std::size_t s = 0; s < segments; ++s) {
        const float* c = &controls[s * 12];
        // The step stops short of the segment's end, because the next segment's first sample is
        // that same point.
        for (std::uint64_t j = 0; j < steps; ++j) {
            const double r = static_cast<float>(j) / static_cast<float>(steps);
            const double v = 1 - r;
            // Weights of the four control points: 1/8, 3/8, 3/8, 1/8 in the middle of the segment.
            const double b[4] = {v * v * v, 3 * r * v * v, 3 * r * r * v, r * r * r};
            for (int a = 0; a < 3; ++a)
                out.push_back(static_cast<float>(b[0] * c[a] + b[1] * c[3 + a] + b[2] * c[6 + a] +
                                                 b[3] * c[9 + a]));
        }
    }
    // Counted from the last whole segment, so stray floats behind it are ignored; for two segments
    // this is float 21.
    const float* last = &controls[segments * 12 - 3];
    out.insert(out.end(), last, last + 3);
    return out;
}

}  // namespace zunt::body
