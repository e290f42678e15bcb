#pragma once
// A rest body made by hand for tests and benchmarks: the default figure's distance field on a box
// around it, at a chosen spacing and stride, without the rest-body builder and its parameters.

#include <cmath>
#include <cstdint>
#include <utility>

#include "zunt/body/state.hpp"

namespace zunt::body {

// The figure of height 1.7 on nodes `h` apart over x −1.2..1.2, y −0.6..2.3, z −0.7..0.7 (each
// count a multiple of `up` plus one), with the time step 1/`sr`.
inline RestBodyCache rest_body_fixture(float h, std::uint32_t up, float sr = 22050) {
    RestBodyCache rest;
    rest.figure = humanoid_build(1.7f, 1, 1, 1);
    rest.up = up;
    rest.dt = 1.0f / sr;
    const float lo[3] = {-1.2f, -0.6f, -0.7f}, hi[3] = {1.2f, 2.3f, 0.7f};
    std::uint64_t n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = static_cast<std::uint64_t>(std::ceil((hi[k] - lo[k]) / h / float(up))) * up + 1;
    rest.grid = {n[0], n[1], n[2], lo[0], lo[1], lo[2], h};
    rest.sdf = humanoid_sdf_fill(rest.figure, rest.grid).value();
    return rest;
}

}  // namespace zunt::body
