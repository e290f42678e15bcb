// Collision sets: building the grid, box queries, rays and sphere pushes.
#include "runtime/game3d/collision_set.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "runtime/game3d/args.hpp"

namespace zunt::game3d {
namespace {

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 add_scaled(const Vec3& a, const Vec3& b, float k) {
    return {a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k};
}
float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::int32_t floor_cell(float v, float cell) {
    const float f = std::floor(v / cell);
    if (std::isnan(f)) return 0;
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

// Cells per axis of the inclusive block lo..hi (0 when inverted).
double block_cells(const Cell& lo, const Cell& hi) {
    double n = 1.0;
    for (int a = 0; a < 3; ++a)
        n *= std::max<double>(0.0, static_cast<double>(hi[a]) - lo[a] + 1.0);
    return n;
}

bool in_block(const Cell& c, const Cell& lo, const Cell& hi) {
    for (int a = 0; a < 3; ++a)
        if (c[a] < lo[a] || c[a] > hi[a]) return false;
    return true;
}

// Advances the query stamp; on the counter's wrap every stamp is cleared first, so a triangle
// last stamped four billion queries ago is never mistaken for one already reported.
std::uint32_t next_stamp(CollisionSet& s) {
    if (s.stamps.size() != s.triangles.size()) s.stamps.assign(s.triangles.size(), 0u);
    if (++s.stamp == 0) {
        std::fill(s.stamps.begin(), s.stamps.end(), 0u);
        s.stamp = 1;
    }
    return s.stamp;
}

// The Moller-Trumbore distance along the unit direction d to the triangle, NaN when it is missed:
// a determinant under 1e-9 in size, or barycentric u, v outside the triangle.
float ray_distance(const std::array<Vec3, 3>& t, const Vec3& o, const Vec3& d) {
    constexpr float kMiss = std::numeric_limits<float>::quiet_NaN();
    const Vec3 e1 = sub(t[1], t[0]), e2 = sub(t[2], t[0]);
    const Vec3 p = cross(d, e2);
    const float det = dot(e1, p);
    if (std::abs(det) < 1e-9f) return kMiss;
    const Vec3 sv = sub(o, t[0]);
    const float u = dot(sv, p) / det;
    if (!(u >= 0.0f && u <= 1.0f)) return kMiss;
    const Vec3 q = cross(sv, e1);
    const float v = dot(d, q) / det;
    if (!(v >= 0.0f && u + v <= 1.0f)) return kMiss;
    return dot(e2, q) / det;
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The dense table allows this many cells per occupied one (plus a small floor).
constexpr double kDenseCellsPerOccupied = 8.0;
// The build counts entries in a table over the cells' whole block when it has at most this
// many cells per entry (plus the same floor); sparser sets sort their entries instead.
constexpr double kCountCellsPerEntry = 2.0;
constexpr double kDenseFloor = 4096.0;

// A triangle's block of cells, inclusive.
struct Block {
    Cell lo, hi;
};

// The cells of the triangle's bounding box. Worked out again wherever it is needed: storing
// one per triangle costs more in fresh memory than the divisions cost.
Block block_of(const std::array<Vec3, 3>& t, float cell) {
    Vec3 lo = t[0], hi = t[0];
    for (int v = 1; v < 3; ++v)
        for (int a = 0; a < 3; ++a)
            lo[a] = std::min(lo[a], t[v][a]), hi[a] = std::max(hi[a], t[v][a]);
    return {cell_of(lo, cell), cell_of(hi, cell)};
}

// Calls `fn` with each cell of the block in (i, j, k) order.
template <class Fn>
void for_each_block_cell(const Block& b, Fn&& fn) {
    for (std::int64_t i = b.lo[0]; i <= b.hi[0]; ++i)
        for (std::int64_t j = b.lo[1]; j <= b.hi[1]; ++j)
            for (std::int64_t k = b.lo[2]; k <= b.hi[2]; ++k)
                fn(Cell{static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                        static_cast<std::int32_t>(k)});
}

// The index of cell c in the dense table of s (c inside its block).
std::size_t dense_index(const CollisionSet& s, const Cell& c) {
    return (static_cast<std::size_t>(c[0] - s.dense_lo[0]) *
                static_cast<std::size_t>(s.dense_size[1]) +
            static_cast<std::size_t>(c[1] - s.dense_lo[1])) *
               static_cast<std::size_t>(s.dense_size[2]) +
           static_cast<std::size_t>(c[2] - s.dense_lo[2]);
}

void set_dense_block(CollisionSet& s, const Cell& lo, const Cell& hi) {
    s.dense_lo = lo;
    for (int a = 0; a < 3; ++a) s.dense_size[a] = hi[a] - lo[a] + 1;
}

// Fills the occupied cells and their lists from a table over the block lo..hi counting each
// cell's entries: the table is walked in (i, j, k) order, and the triangles, taken in
// increasing order, are written at their cells' cursors. The table stays as the dense table
// when the occupied cells fill enough of it.
void fill_counted(CollisionSet& s, const Cell& lo, const Cell& hi, std::size_t entries) {
    set_dense_block(s, lo, hi);
    std::vector<std::uint32_t> table(static_cast<std::size_t>(block_cells(lo, hi)), 0u);
    for (const auto& t : s.triangles)
        for_each_block_cell(block_of(t, s.cell),
                            [&](const Cell& c) { ++table[dense_index(s, c)]; });
    std::size_t occupied = 0;
    for (const std::uint32_t n : table) occupied += n != 0;
    s.occupied.reserve(occupied);
    s.starts.reserve(occupied + 1);
    std::uint32_t total = 0, o = 0;
    std::size_t idx = 0;
    for (std::int64_t i = lo[0]; i <= hi[0]; ++i)
        for (std::int64_t j = lo[1]; j <= hi[1]; ++j)
            for (std::int64_t k = lo[2]; k <= hi[2]; ++k, ++idx) {
                if (table[idx] == 0) continue;
                s.occupied.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                                      static_cast<std::int32_t>(k)});
                s.starts.push_back(total);
                total += table[idx];
                table[idx] = ++o;
            }
    // Each list's start serves as its cursor and stops at the next list's start.
    s.entries.resize(entries);
    for (std::uint32_t t = 0; t < s.triangles.size(); ++t)
        for_each_block_cell(block_of(s.triangles[t], s.cell), [&](const Cell& c) {
            s.entries[s.starts[table[dense_index(s, c)] - 1]++] = t;
        });
    s.starts.insert(s.starts.begin(), 0u);
    if (static_cast<double>(table.size()) <=
        kDenseCellsPerOccupied * static_cast<double>(occupied) + kDenseFloor)
        s.dense = std::move(table);
    else
        s.dense_lo = {}, s.dense_size = {};
}

// Fills the occupied cells and their lists by sorting every (cell, triangle) entry, then builds
// the dense table over the occupied cells' block when that block is small enough.
void fill_sorted(CollisionSet& s, std::size_t entries) {
    struct Entry {
        Cell c;
        std::uint32_t t;
        bool operator<(const Entry& o) const { return c != o.c ? c < o.c : t < o.t; }
    };
    std::vector<Entry> all;
    all.reserve(entries);
    for (std::uint32_t t = 0; t < s.triangles.size(); ++t)
        for_each_block_cell(block_of(s.triangles[t], s.cell), [&](const Cell& c) {
            all.push_back({c, t});
        });
    std::sort(all.begin(), all.end());
    s.entries.reserve(entries);
    for (std::size_t e = 0; e < all.size(); ++e) {
        if (e == 0 || all[e].c != all[e - 1].c) {
            s.occupied.push_back(all[e].c);
            s.starts.push_back(static_cast<std::uint32_t>(e));
        }
        s.entries.push_back(all[e].t);
    }
    s.starts.push_back(static_cast<std::uint32_t>(all.size()));
    if (s.occupied.empty()) return;
    Cell lo = s.occupied.front(), hi = lo;
    for (const Cell& c : s.occupied)
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
    const double cells = block_cells(lo, hi);
    if (cells > kDenseCellsPerOccupied * static_cast<double>(s.occupied.size()) + kDenseFloor)
        return;
    set_dense_block(s, lo, hi);
    s.dense.assign(static_cast<std::size_t>(cells), 0u);
    for (std::uint32_t o = 0; o < s.occupied.size(); ++o)
        s.dense[dense_index(s, s.occupied[o])] = o + 1;
}

// The list of the occupied cell o.
std::span<const std::uint32_t> cell_list(const CollisionSet& s, std::size_t o) {
    return {s.entries.data() + s.starts[o], s.entries.data() + s.starts[o + 1]};
}

// True when the box of cells c0..c1 is too large for the grid to help: the product of the index
// differences, wrapping in 64 bits as it always has, is 4097 or more.
bool whole_set(const Cell& c0, const Cell& c1) {
    std::uint64_t product = 1;
    for (int a = 0; a < 3; ++a)
        product *= static_cast<std::uint64_t>(static_cast<std::int64_t>(c1[a]) - c0[a]);
    return static_cast<std::int64_t>(product) >= 4097;
}

// Calls `fn` with the occupied index of each occupied cell of the block c0..c1, in (i, j, k)
// order.
template <class Fn>
void for_each_cell(const CollisionSet& s, const Cell& c0, const Cell& c1, Fn&& fn) {
    if (c1[0] < c0[0] || c1[1] < c0[1] || c1[2] < c0[2] || s.occupied.empty()) return;
    const auto begin = s.occupied.begin();
    if (block_cells(c0, c1) > static_cast<double>(s.occupied.size())) {
        const auto first = std::lower_bound(begin, s.occupied.end(),
                                            Cell{c0[0], std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::min()});
        for (auto it = first; it != s.occupied.end() && (*it)[0] <= c1[0]; ++it)
            if (in_block(*it, c0, c1)) fn(static_cast<std::size_t>(it - begin));
        return;
    }
    if (s.dense.empty()) {
        for (std::int64_t i = c0[0]; i <= c1[0]; ++i)
            for (std::int64_t j = c0[1]; j <= c1[1]; ++j)
                for (std::int64_t k = c0[2]; k <= c1[2]; ++k) {
                    const Cell c = {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                                    static_cast<std::int32_t>(k)};
                    const auto it = std::lower_bound(begin, s.occupied.end(), c);
                    if (it != s.occupied.end() && *it == c)
                        fn(static_cast<std::size_t>(it - begin));
                }
        return;
    }
    // Only the part of the block inside the dense table can hold occupied cells.
    std::array<std::int64_t, 3> from, to;
    for (int a = 0; a < 3; ++a) {
        from[a] = std::max<std::int64_t>(c0[a], s.dense_lo[a]);
        to[a] = std::min<std::int64_t>(c1[a], std::int64_t{s.dense_lo[a]} + s.dense_size[a] - 1);
        if (from[a] > to[a]) return;
    }
    const auto ny = static_cast<std::size_t>(s.dense_size[1]);
    const auto nz = static_cast<std::size_t>(s.dense_size[2]);
    for (std::int64_t i = from[0]; i <= to[0]; ++i)
        for (std::int64_t j = from[1]; j <= to[1]; ++j) {
            const std::uint32_t* row =
                s.dense.data() + (static_cast<std::size_t>(i - s.dense_lo[0]) * ny +
                                  static_cast<std::size_t>(j - s.dense_lo[1])) *
                                     nz;
            for (std::int64_t k = from[2]; k <= to[2]; ++k)
                if (const std::uint32_t o = row[k - s.dense_lo[2]]) fn(std::size_t{o} - 1);
        }
}

}  // namespace

Cell cell_of(const Vec3& p, float cell) {
    return {floor_cell(p[0], cell), floor_cell(p[1], cell), floor_cell(p[2], cell)};
}

Result<CollisionSet> build_collision_set(const MeshModel& m, const Placement& p) {
    CollisionSet s;
    std::size_t count = 0;
    for (std::size_t gi = 0; gi < m.groups.size(); ++gi)
        if (!p.group || *p.group == gi) count += m.groups[gi].triangles.size();
    s.triangles.reserve(count);
    s.normals.reserve(count);
    std::vector<Vec3> placed;  // the group's positions in world space, each placed once
    for (std::size_t gi = 0; gi < m.groups.size(); ++gi) {
        if (p.group && *p.group != gi) continue;
        const MeshGroup& grp = m.groups[gi];
        placed.resize(grp.positions.size());
        for (std::size_t v = 0; v < placed.size(); ++v) {
            const auto& q = grp.positions[v];
            const Vec3 r = rotate(p.rotation, q[0], q[1], q[2]);
            placed[v] = {p.scale * r[0] + p.offset[0], p.scale * r[1] + p.offset[1],
                         p.scale * r[2] + p.offset[2]};
        }
        for (const auto& t : grp.triangles) {
            const std::array<Vec3, 3> w = {placed[t[0]], placed[t[1]], placed[t[2]]};
            const Vec3 n = cross(sub(w[1], w[0]), sub(w[2], w[0]));
            const float len2 = dot(n, n);
            if (!(len2 >= 1e-12f)) continue;
            const float len = std::sqrt(len2);
            s.triangles.push_back(w);
            s.normals.push_back({n[0] / len, n[1] / len, n[2] / len});
        }
    }
    s.cell = p.cell >= 0.5f ? p.cell : 0.5f;
    double entries = 0.0;
    Cell lo{}, hi{};
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
        const Block b = block_of(s.triangles[t], s.cell);
        entries += block_cells(b.lo, b.hi);
        if (t == 0) lo = b.lo, hi = b.hi;
        for (int a = 0; a < 3; ++a)
            lo[a] = std::min(lo[a], b.lo[a]), hi[a] = std::max(hi[a], b.hi[a]);
    }
    if (entries > static_cast<double>(kMaxCellEntries))
        return std::unexpected(
            fmt::format("grid too large ({:.0f} cell entries); use a larger cell size", entries));
    const auto n = static_cast<std::size_t>(entries);
    if (s.triangles.empty())
        s.starts.assign(1, 0);
    else if (block_cells(lo, hi) <= kCountCellsPerEntry * entries + kDenseFloor)
        fill_counted(s, lo, hi, n);
    else
        fill_sorted(s, n);
    return s;
}

