#pragma once
// Public interface: the rest-body cache. Meshing, simulating and listening all start from the body
// at rest sampled as a signed distance grid; it is built once, on first need, from the active
// model's enabled parts or the parametric humanoid, and kept until a change of what it depends on
// drops it.
//
// The grid's spacing is the wave grid's divided by the "up" refinement, and every count n keeps
// (n - 1) a multiple of it, so the wave grid's nodes are exactly every up-th rest node. A grid of
// more than 80,000,000 samples is refused before anything is allocated.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

inline constexpr std::uint64_t kRestGridMaxSamples = 80'000'000;

// Builds the cache when it is absent; does nothing when it is present. On failure the state is
// unchanged and the message says why ("body has no triangles", "grid of {nx}x{ny}x{nz} cells is
// too large; lower sr or margin").
Result<void> rest_body_ensure(BodyState& st);

// The active model's enabled geometry scaled to the "height" parameter, standing on y = 0 and
// centred on the y axis, with its joints moved alike; none when no model is active.
std::optional<std::pair<std::vector<float>, std::vector<BodyJoint>>> rest_body_soup(
    const BodyState& st);

// Per-axis least and greatest corner coordinates of a soup (x, y, z triples), NaN skipped: lo is
// +inf and hi -inf on an axis without a number.
struct SoupBounds {
    std::array<float, 3> lo, hi;
};
SoupBounds soup_bounds(std::span<const float> soup);

// The soup without its triangles that have a corner coordinate that is not a finite number (and
// without an incomplete last triangle): such a triangle has no place on a grid, and one infinite
// corner would stretch the body's bounds past any grid.
std::vector<float> soup_finite_triangles(std::span<const float> soup);

// Why a soup of finite triangles cannot be a body, or none when it can: "no triangles", "no
// volume (...)" when every corner is one point or lies on one line, "no height (...)" when every
// corner lies at one height: scaling such a soup to the body's height or voxelising it gives
// nothing. A soup that is only nearly so passes and meets the grid's own limits.
std::optional<std::string> soup_solid_fault(std::span<const float> soup);

}  // namespace zunt::body
