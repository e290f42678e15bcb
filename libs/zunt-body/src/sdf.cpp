// Triangle soup to signed distance grid: surface mask, sealing, flood fill, distances, thin
// sheets and smoothing.
#include "zunt/body/sdf.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // samples a task of the element-wise steps

// Calls `body(i)` for every sample index on the pool.
template <typename Body>
void each_sample(std::size_t n, Body body) {
    canvas::parallel_ranges(n, kChunk, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) body(i);
    });
}

// The cell of one coordinate, or none when it lies outside [0, n) (NaN included).
bool cell_of(float p, float origin, float h, std::uint64_t n, std::uint64_t& cell) {
    const float c = std::floor((p - origin) / h);
    if (!(c >= 0.0f)) return false;
    cell = canvas::trunc_sat<std::uint64_t>(c);
    return cell < n;
}

float edge_length(const float* a, const float* b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The steps a triangle is sampled in along its longest edge (and across it).
std::uint64_t triangle_steps(const float* t, const GridSpec& g) {
    const float* p0 = t;
    const float* p1 = t + 3;
    const float* p2 = t + 6;
    const float e = std::max({edge_length(p0, p1), edge_length(p1, p2), edge_length(p2, p0)});
    const std::uint64_t steps = canvas::trunc_sat<std::uint64_t>(std::ceil(e / (0.45f * g.h)));
    return std::clamp<std::uint64_t>(steps, 1, 4096);
}

void rasterise_triangle(const float* t, const GridSpec& g, Mask& mask) {
    const float* p0 = t;
    const float* p1 = t + 3;
    const float* p2 = t + 6;
    const std::uint64_t steps = triangle_steps(t, g);
    const float l = static_cast<float>(steps);
    for (std::uint64_t i = 0; i <= steps; ++i) {
        const float a = static_cast<float>(i) / l;
        for (std::uint64_t j = 0; j <= steps - i; ++j) {
            const float b = static_cast<float>(j) / l;
            const float w = (1.0f - a) - b;
            std::uint64_t cx, cy, cz;
            if (!cell_of(w * p0[0] + a * p1[0] + b * p2[0], g.ox, g.h, g.nx, cx) ||
                !cell_of(w * p0[1] + a * p1[1] + b * p2[1], g.oy, g.h, g.ny, cy) ||
                !cell_of(w * p0[2] + a * p1[2] + b * p2[2], g.oz, g.h, g.nz, cz))
                continue;
            // Triangles of other tasks may set the same sample; setting is all anyone does.
            std::atomic_ref<std::uint8_t>(mask[(cz * g.ny + cy) * g.nx + cx])
                .store(1, std::memory_order_relaxed);
        }
    }
}

template <typename Index>
Mask flood_outside(const Mask& walls, const GridSpec& g) {
    const std::size_t nx = g.nx, ny = g.ny, nz = g.nz, slice = nx * ny;
    Mask out(walls.size(), 0);
    std::vector<Index> stack;
    auto visit = [&](std::size_t i) {
        if (walls[i] || out[i]) return;
        out[i] = 1;
        stack.push_back(static_cast<Index>(i));
    };
    for (std::size_t iz = 0; iz < nz; ++iz)
        for (std::size_t iy = 0; iy < ny; ++iy) {
            const std::size_t row = iz * slice + iy * nx;
            const bool face = iz == 0 || iz + 1 == nz || iy == 0 || iy + 1 == ny;
            for (std::size_t ix = 0; ix < nx; ix += face || nx == 1 ? 1 : nx - 1) visit(row + ix);
        }
    while (!stack.empty()) {
        const Index i = stack.back();
        stack.pop_back();
        // Divisions in the index's own width: 32-bit ones are the cheaper.
        const Index ix = i % static_cast<Index>(nx), row = i / static_cast<Index>(nx);
        const Index iy = row % static_cast<Index>(ny), iz = row / static_cast<Index>(ny);
        if (ix > 0) visit(i - 1);
        if (ix + 1 < nx) visit(i + 1);
        if (iy > 0) visit(i - nx);
        if (iy + 1 < ny) visit(i + nx);
        if (iz > 0) visit(i - slice);
        if (iz + 1 < nz) visit(i + slice);
    }
    return out;
}

// One smoothing pass along the axis whose neighbours lie `stride` apart and whose lines hold
// `length` samples, from `src` into `dst`: 0.25·next + 0.5·self + 0.25·prev, a missing neighbour
// replaced by the sample.
void blur_axis(const std::vector<float>& src, std::vector<float>& dst, std::size_t stride,
               std::size_t length) {
    each_sample(src.size(), [&](std::size_t i) {
        const std::size_t at = (i / stride) % length;
        const float self = src[i];
        const float prev = at > 0 ? src[i - stride] : self;
        const float next = at + 1 < length ? src[i + stride] : self;
        dst[i] = 0.25f * next + 0.5f * self + 0.25f * prev;
    });
}

}  // namespace

