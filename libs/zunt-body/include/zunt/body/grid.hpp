#pragma once
// Public interface: masks and exact distances on a sampling grid (`GridSpec`).
//
// A mask is one byte a sample (0 or 1) in the grid's order. The distance transform is the exact
// Euclidean one, computed as three 1-D passes of the lower envelope of parabolas (one along each
// axis), each line of a pass independent of every other, so the lines run on the worker pool and
// the result is the same for any number of workers. Distances are in samples; every pass is 32-bit
// float arithmetic in a fixed order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zunt/body/humanoid.hpp"

namespace zunt::body {

using Mask = std::vector<std::uint8_t>;

// nx·ny·nz, or none when that many floats would not fit in memory's address range.
std::optional<std::size_t> grid_sample_count(const GridSpec& grid);

// `count` times, in place: every clear sample whose face neighbour (±x, ±y, ±z, inside the grid)
// was set before the pass becomes set. A mask that is not one byte a sample is left alone.
void mask_dilate(Mask& mask, const GridSpec& grid, std::uint64_t count);

// For every sample, the Euclidean distance in samples to the nearest set sample of `mask`; 1e10
// (the square root of the "far" value 1e20) where the mask has no set sample at all. `mask` must
// hold one byte a sample.
std::vector<float> distance_transform(const Mask& mask, const GridSpec& grid);

}  // namespace zunt::body
