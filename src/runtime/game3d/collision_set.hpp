#pragma once
// Collision sets: a placed model frozen into world-space triangles with unit face normals and a
// uniform grid over them, and the queries scripts make of it: the triangles near a box, the
// first triangle along a ray, and a sphere pushed out of the geometry.
//
// Each triangle sits in every grid cell its bounding box touches, so a query visits only the
// cells of its own box. A triangle met in several cells is reported once per query through a
// per-triangle stamp compared with a counter that each query advances; nothing is cleared
// between queries. A box too large for the grid to help (its index differences multiply to 4097
// or more) tests every triangle; a box with more cells than the grid has occupied ones visits the
// occupied cells inside it instead, in the same order, so a long flat ray never walks millions of
// empty cells.
//
// The cell lists lie end to end in one array, in the occupied cells' order, with a dense table
// from cell to occupied index over the occupied cells' bounding block when that block is not
// much larger than the occupied count. The build counts each cell's entries first and then
// fills the lists in place, with no list per cell: over a table of the whole block when that
// block is small, by sorting the entries otherwise. Rays work out each triangle's edges as they
// meet it rather than keep a second copy of every triangle (fresh memory is most of a build's
// cost), and need no stamps: a triangle met twice cannot change their answer.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/game3d/model.hpp"
#include "zunt/common/result.hpp"

namespace zunt::game3d {

using Vec3 = std::array<float, 3>;
using Cell = std::array<std::int32_t, 3>;

struct CollisionSet {
    std::vector<std::array<Vec3, 3>> triangles;  // world space
    std::vector<Vec3> normals;                   // unit, one per triangle
    std::vector<std::uint32_t> stamps;           // one per triangle, made by the first box query
    std::vector<Cell> occupied;                  // the cells holding triangles, in (i, j, k) order
    // The occupied cells' lists of increasing triangle indices end to end: cell o's list is
    // entries[starts[o] .. starts[o+1]).
    std::vector<std::uint32_t> starts, entries;
    // Occupied index + 1 of each cell of the block dense_lo .. dense_lo + dense_size - 1 (0: an
    // empty cell); empty when that block is too large, and cells are then found by a binary
    // search of `occupied`.
    std::vector<std::uint32_t> dense;
    Cell dense_lo{}, dense_size{};
    float cell = 8.0f;
    std::uint32_t stamp = 0;
};

// Where a model is placed: scale × (rotation · p) + offset.
struct Placement {
    std::optional<std::size_t> group;  // none: every group
    Vec3 offset{};
    float scale = 1.0f;
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    float cell = 8.0f;
};

// A set grid cells hold more entries than this many is refused.
inline constexpr std::uint64_t kMaxCellEntries = 64u << 20;

// The set of the placed model's non-degenerate triangles. Error: "grid too large (N cell
// entries); use a larger cell size" past kMaxCellEntries.
Result<CollisionSet> build_collision_set(const MeshModel& m, const Placement& p);

// The cell of a point: floors saturated to i32, NaN 0.
Cell cell_of(const Vec3& p, float cell);

// The triangle indices whose cells meet the box, each once.
std::vector<std::uint32_t> spatial_query(CollisionSet& s, const Vec3& lo, const Vec3& hi);

struct RayHit {
    float distance;
    Vec3 normal;
};
// The nearest triangle along the ray within max distance, past 0.0001; a direction of length
// 1e-9 or less points down.
std::optional<RayHit> collision_ray(CollisionSet& s, const Vec3& origin, const Vec3& dir,
                                    float max_distance);

// The closest point of the triangle abc to p.
Vec3 closest_point_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

struct SpherePush {
    Vec3 centre;
    Vec3 normal;  // the direction of all pushes together
    std::uint32_t hits = 0;
    float depth = 0.0f;  // the largest single push
};
// The sphere pushed out of every triangle it overlaps, in at most 4 passes.
SpherePush collision_sphere(CollisionSet& s, const Vec3& centre, float radius);

}  // namespace zunt::game3d
