#pragma once
// Public interface: the geometry of every body grid and the two ways of reading a per-node field
// between its nodes.
//
// A `VoxelGrid` is the rest body's `GridSpec` under the name the simulation uses: node counts,
// the position of node (0, 0, 0) and one spacing, nodes stored x fastest. A `GridStencil` is the
// eight-node trilinear footprint of a world position, worked out once so that a source or a
// microphone costs eight multiply-adds a step; `grid_sample` blends a field at a position given in
// grid units. Both are 32-bit arithmetic, and both keep every access inside the grid whatever the
// position: a coordinate past the grid is clamped to its edge, and one that is not finite reads
// node 0 on that axis.

#include <array>
#include <cstdint>
#include <span>

#include "zunt/body/humanoid.hpp"

namespace zunt::body {

using VoxelGrid = GridSpec;

// The eight corners in the order (x0,y0,z0), (x1,y0,z0), (x0,y1,z0), (x1,y1,z0), then the same
// four at z1; the weights are the products of the axis fractions and sum to 1.
struct GridStencil {
    std::array<std::uint64_t, 8> index{};
    std::array<float, 8> weight{};
};

// Node count of a grid (nx·ny·nz).
std::uint64_t grid_node_count(const VoxelGrid& g);

// Stencil of a world position: per axis g = (position − origin)/h clamped to [0, n − 1.001],
// corner i0 = floor(g), i1 = min(i0 + 1, n − 1), fraction g − i0.
GridStencil grid_stencil(const VoxelGrid& g, std::array<float, 3> position);

// Σ values[index]·weight over the stencil, corners in order.
float stencil_read(const GridStencil& s, std::span<const float> values);

// The field's trilinear value at a position in grid units (each coordinate clamped to
// [0, n − 1]), blended along x, then y, then z. `values` holds one value a node; 0 when it holds
// fewer or the grid has no nodes.
float grid_sample(const VoxelGrid& g, std::span<const float> values, std::array<float, 3> pos);

}  // namespace zunt::body
