// Grid stencils and trilinear samples.
#include "zunt/body/voxel_grid.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::body {
namespace {

struct Axis {
    std::uint64_t i0, i1;
    float f;
};

// One axis of a lookup: `c` clamped to [0, top] (NaN to 0), its node below and the next one.
Axis axis_of(float c, float top, std::uint64_t n) {
    // Infinities go to 0 too, not to the nearer end. This must precede the clamp, which would let
    // NaN through to the integer cast.
    if (!std::isfinite(c)) c = 0;
    c = std::clamp(c, 0.0f, std::max(top, 0.0f));
    // The guards for n = 0 keep n - 1 from wrapping round to a huge index.
    const auto i0 = std::min(static_cast<std::uint64_t>(c), n == 0 ? 0 : n - 1);
    return {i0, std::min(i0 + 1, n == 0 ? 0 : n - 1), c - static_cast<float>(i0)};
}

std::array<std::uint64_t, 3> counts(const VoxelGrid& g) {
    return {g.nx, g.ny, g.nz};
}

}  // namespace

std::uint64_t grid_node_count(const VoxelGrid& g) {
    return g.nx * g.ny * g.nz;
}

// Takes a position in world units and turns it into grid units with the origin and spacing, unlike
// grid_sample, which expects grid units already. The result can be kept and used again for reading
// or adding at a fixed point.
GridStencil grid_stencil(const VoxelGrid& g, std::array<float, 3> position) {
    const std::array<float, 3> origin = {g.ox, g.oy, g.oz};
    const auto n = counts(g);
    std::array<Axis, 3> a;
    for (int k = 0; k < 3; ++k) {
        // Stops just short of the last node, so the upper corner stays a distinct node: with four
        // nodes the limit is 2.999, giving nodes 2 and 3 with weights 0.001 and 0.999.
        const float top = static_cast<float>(n[k]) - 1.0f - 0.001f;
        a[k] = axis_of((position[k] - origin[k]) / g.h, top, n[k]);
    }
    GridStencil s;
    for (int c = 0; c < 8; ++c) {
        const Axis& x = a[0];
        const Axis& y = a[1];
        const Axis& z = a[2];
        // The bits of the corner number choose the upper node on x, y and z: corner 5 is upper in
        // x and z, lower in y. The eight weights sum to 1 up to rounding.
        const bool hx = c & 1, hy = c & 2, hz = c & 4;
        s.index[c] = (hx ? x.i1 : x.i0) + g.nx * ((hy ? y.i1 : y.i0) + g.ny * (hz ? z.i1 : z.i0));
        s.weight[c] = (hx ? x.f : 1.0f - x.f) * (hy ? y.f : 1.0f - y.f) * (hz ? z.f : 1.0f - z.f);
    }
    return s;
}

// Makes no bounds check: the values must cover the grid the stencil was made for.
float stencil_read(const GridStencil& s, std::span<const float> values) {
    float sum = 0;
    for (int c = 0; c < 8; ++c) sum += values[s.index[c]] * s.weight[c];
    return sum;
}

float grid_sample(const VoxelGrid& g, std::span<const float> values, std::array<float, 3> pos) {
    // The zero counts are tested first because the length test divides by them.
    if (g.nx == 0 || g.ny == 0 || g.nz == 0 || values.size() / g.nx / g.ny < g.nz) return 0;
    const auto n = counts(g);
    std::array<Axis, 3> a;
    for (int k = 0; k < 3; ++k) a[k] = axis_of(pos[k], static_cast<float>(n[k]) - 1.0f, n[k]);
    auto at = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return values[x + g.nx * (y + g.ny * z)];
    };
    auto lerp = [](float lo, float hi, float f) { return lo + (hi - lo) * f; };
    auto row = [&](std::uint64_t y, std::uint64_t z) {
        return lerp(at(a[0].i0, y, z), at(a[0].i1, y, z), a[0].f);
    };
    auto plane = [&](std::uint64_t z) { return lerp(row(a[1].i0, z), row(a[1].i1, z), a[1].f); };
    return lerp(plane(a[2].i0), plane(a[2].i1), a[2].f);
}

}  // namespace zunt::body
