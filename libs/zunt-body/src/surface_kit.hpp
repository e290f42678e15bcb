#pragma once
// The mesh and grid helpers that crease detection and surface detail share: vertex normals,
// planar texture coordinates, vertex neighbour lists and the trilinear sample of a per-node grid
// field. Internal to the body library.
//
// Normals are area-weighted sums of the unnormalised face normals, so large triangles weigh more
// and the result does not depend on how a surface was split; a vertex whose sum vanishes points
// up. Neighbour lists are sorted and free of repeats, so every pass that walks them visits the
// same vertices in the same order on every machine.

#include <cstdint>
#include <span>
#include <vector>

#include "zunt/body/humanoid.hpp"

namespace zunt::body {

// Unit vertex normals of the triangles: one x, y, z per vertex; (0, 1, 0) where the sum is
// shorter than 1e-20 and everywhere for fewer than three indices. Triangles naming a vertex
// past the list are left out.
std::vector<float> surface_normals(std::span<const float> positions,
                                   std::span<const std::uint32_t> indices);

// u, v per vertex: x and y mapped onto 0..1 over the mesh's extent (at least 1e-6 a side), NaN
// coordinates left out of the extent.
std::vector<float> surface_uvs(std::span<const float> positions);

// For vertex v, neighbours[offsets[v] .. offsets[v + 1]) in ascending order, each once.
struct VertexNeighbours {
    std::vector<std::uint32_t> offsets;  // vertex count + 1 entries
    std::vector<std::uint32_t> neighbours;
};
VertexNeighbours surface_neighbours(std::size_t vertex_count,
                                    std::span<const std::uint32_t> indices);

// The trilinear value of a per-node field at a position in grid units (each coordinate clamped
// to the grid); 0 when the field is shorter than the grid or the grid is empty.
float surface_grid_sample(const GridSpec& grid, std::span<const float> values, float gx, float gy,
                          float gz);

}  // namespace zunt::body
