// Triangle soup to signed distance grid: surface mask, sealing, flood fill, distances, thin
// sheets and smoothing.
#include "zunt/body/sdf.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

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

// A triangle sampled in rows parallel to its shortest edge (p0 to p2), from that edge to the
// opposite corner p1: `rows` steps of at most 0.45 of a spacing along the two other edges, and
// `across` steps along the shortest edge itself, fewer on the shorter rows towards p1. A sliver
// costs a few points per step of its length, not a square of them.
struct TriangleSampling {
    const float* p[3];
    std::uint64_t rows = 1, across = 1;
};

std::uint64_t steps_for(float length, float h) {
    const std::uint64_t steps = canvas::trunc_sat<std::uint64_t>(std::ceil(length / (0.45f * h)));
    return std::clamp<std::uint64_t>(steps, 1, 4096);
}

TriangleSampling triangle_sampling(const float* t, const GridSpec& g) {
    const float* q[3] = {t, t + 3, t + 6};
    // Edge k runs from corner k to corner k + 1.
    const float e[3] = {edge_length(q[0], q[1]), edge_length(q[1], q[2]), edge_length(q[2], q[0])};
    std::size_t shortest = 0;
    for (std::size_t k = 1; k < 3; ++k)
        if (e[k] < e[shortest]) shortest = k;
    TriangleSampling s{{q[shortest], q[(shortest + 2) % 3], q[(shortest + 1) % 3]}};
    s.rows = steps_for(std::max({e[0], e[1], e[2]}), g.h);
    s.across = std::min(steps_for(e[shortest], g.h), s.rows);
    return s;
}

// The points of row `i`: ceil((rows - i)·across / rows) steps, at least the row's single point.
std::uint64_t row_steps(const TriangleSampling& s, std::uint64_t i) {
    return ((s.rows - i) * s.across + s.rows - 1) / s.rows;
}

