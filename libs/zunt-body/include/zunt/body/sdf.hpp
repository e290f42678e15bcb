#pragma once
// Public interface: a triangle soup turned into a signed distance grid.
//
// Loaded bodies are only sets of triangles, often open and inconsistently oriented, so their
// inside is not read from the triangles: the surface is rasterised into a mask, small gaps are
// closed by growing it S + 0.5 samples in every direction (a Euclidean ball, not S face-neighbour
// steps, which reach only S/√3 along a diagonal), everything a flood fill from the grid's faces
// cannot reach is solid, and exact Euclidean distances on both sides of that boundary give the
// field. The surface is then moved back inward by the same S + 0.5 samples, so the two agree in
// every direction and a closed model comes back as its own shape. Surface samples far from any
// sample well inside the moved-back solid (open sheets, parts thinner than the seal) are kept as
// slabs, and the field is smoothed once along each axis. Every step writes disjoint samples and
// finishes before the next, so the field is the same for any number of workers.

#include <cstdint>
#include <span>
#include <vector>

#include "zunt/body/grid.hpp"
#include "zunt/body/humanoid.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// The samples the triangles pass through (nine floats a triangle; an incomplete last one is
// ignored): each triangle is sampled in rows parallel to its shortest edge, no more than 0.45 of
// a spacing apart along every edge and across (at most 4097 along an edge); points outside the
// grid are dropped.
Mask soup_surface_mask(std::span<const float> soup, const GridSpec& grid);

// The points soup_surface_mask takes: for a triangle of r rows and a steps across, the sum of
// ceil(k·a / r) + 1 over k = 0 .. r, about its area over the squared step plus its edges over the
// step. A sliver costs a few points per step of its length, but many large triangles repeated
// (one face of a million corners, fanned out) would still take hours; soup_to_sdf refuses a soup
// past the limit, a few seconds of work and some tens of times what the largest model of small
// triangles takes.
std::uint64_t soup_surface_samples(std::span<const float> soup, const GridSpec& grid);
inline constexpr std::uint64_t kSurfaceSampleLimit = std::uint64_t{1} << 28;

// The samples a flood fill from every clear sample on the grid's six faces reaches through clear
// samples of `walls`, stepping to face and edge neighbours (18): a gap between two grown surfaces
// that runs along a diagonal may be a single plane of samples that touch only at their edges.
// Walls grown by a ball of radius 1 or more are at least two samples thick across, more than such
// a step can cross.
Mask mask_outside(const Mask& walls, const GridSpec& grid);

// The signed distance field of the soup in metres, negative inside, with gaps of up to 2·seal
// clear samples between surface samples closed (along a grid line; alike along the diagonals).
// A surface sample stands for the cell above it, and the field comes back on the sample. Fails
// when the grid's samples would not fit in memory's address range, and with "the model's triangles
// need N surface samples, more than L" before any work past the sample limit.
Result<std::vector<float>> soup_to_sdf(std::span<const float> soup, const GridSpec& grid,
                                       std::uint64_t seal);

}  // namespace zunt::body
