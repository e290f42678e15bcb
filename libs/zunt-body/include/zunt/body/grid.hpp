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

// In place: every sample within Euclidean distance `radius` (in samples) of a set sample becomes
// set, so the mask grows alike in every direction. With `centred` the distance is measured to the
// centre of the cell above each set sample (half a sample further along every axis): the cell in
// which the surface that set it lies. Computed exactly, as three passes of per-axis costs in
// quarter samples over a window of the radius. A mask that is not one byte a sample, or a
// negative or NaN radius, leaves the mask alone.
void mask_dilate_ball(Mask& mask, const GridSpec& grid, double radius, bool centred);

// For every sample, the Euclidean distance in samples to the nearest set sample of `mask`; 1e10
// (the square root of the "far" value 1e20) where the mask has no set sample at all. `mask` must
// hold one byte a sample.
std::vector<float> distance_transform(const Mask& mask, const GridSpec& grid);

// `distance_transform` into `out`, resized to one float a sample: a caller that passes the same
// vector again reuses its memory instead of touching fresh pages.
void distance_transform_into(const Mask& mask, const GridSpec& grid, std::vector<float>& out);

}  // namespace zunt::body
