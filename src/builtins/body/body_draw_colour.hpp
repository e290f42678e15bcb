#pragma once
// The colour body_draw gives each triangle of the surface in its colouring modes: the base colour
// pulled warm or cool by the mean displacement (mode 2), the mean normal as a colour (3) or the
// base colour lit by a fixed key light (4).
//
// Each colouring has the plain formula for one triangle and a form for a run of triangles. The
// run form works four triangles at a time in vector lanes, with exactly the plain formula's
// operations in its order (the power function is the library's, lane by lane), so that both give
// the same bits; a run's last few triangles take the plain formula.

#include <cstdint>
#include <span>

#include "zunt/raster/lights.hpp"

namespace zunt::body_builtins {

// Mode 2: `base` pulled toward warm (m > 0) or cool (m < 0) by |m| up to 1.
std::uint32_t displacement_colour(std::uint32_t base, float m);

// Modes 3 and 4 from the sum of the triangle's corner normals.
std::uint32_t normal_colour(int mode, std::uint32_t base, const raster::Vec3& sum);

// out[k] = displacement_colour(base, sums[k] / (3 * range)) for each triangle's displacement sum.
void displacement_colours(std::uint32_t base, float range, std::span<const float> sums,
                          std::span<std::uint32_t> out);

// out[k] = normal_colour(mode, base, sums[k]).
void normal_colours(int mode, std::uint32_t base, std::span<const raster::Vec3> sums,
                    std::span<std::uint32_t> out);

}  // namespace zunt::body_builtins
