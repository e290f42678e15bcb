#pragma once
// Public interface: the mesh of a ready-made 3D shape and the operations every shape generator
// builds it from.
//
// A shape is made in model space around the origin, mostly within -1..1 on every axis, with the Y
// axis as the axis of every shape of revolution. Generators are pure functions of their (already
// defaulted and clamped) parameters, so a mesh can be cached and copied; the copy is then placed in
// the world in place. Wireframe edges are kept as their own list because polygon faces list their
// outline (a cube edge appears twice) while triangulated surfaces list each triangle edge once.
// All arithmetic is single precision.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::shapes {

using Vec3f = std::array<float, 3>;

struct ShapeMesh {
    std::vector<Vec3f> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;  // filled faces
    std::vector<std::array<std::uint32_t, 2>> edges;      // wireframe segments, as generated
    std::vector<Vec3f> normals;  // one per vertex once placed; empty as generated and cached

    bool operator==(const ShapeMesh&) const = default;
};

// Placement of a shape: position, scale, then rotation angles (radians) about X, Y and Z.
struct ShapeTransform {
    Vec3f position{0.0f, 0.0f, 0.0f};
    Vec3f scale{1.0f, 1.0f, 1.0f};
    Vec3f rotation{0.0f, 0.0f, 0.0f};
};

// pi as the shapes use it (single precision) and the right angle of the composite shapes.
inline constexpr float kShapePi = 3.1415927f;
inline constexpr float kShapeHalfPi = 1.5707964f;

// The angle of step k of n around a full circle: (k / n) * 2 * pi.
float circle_step_angle(std::uint32_t k, std::uint32_t n) noexcept;

// A convex polygon p0..p(n-1), n >= 3: the fan triangles (p0, p(k-1), p(k)) for k = 2..n-1 and
// the outline edges (p(k), p(k+1)) then the closing edge (p(n-1), p0), nothing deduplicated.
void mesh_add_polygon(ShapeMesh& mesh, std::span<const std::uint32_t> indices);

// Appends every undirected edge of the triangles once, as (smaller, larger), in order of first
// appearance; edges listed before the call are neither consulted nor removed.
void mesh_edges_from_triangles(ShapeMesh& mesh);

// Appends `src` with its indices shifted past the vertices `dst` already has; normals untouched.
void mesh_append(ShapeMesh& dst, const ShapeMesh& src);

// Scales, rotates about X, then Y, then Z, then translates every position in place.
void mesh_transform(ShapeMesh& mesh, const ShapeTransform& t);

// The outward normal of triangle (a, b, c), not normalised: its length is twice the area. Every
// generator winds its triangles clockwise as seen from outside the solid, so this is
// (c - a) x (b - a).
Vec3f shape_face_normal(const Vec3f& a, const Vec3f& b, const Vec3f& c) noexcept;

// Turns every triangle the other way round (its last two corners swapped); edges stay as they are.
// Generators whose tables or bands run anticlockwise from outside finish with it.
void mesh_flip_winding(ShapeMesh& mesh) noexcept;

// Replaces the normals by area-weighted vertex normals of the triangles, each normalised unless
// shorter than 1e-8. Throws std::out_of_range on a triangle index past the positions.
void shape_smooth_normals(ShapeMesh& mesh);

// Triangles joining grid rows r and r + 1 of m + 1 points each (the seam point duplicated).
void mesh_grid_band(ShapeMesh& mesh, std::uint32_t r, std::uint32_t m);

// Triangles joining the closed loops of m points starting at indices b and b2.
void mesh_tube_band(ShapeMesh& mesh, std::uint32_t b, std::uint32_t b2, std::uint32_t m);

}  // namespace zunt::shapes
