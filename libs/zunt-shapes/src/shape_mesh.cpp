// Shape mesh building blocks: polygon faces, unique triangle edges, appending, placing and smooth
// vertex normals.
#include "zunt/shapes/shape_mesh.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace zunt::shapes {

// Angle in radians of step k out of n around a circle: k = 1, n = 4 gives a quarter turn, pi / 2.
// n must not be 0.
float circle_step_angle(std::uint32_t k, std::uint32_t n) noexcept {
    return static_cast<float>(k) / static_cast<float>(n) * 2.0f * kShapePi;
}

// Splits the polygon into a fan around p[0], which suits convex outlines. Corners 0, 1, 2, 3 give
// triangles 0 1 2 and 0 2 3 and the four outline edges, without the diagonal. Edges shared with
// other polygons are added again.
void mesh_add_polygon(ShapeMesh& mesh, std::span<const std::uint32_t> p) {
    const std::size_t n = p.size();
    for (std::size_t k = 2; k < n; ++k) mesh.triangles.push_back({p[0], p[k - 1], p[k]});
    for (std::size_t k = 0; k + 1 < n; ++k) mesh.edges.push_back({p[k], p[k + 1]});
    if (n > 0) mesh.edges.push_back({p[n - 1], p[0]});
}

// Appends to the edges already there without comparing against them; only pairs met during this
// call are recognised as duplicates.
void mesh_edges_from_triangles(ShapeMesh& mesh) {
    // Seen pairs are chained per smaller index: a vertex has few neighbours, so a short walk
    // beats hashing every pair of a 65,536-triangle torus. The chains live in scratch kept by
    // the thread, since touching fresh memory costs more here than the walk itself.
    constexpr std::uint32_t kNone = 0xffffffffu;
    struct Seen {
        std::uint32_t hi, next;
    };
    thread_local std::vector<std::uint32_t> head;
    thread_local std::vector<Seen> seen;
    std::uint32_t top = 0;
    // The heads are sized by the largest index in use, so the positions are not consulted.
    for (const auto& t : mesh.triangles)
        for (std::uint32_t i : t) top = i > top ? i : top;
    head.assign(mesh.triangles.empty() ? 0 : std::size_t{top} + 1, kNone);
    seen.clear();
    // In a closed mesh each edge is shared by two triangles, hence 3 / 2 edges per triangle; an
    // open mesh has more and the vectors simply grow.
    seen.reserve(mesh.triangles.size() * 3 / 2 + 2);
    mesh.edges.reserve(mesh.edges.size() + mesh.triangles.size() * 3 / 2 + 2);
    auto add = [&](std::uint32_t a, std::uint32_t b) {
        // Ordering the pair makes both directions of an edge equal. Triangles 0 1 2 and 2 1 3
        // share 1 2, so they give five edges, not six.
        const std::uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
        for (std::uint32_t s = head[lo]; s != kNone; s = seen[s].next)
            if (seen[s].hi == hi) return;
        seen.push_back({hi, head[lo]});
        head[lo] = static_cast<std::uint32_t>(seen.size() - 1);
        mesh.edges.push_back({lo, hi});
    };
    for (const auto& t : mesh.triangles) {
        add(t[0], t[1]);
        add(t[1], t[2]);
        add(t[2], t[0]);
    }
}

// The offset is taken before the positions grow, so that src's indices land on its own copies.
// Normals are not appended; compute them afterwards. src must be a different mesh from dst.
void mesh_append(ShapeMesh& dst, const ShapeMesh& src) {
    const auto o = static_cast<std::uint32_t>(dst.positions.size());
    dst.positions.insert(dst.positions.end(), src.positions.begin(), src.positions.end());
    for (const auto& t : src.triangles) dst.triangles.push_back({t[0] + o, t[1] + o, t[2] + o});
    for (const auto& e : src.edges) dst.edges.push_back({e[0] + o, e[1] + o});
}