std::vector<std::uint32_t> spatial_query(CollisionSet& s, const Vec3& lo, const Vec3& hi) {
    const std::uint32_t stamp = next_stamp(s);
    const Cell c0 = cell_of(lo, s.cell), c1 = cell_of(hi, s.cell);
    std::vector<std::uint32_t> out;
    if (whole_set(c0, c1)) {
        out.resize(s.triangles.size());
        for (std::uint32_t t = 0; t < out.size(); ++t) out[t] = t;
        return out;
    }
    for_each_cell(s, c0, c1, [&](std::size_t o) {
        for (std::uint32_t t : cell_list(s, o))
            if (s.stamps[t] != stamp) s.stamps[t] = stamp, out.push_back(t);
    });
    return out;
}

std::optional<RayHit> collision_ray(CollisionSet& s, const Vec3& origin, const Vec3& dir,
                                    float max_distance) {
    const float len = std::sqrt(dot(dir, dir));
    const Vec3 d =
        len <= 1e-9f ? Vec3{0.0f, -1.0f, 0.0f} : Vec3{dir[0] / len, dir[1] / len, dir[2] / len};
    const Vec3 end = add_scaled(origin, d, max_distance);
    Vec3 lo, hi;
    for (int a = 0; a < 3; ++a)
        lo[a] = std::min(origin[a], end[a]), hi[a] = std::max(origin[a], end[a]);
    // The cells' lists are read in query order. A triangle met again in a later cell gives the
    // same distance, which never beats the best so far, so no stamps.
    float best = max_distance;
    std::uint32_t hit = kNone;
    const auto test = [&](const std::array<Vec3, 3>& tri, std::uint32_t t) {
        const float dist = ray_distance(tri, origin, d);
        if (dist > 0.0001f && dist < best) best = dist, hit = t;
    };
    const Cell c0 = cell_of(lo, s.cell), c1 = cell_of(hi, s.cell);
    if (whole_set(c0, c1)) {
        for (std::uint32_t t = 0; t < s.triangles.size(); ++t) test(s.triangles[t], t);
    } else {
        for_each_cell(s, c0, c1, [&](std::size_t o) {
            for (std::uint32_t t : cell_list(s, o)) test(s.triangles[t], t);
        });
    }
    if (hit == kNone) return std::nullopt;
    return RayHit{best, s.normals[hit]};
}