Mask soup_surface_mask(std::span<const float> soup, const GridSpec& g) {
    Mask mask(grid_sample_count(g).value_or(0), 0);
    if (mask.empty()) return mask;
    constexpr std::size_t kTrianglesPerTask = 64;
    canvas::parallel_ranges(soup.size() / 9, kTrianglesPerTask, [&](std::size_t b, std::size_t e) {
        for (std::size_t t = b; t < e; ++t) rasterise_triangle(soup.data() + 9 * t, g, mask);
    });
    return mask;
}

std::uint64_t soup_surface_samples(std::span<const float> soup, const GridSpec& g) {
    std::uint64_t total = 0;
    for (std::size_t t = 0; t < soup.size() / 9; ++t) {
        const std::uint64_t s = triangle_steps(soup.data() + 9 * t, g);
        total += (s + 1) * (s + 2) / 2;  // at most 8,394,753 a triangle: no wrap for any soup
    }
    return total;
}

Mask mask_outside(const Mask& walls, const GridSpec& g) {
    const std::size_t n = grid_sample_count(g).value_or(0);
    if (n == 0 || walls.size() != n) return Mask(walls.size(), 0);
    // Sample indices on the stack in 32 bits whenever they fit: the stack may hold every sample.
    if (n <= std::numeric_limits<std::uint32_t>::max())
        return flood_outside<std::uint32_t>(walls, g);
    return flood_outside<std::uint64_t>(walls, g);
}

Result<std::vector<float>> soup_to_sdf(std::span<const float> soup, const GridSpec& g,
                                       std::uint64_t seal) {
    const auto count = grid_sample_count(g);
    if (!count) return std::unexpected("grid is too large");
    if (const std::uint64_t samples = soup_surface_samples(soup, g); samples > kSurfaceSampleLimit)
        return std::unexpected(
            fmt::format("the model's triangles need {} surface samples, more than {}", samples,
                        kSurfaceSampleLimit));
    const std::size_t n = *count;
    const float h = g.h;

    // The seal grows the surface by `seal` samples alike in every direction, measured from the
    // centre of each surface cell (where its triangles pass on average), and the field below
    // moves the surface back by the same distance: a closed surface comes back where it was,
    // along the diagonals as along the axes.
    Mask surface = soup_surface_mask(soup, g);
    Mask solid = surface;
    mask_dilate_ball(solid, g, static_cast<double>(seal), true);
    Mask outside = mask_outside(solid, g);
    each_sample(n, [&](std::size_t i) { solid[i] = outside[i] ^ 1; });

    // Two float arrays serve every step (fresh pages cost more than the arithmetic): the field,
    // built in place over the distance to the solid, and the other distance, later the thin
    // sheets' distance and the smoothing's second buffer.
    std::vector<float> sdf = distance_transform(solid, g);
    std::vector<float> other = distance_transform(outside, g);
    const float offset = static_cast<float>(seal) * h;
    each_sample(n, [&](std::size_t i) {
        const float v = solid[i] ? -(other[i] - 0.5f) * h : (sdf[i] - 0.5f) * h;
        sdf[i] = v + offset;
    });
    outside = Mask();

    // Surface samples that the moved-back solid does not reach (open sheets, parts thinner than
    // the seal) become slabs of half-thickness 0.75 samples. A closed surface's samples lie
    // within a cell's diagonal of its inside; anything farther is left uncovered.
    Mask& cover = solid;
    each_sample(n, [&](std::size_t i) { cover[i] = sdf[i] < 0.0f; });
    mask_dilate_ball(cover, g, 2.0, false);
    Mask& thin = surface;
    bool any_thin = false;
    for (std::size_t i = 0; i < n; ++i) {
        thin[i] &= cover[i] ^ 1;
        any_thin |= thin[i] != 0;
    }
    if (any_thin) {
        std::vector<float>& d_thin = other;
        distance_transform_into(thin, g, d_thin);
        each_sample(n, [&](std::size_t i) { sdf[i] = std::min(sdf[i], (d_thin[i] - 0.75f) * h); });
    }

    other.resize(n);
    blur_axis(sdf, other, 1, g.nx);
    blur_axis(other, sdf, g.nx, g.ny);
    blur_axis(sdf, other, g.nx * g.ny, g.nz);
    return other;
}

}  // namespace zunt::body