// Scales, then rotates about x, y and z in that order, then moves; another order would give a
// different placement. Normals are left as they were, so they have to be computed after this.
void mesh_transform(ShapeMesh& mesh, const ShapeTransform& t) {
    const float cx = std::cos(t.rotation[0]), sx = std::sin(t.rotation[0]);
    const float cy = std::cos(t.rotation[1]), sy = std::sin(t.rotation[1]);
    const float cz = std::cos(t.rotation[2]), sz = std::sin(t.rotation[2]);
    for (Vec3f& p : mesh.positions) {
        const float x1 = p[0] * t.scale[0], y1 = p[1] * t.scale[1], z1 = p[2] * t.scale[2];
        const float y2 = y1 * cx - z1 * sx;
        const float z2 = y1 * sx + z1 * cx;
        const float x3 = x1 * cy + z2 * sy;
        const float z3 = z2 * cy - x1 * sy;
        const float x4 = x3 * cz - y2 * sz;
        const float y4 = x3 * sz + y2 * cz;
        p = {x4 + t.position[0], y4 + t.position[1], z3 + t.position[2]};
    }
}

// The cross product (c - a) x (b - a), not normalised: its length is twice the triangle's area,
// and zero for a degenerate one. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1).
Vec3f shape_face_normal(const Vec3f& a, const Vec3f& b, const Vec3f& c) noexcept {
    const float ux = c[0] - a[0], uy = c[1] - a[1], uz = c[2] - a[2];
    const float vx = b[0] - a[0], vy = b[1] - a[1], vz = b[2] - a[2];
    return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

// Swapping two corners negates each face normal. Stored vertex normals do not follow, so flip
// before computing them.
void mesh_flip_winding(ShapeMesh& mesh) noexcept {
    for (auto& t : mesh.triangles) std::swap(t[1], t[2]);
}

// Sums the unnormalised face normals at each vertex, so larger triangles weigh more. Only
// triangles sharing an index are blended; vertices duplicated at one place keep separate normals.
void shape_smooth_normals(ShapeMesh& mesh) {
    std::vector<Vec3f> n(mesh.positions.size(), Vec3f{0.0f, 0.0f, 0.0f});
    const std::size_t count = mesh.positions.size();
    for (const auto& t : mesh.triangles) {
        if (t[0] >= count || t[1] >= count || t[2] >= count)
            throw std::out_of_range("shape triangle index past the vertices");
        const Vec3f& a = mesh.positions[t[0]];
        const Vec3f& b = mesh.positions[t[1]];
        const Vec3f& c = mesh.positions[t[2]];
        const Vec3f f = shape_face_normal(a, b, c);
        for (std::uint32_t i : t)
            for (int k = 0; k < 3; ++k) n[i][k] += f[k];
    }
    for (Vec3f& v : n) {
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Unused vertices and normals that cancel out keep their near-zero sum instead of being
        // divided by it.
        if (len > 1e-8f) v = {v[0] / len, v[1] / len, v[2] / len};
    }
    // Stored only at the end, so a bad index throws with the previous normals intact.
    mesh.normals = std::move(n);
}

// Joins rows r and r + 1 of a grid with m + 1 vertices per row, the last column having its own
// vertices. With r = 0 and m = 4 the rows start at 0 and 5, and the first cell is 0 5 1 and 1 5 6.
void mesh_grid_band(ShapeMesh& mesh, std::uint32_t r, std::uint32_t m) {
    const std::uint32_t s0 = r * (m + 1), s1 = (r + 1) * (m + 1);
    for (std::uint32_t j = 0; j < m; ++j) {
        mesh.triangles.push_back({s0 + j, s1 + j, s0 + j + 1});
        mesh.triangles.push_back({s0 + j + 1, s1 + j, s1 + j + 1});
    }
}

// Joins two rings of m vertices starting at b and b2, without a repeated seam vertex: the last
// cell wraps to the first. For b = 0, b2 = 4, m = 4 it is 3 7 0 and 0 7 4.
void mesh_tube_band(ShapeMesh& mesh, std::uint32_t b, std::uint32_t b2, std::uint32_t m) {
    for (std::uint32_t j = 0; j < m; ++j) {
        const std::uint32_t jn = j + 1 == m ? 0 : j + 1;
        mesh.triangles.push_back({b + j, b2 + j, b + jn});
        mesh.triangles.push_back({b + jn, b2 + j, b2 + jn});
    }
}

}  // namespace zunt::shapes