Vec3 closest_point_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const Vec3 bp = sub(p, b);
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return add_scaled(a, ab, d1 / (d1 - d3));
    const Vec3 cp = sub(p, c);
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return add_scaled(a, ac, d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return add_scaled(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return add_scaled(add_scaled(a, ab, vb * denom), ac, vc * denom);
}

SpherePush collision_sphere(CollisionSet& s, const Vec3& centre, float radius) {
    const float r = radius > 0.001f ? radius : 0.001f;
    SpherePush out{centre, {0, 0, 0}, 0, 0.0f};
    Vec3 total{0, 0, 0};
    for (int pass = 0; pass < 4; ++pass) {
        const Vec3& o = out.centre;
        const auto candidates =
            spatial_query(s, {o[0] - r, o[1] - r, o[2] - r}, {o[0] + r, o[1] + r, o[2] + r});
        if (candidates.empty()) break;
        bool pushed = false;
        for (std::uint32_t t : candidates) {
            const auto& [a, b, c] = s.triangles[t];
            const Vec3 e = sub(out.centre, closest_point_on_triangle(out.centre, a, b, c));
            const float e2 = dot(e, e);
            if (!(e2 < r * r)) continue;
            const float len = std::sqrt(e2);
            const Vec3 n = len > 1e-5f ? Vec3{e[0] / len, e[1] / len, e[2] / len} : s.normals[t];
            const float push = r - len;
            out.centre = add_scaled(out.centre, n, push);
            total = add_scaled(total, n, push);
            ++out.hits;
            out.depth = std::max(out.depth, push);
            pushed = true;
        }
        if (!pushed) break;
    }
    if (out.hits > 0) {
        const float len = std::sqrt(dot(total, total));
        out.normal = len > 1e-9f ? Vec3{total[0] / len, total[1] / len, total[2] / len}
                                 : Vec3{0.0f, -1.0f, 0.0f};
    }
    return out;
}

}  // namespace zunt::game3d
