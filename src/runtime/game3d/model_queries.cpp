// Bounds, open edges and wall spots of a model's own geometry.
#include "runtime/game3d/model_queries.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace zunt::game3d {
namespace {

// Walks a model's groups to answer three read-only questions: its box, its open edges and its wall
// spots. Each query passes a lambda to for_each_group, which alone applies the group choice, so
// results gather across all the visited groups. Open edges are found by counting triangle sides
// under a hash of their rounded ends; wall spots come from face normals, filtered by steepness,
// height and distance from spots already kept. Triangle indices must lie within the group's
// positions and, for wall spots, within its normals.
template <typename F>
void for_each_group(const MeshModel& m, GroupChoice group, F&& f) {
    for (std::size_t i = 0; i < m.groups.size(); ++i)
        if (!group || *group == i) f(m.groups[i]);
}

using Quantised = std::array<std::int64_t, 3>;
using EdgeKey = std::array<std::int64_t, 6>;

std::int64_t quantise(float v) {
    // Points match by landing on the same step, not by distance: 0.024 gives 0.48 and rounds to 0,
    // while 0.026 gives 0.52 and rounds to 1.
    const float q = std::round(v * 20.0f);
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(q)) return 0;
    // Just under 2^63, so infinite or huge coordinates still convert to a valid integer.
    constexpr float kLimit = 9.2e18f;
    return static_cast<std::int64_t>(std::clamp(q, -kLimit, kLimit));
}

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& k) const noexcept {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::int64_t v : k) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ull;
        // Multiplication carries bits only upwards, so the high half is folded back into the low
        // bits.
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

}  // namespace

std::array<float, 6> model_bounds(const MeshModel& m, GroupChoice group) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::array<float, 6> b = {inf, inf, inf, -inf, -inf, -inf};
    for_each_group(m, group, [&](const MeshGroup& g) {
        // With the running bound as first argument, min and max keep it when a coordinate is NaN.
        for (const auto& p : g.positions)
            for (int a = 0; a < 3; ++a)
                b[a] = std::min(b[a], p[a]), b[a + 3] = std::max(b[a + 3], p[a]);
    });
    return b;
}

std::vector<float> model_open_edges(const MeshModel& m, GroupChoice group, std::size_t limit) {
    struct Edge {
        std::array<float, 3> a, b;
        std::uint32_t uses;
    };
    std::vector<Edge> edges;  // in the order first met
    // Holds positions in `edges`, which stay valid as the vector grows. One map serves all visited
    // groups, so a side shared by two groups counts twice.
    std::unordered_map<EdgeKey, std::size_t, EdgeKeyHash> index;
    for_each_group(m, group, [&](const MeshGroup& g) {
        for (const auto& t : g.triangles)
            for (int e = 0; e < 3; ++e) {
                const auto& pa = g.positions[t[e]];
                const auto& pb = g.positions[t[(e + 1) % 3]];
                Quantised qa = {quantise(pa[0]), quantise(pa[1]), quantise(pa[2])};
                Quantised qb = {quantise(pb[0]), quantise(pb[1]), quantise(pb[2])};
                // Neighbouring triangles often run along a side in opposite directions; sorting
                // the rounded ends gives both the same key. pa and pb stay unsorted for the
                // output.
                if (qb < qa) std::swap(qa, qb);
                const EdgeKey key = {qa[0], qa[1], qa[2], qb[0], qb[1], qb[2]};
                const auto [it, fresh] = index.try_emplace(key, edges.size());
                if (fresh)
                    edges.push_back({pa, pb, 1});
                else
                    ++edges[it->second].uses;
            }
    });
    std::vector<float> out;
    for (const Edge& e : edges) {
        if (out.size() / 6 >= limit) break;
        if (e.uses != 1) continue;
        out.insert(out.end(), e.a.begin(), e.a.end());
        out.insert(out.end(), e.b.begin(), e.b.end());
    }
    return out;
}

std::vector<float> model_wall_spots(const MeshModel& m, GroupChoice group, float spacing,
                                    float offset) {
    std::vector<float> out;
    std::vector<std::array<float, 3>> spots;
    for_each_group(m, group, [&](const MeshGroup& g) {
        for (const auto& t : g.triangles) {
            const auto &a = g.positions[t[0]], &b = g.positions[t[1]], &c = g.positions[t[2]];
            const std::array<float, 3> u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const std::array<float, 3> v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                      u[0] * v[1] - u[1] * v[0]};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A triangle without area gets a vertical normal, which the steepness test below then
            // rejects.
            n = len > 1e-9f ? std::array<float, 3>{n[0] / len, n[1] / len, n[2] / len}
                            : std::array<float, 3>{0.0f, -1.0f, 0.0f};
            // The negated comparison also drops a NaN normal.
            if (!(std::abs(n[1]) <= 0.3f)) continue;
            const auto& vn = g.normals[t[0]];
            if (n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2] < 0.0f) n = {-n[0], -n[1], -n[2]};
            const float top = std::max({a[1], b[1], c[1]});
            const float bottom = std::min({a[1], b[1], c[1]});
            // With offset 6 the face must be 7.2 tall, which leaves the spot at least 1.2 above
            // its bottom.
            if (!(top - bottom >= 1.2f * offset)) continue;
            const std::array<float, 3> s = {(a[0] + b[0] + c[0]) / 3.0f, top - offset,
                                            (a[2] + b[2] + c[2]) / 3.0f};
            // The first spot found wins; a later one is dropped only if it is close both
            // horizontally and in height.
            const bool crowded = std::any_of(spots.begin(), spots.end(), [&](const auto& o) {
                const float dx = s[0] - o[0], dz = s[2] - o[2];
                return dx * dx + dz * dz < spacing * spacing && std::abs(s[1] - o[1]) < spacing;
            });
            if (crowded) continue;
            spots.push_back(s);
            out.insert(out.end(), s.begin(), s.end());
            out.insert(out.end(), n.begin(), n.end());
        }
    });
    return out;
}

}  // namespace zunt::game3d
