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

// A scanline fill: each popped seed fills its whole run of clear samples along x, then seeds the
// runs it touches in the eight neighbouring rows. Face and edge neighbours (18) connect: a gap
// one sample thick along a diagonal is a single lattice plane whose samples touch only at their
// edges. Rows (y ± 1, z) and (y, z ± 1) touch the run widened by one sample each way (a face or
// an edge with x); rows (y ± 1, z ± 1) touch it only above its own samples (an edge along x).
template <typename Index>
Mask flood_outside(const Mask& walls, const GridSpec& g) {
    const std::size_t nx = g.nx, ny = g.ny, nz = g.nz;
    Mask out(walls.size(), 0);
    std::vector<Index> stack;
    auto open = [&](std::size_t i) { return !walls[i] && !out[i]; };
    // Seeds the start of every open run of row `row` (y + ny·z) within [x0, x1].
    auto seed_runs = [&](std::size_t row, std::size_t x0, std::size_t x1) {
        const std::size_t base = row * nx;
        bool in_run = false;
        for (std::size_t x = x0; x <= x1; ++x) {
            const bool o = open(base + x);
            if (o && !in_run) stack.push_back(static_cast<Index>(base + x));
            in_run = o;
        }
    };
    for (std::size_t iz = 0; iz < nz; ++iz)
        for (std::size_t iy = 0; iy < ny; ++iy) {
            const std::size_t row = iz * ny + iy;
            if (iz == 0 || iz + 1 == nz || iy == 0 || iy + 1 == ny)
                seed_runs(row, 0, nx - 1);
            else
                for (const std::size_t x : {std::size_t{0}, nx - 1})
                    if (open(row * nx + x)) stack.push_back(static_cast<Index>(row * nx + x));
        }
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        if (!open(i)) continue;
        const std::size_t row = i / nx, base = row * nx;
        std::size_t x0 = i - base, x1 = x0;
        while (x0 > 0 && open(base + x0 - 1)) --x0;
        while (x1 + 1 < nx && open(base + x1 + 1)) ++x1;
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(base + x0),
                  out.begin() + static_cast<std::ptrdiff_t>(base + x1 + 1), 1);
        const std::size_t iy = row % ny, iz = row / ny;
        const std::size_t w0 = x0 > 0 ? x0 - 1 : 0, w1 = x1 + 1 < nx ? x1 + 1 : x1;
        for (const int dz : {-1, 0, 1})
            for (const int dy : {-1, 0, 1}) {
                if ((dz == 0 && dy == 0) || (dz < 0 && iz == 0) || (dz > 0 && iz + 1 == nz) ||
                    (dy < 0 && iy == 0) || (dy > 0 && iy + 1 == ny))
                    continue;
                const std::size_t r =
                    (iz + static_cast<std::size_t>(dz)) * ny + iy + static_cast<std::size_t>(dy);
                if (dz != 0 && dy != 0)
                    seed_runs(r, x0, x1);
                else
                    seed_runs(r, w0, w1);
            }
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