void rasterise_triangle(const float* t, const GridSpec& g, Mask& mask) {
    const TriangleSampling s = triangle_sampling(t, g);
    const float* p0 = s.p[0];
    const float* p1 = s.p[1];
    const float* p2 = s.p[2];
    const float l = static_cast<float>(s.rows);
    for (std::uint64_t i = 0; i <= s.rows; ++i) {
        const float a = static_cast<float>(i) / l;
        const std::uint64_t m = row_steps(s, i);
        const float row = 1.0f - a, per = m > 0 ? 1.0f / static_cast<float>(m) : 0.0f;
        for (std::uint64_t j = 0; j <= m; ++j) {
            const float b = row * (static_cast<float>(j) * per);
            const float w = row - b;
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

// The offsets (dx, dy, dz) within Euclidean distance `radius` of a sample.
std::vector<std::array<std::int64_t, 3>> ball_offsets(std::int64_t radius) {
    std::vector<std::array<std::int64_t, 3>> out;
    for (std::int64_t dz = -radius; dz <= radius; ++dz)
        for (std::int64_t dy = -radius; dy <= radius; ++dy)
            for (std::int64_t dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy + dz * dz <= radius * radius) out.push_back({dx, dy, dz});
    return out;
}

// True when a sample of `mask` at one of `offsets` from sample `i` is set. Looking around the
// few surface samples costs less than growing a whole mask.
bool set_near(const Mask& mask, const GridSpec& g, std::size_t i,
              const std::vector<std::array<std::int64_t, 3>>& offsets) {
    const auto nx = static_cast<std::int64_t>(g.nx), ny = static_cast<std::int64_t>(g.ny),
               nz = static_cast<std::int64_t>(g.nz);
    const auto at = static_cast<std::int64_t>(i);
    const std::int64_t x = at % nx, y = at / nx % ny, z = at / nx / ny;
    for (const auto& [dx, dy, dz] : offsets) {
        const std::int64_t px = x + dx, py = y + dy, pz = z + dz;
        if (px < 0 || py < 0 || pz < 0 || px >= nx || py >= ny || pz >= nz) continue;
        if (mask[static_cast<std::size_t>((pz * ny + py) * nx + px)]) return true;
    }
    return false;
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
        // The sum over the rows of ceil(k·across / rows) + 1, k = 0 .. rows, in closed form: at
        // most 8,394,753 a triangle, so no soup that fits in memory wraps the total.
        const TriangleSampling s = triangle_sampling(soup.data() + 9 * t, g);
        const std::uint64_t n = s.rows, a = s.across, d = std::gcd(a, n);
        total += ((a - 1) * (n - 1) + d - 1) / 2 + a + n - d + n + 1;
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

    // The seal grows the surface by a ball of seal + 0.5 samples, measured from the surface
    // samples: along a grid line it closes a gap of 2·seal clear samples and no more, and along the
    // diagonals it reaches as far as the axes allow. The field below moves the surface back by the
    // seal and half a sample, the midpoint between the grown surface's last sample and the first
    // outside one.
    Mask surface = soup_surface_mask(soup, g);
    Mask solid = surface;
    mask_dilate_ball(solid, g, static_cast<double>(seal) + 0.5, false);
    Mask outside = mask_outside(solid, g);
    each_sample(n, [&](std::size_t i) { solid[i] = outside[i] ^ 1; });

    // Two float arrays serve every step (fresh pages cost more than the arithmetic): the field,
    // built in place over the distance to the solid, and the other distance, later the thin
    // parts' distance and the smoothing's second buffer.
    std::vector<float> sdf = distance_transform(solid, g);
    std::vector<float> other = distance_transform(outside, g);
    const float offset = (static_cast<float>(seal) + 0.5f) * h;
    each_sample(n, [&](std::size_t i) {
        const float v = solid[i] ? -(other[i] - 0.5f) * h : (sdf[i] - 0.5f) * h;
        sdf[i] = v + offset;
    });

    // Thin parts: surface samples with no sample a full spacing deep in the moved-back solid
    // within four samples. Open sheets and parts thinner than the seal come back at most a row
    // of samples a little below zero, which the smoothing lifts above it; those surface samples,
    // and the surface samples within two samples of them (so that a slab meets the solid it grows
    // from), become a slab of half-thickness one sample. A sample is the least that joins surface
    // samples that touch only along an edge or at a corner: the mesher's cells join a diagonal
    // pair of inside corners only along one of their two diagonals.
    Mask& deep = solid;
    const std::size_t nx = g.nx, slice = g.nx * g.ny;
    const float half = 0.5f * h;
    each_sample(n, [&](std::size_t i) {
        // A full spacing deep, with every face neighbour half a spacing deep: a row or two of
        // samples about a spacing deep (a plate thinner than two cells) is what the smoothing
        // lifts out.
        const std::size_t x = i % nx, y = i / nx % g.ny, z = i / slice;
        deep[i] = sdf[i] <= -h && (x == 0 || sdf[i - 1] <= -half) &&
                  (x + 1 == nx || sdf[i + 1] <= -half) && (y == 0 || sdf[i - nx] <= -half) &&
                  (y + 1 == g.ny || sdf[i + nx] <= -half) && (z == 0 || sdf[i - slice] <= -half) &&
                  (z + 1 == g.nz || sdf[i + slice] <= -half);
    });
    Mask& thin = outside;
    const auto within4 = ball_offsets(4);
    each_sample(n, [&](std::size_t i) { thin[i] = surface[i] && !set_near(deep, g, i, within4); });
    if (std::find(thin.begin(), thin.end(), 1) != thin.end()) {
        const auto within2 = ball_offsets(2);
        Mask& slab = deep;
        each_sample(n,
                    [&](std::size_t i) { slab[i] = surface[i] && set_near(thin, g, i, within2); });
        std::vector<float>& d_thin = other;
        distance_transform_into(slab, g, d_thin);
        each_sample(n, [&](std::size_t i) { sdf[i] = std::min(sdf[i], (d_thin[i] - 1.0f) * h); });
    }

    other.resize(n);
    blur_axis(sdf, other, 1, g.nx);
    blur_axis(other, sdf, g.nx, g.ny);
    blur_axis(sdf, other, g.nx * g.ny, g.nz);
    return other;
}

}  // namespace zunt::body
