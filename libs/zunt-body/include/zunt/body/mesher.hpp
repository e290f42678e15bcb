#pragma once
// Public interface: the body's triangle mesh from a signed field, and the operations that every
// producer of a mesh shares (normals, texture coordinates, vertex neighbours, bounds).
//
// A field sampled on a grid (negative inside, positive outside) is cut into six tetrahedra a cell
// around the cell's main diagonal; every crossed tetrahedron edge gets one vertex, found again
// through a map keyed by the edge's two node indices, so neighbouring cells share vertices and a
// closed field gives a closed mesh. Triangles are wound so that (b − a) × (c − a) points towards
// higher field values. The mesh is then smoothed (Taubin), optionally decimated by vertex
// clustering, and given normals and planar texture coordinates. Everything runs on one thread in
// 32-bit floats in a fixed order; the maps are only looked up, never walked, so the result
// depends on the inputs alone.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/body/humanoid.hpp"
#include "zunt/body/params.hpp"
#include "zunt/body/state.hpp"

namespace zunt::body {

// Meshes `field` (one value a node of `grid`, index x + nx·(y + ny·z)) at the "iso", "smooth" and
// "decimate" parameters of `params`. Never fails: a field without a crossing, or a grid thinner
// than two nodes on an axis, gives an empty mesh. A field shorter than the grid is a broken
// invariant (std::logic_error). With `closed`, tells whether the extracted surface was closed
// (mesh_is_closed) before the decimation, which may merge it into open or shared edges.
BodyMesh mesh_iso_surface(const BodyParams& params, std::span<const float> field,
                          const GridSpec& grid, bool* closed = nullptr);

// Area-weighted vertex normals, unit length; (0, 1, 0) where the sum vanishes.
void mesh_compute_normals(BodyMesh& mesh);

// Planar texture coordinates over the x-y extent: u from x, v from y (not flipped), each in 0..1.
void mesh_compute_uvs(BodyMesh& mesh);

// The vertices that share a triangle edge with each vertex, ascending, in compressed form: the
// neighbours of v are neighbours[offsets[v] .. offsets[v + 1]).
struct VertexNeighbours {
    std::vector<std::uint64_t> offsets;  // vertex count + 1 entries, from 0, non-decreasing
    std::vector<std::uint32_t> neighbours;
};
// An index at or beyond `vertex_count` is a broken invariant (std::logic_error).
VertexNeighbours mesh_vertex_neighbours(std::size_t vertex_count,
                                        std::span<const std::uint32_t> indices);

// Per-axis minimum and maximum of the positions (min x, min y, min z, max x, max y, max z), NaN
// skipped; +inf and -inf for a mesh without vertices.
std::array<float, 6> mesh_position_bounds(std::span<const float> positions);

// The bounds of the body's current mesh; none without a mesh.
std::optional<std::array<float, 6>> mesh_bounds(const BodyState& st);

// True when every undirected edge of the whole triangles is used by exactly two triangles; false
// for a mesh without triangles.
bool mesh_is_closed(std::span<const std::uint32_t> indices);

// A deep copy.
BodyMesh body_mesh_clone(const BodyMesh& mesh);

// Builds the rest body when needed and makes the mesh of its field the body's current mesh,
// dropping the displacement, the creases and the detail base and clearing the from-file flag.
// Fails with the rest body's message, "rest body missing", or when the field gives no surface
// or an open one (the current mesh is then kept).
Result<void> body_preview_mesh(BodyState& st);

}  // namespace zunt::body
