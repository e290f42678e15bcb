// The liquid grid. The hot loops walk rows with the neighbour rows fixed, so a cell's four
// neighbours are two table reads away; every sum keeps the order the model states, so the
// results are the same whatever the loop shape.
#include "zunt/physics/liquid.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <utility>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::physics {

using canvas::trunc_sat;

namespace {

constexpr int kSweeps = 8;

// Both wrapping neighbour tables of an axis of n cells.
void wrap_tables(std::uint64_t n, std::vector<std::uint64_t>& prev,
                 std::vector<std::uint64_t>& next) {
    prev.resize(n);
    next.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        prev[i] = i == 0 ? n - 1 : i - 1;
        next[i] = i + 1 == n ? 0 : i + 1;
    }
}

// Calls `cell(r, up, down, x, left, right)` for every cell in row-major order, with the row's
// start and its neighbour rows' starts as offsets: the table lookups stay at the two edge columns
// and the columns between read their neighbours directly, so the loops vectorise.
template <typename Cell>
void for_each_cell(const LiquidGrid& g, Cell cell) {
    const std::uint64_t w = g.width;
    for (std::uint64_t y = 0; y < g.height; ++y) {
        const std::uint64_t r = y * w, up = g.prev_row[y] * w, down = g.next_row[y] * w;
        cell(r, up, down, 0, w - 1, 1);
        for (std::uint64_t x = 1; x + 1 < w; ++x) cell(r, up, down, x, x - 1, x + 1);
        cell(r, up, down, w - 1, w - 2, 0);
    }
}

// Rows swept side by side. Each cell waits on its left neighbour's new value, a chain of five
// dependent operations; sweeping a band of rows as a staircase (each row one column behind the
// row above) gives the processor that many independent chains to overlap. Every cell still sees
// exactly the values of a row-major sweep: the row above is already past it, the row below and the
// cells to its right not yet there.
constexpr std::int64_t kSweepBand = 8;

void pressure_sweep(LiquidGrid& g) {
    const std::int64_t w = static_cast<std::int64_t>(g.width),
                       h = static_cast<std::int64_t>(g.height);
    float* p = g.pressure.data();
    const float* d = g.divergence.data();
    const std::uint64_t* left = g.prev_col.data();
    const std::uint64_t* right = g.next_col.data();
    for (std::int64_t y0 = 0; y0 < h; y0 += kSweepBand) {
        const std::int64_t rows = std::min(kSweepBand, h - y0);
        std::uint64_t r[kSweepBand], up[kSweepBand], down[kSweepBand];
        for (std::int64_t j = 0; j < rows; ++j) {
            const auto y = static_cast<std::uint64_t>(y0 + j);
            r[j] = y * g.width;
            up[j] = g.prev_row[y] * g.width;
            down[j] = g.next_row[y] * g.width;
        }
        for (std::int64_t t = 0; t < w + rows - 1; ++t) {
            for (std::int64_t j = 0; j < rows; ++j) {
                const std::int64_t c = t - j;
                if (c < 0 || c >= w) continue;
                const auto x = static_cast<std::uint64_t>(c);
                p[r[j] + x] = (d[r[j] + x] + p[r[j] + left[x]] + p[r[j] + right[x]] + p[up[j] + x] +
                               p[down[j] + x]) *
                              0.25f;
            }
        }
    }
}

// Divergence, the pressure sweeps, then the pressure gradient taken from the velocities.
void project(LiquidGrid& g) {
    float* vx = g.velocity_x.data();
    float* vy = g.velocity_y.data();
    float* p = g.pressure.data();
    float* d = g.divergence.data();
    for_each_cell(g, [&](std::uint64_t r, std::uint64_t up, std::uint64_t down, std::uint64_t x,
                         std::uint64_t left, std::uint64_t right) {
        d[r + x] = -0.5f * (vx[r + right] - vx[r + left] + vy[down + x] - vy[up + x]);
        p[r + x] = 0.0f;
    });
    for (int sweep = 0; sweep < kSweeps; ++sweep) pressure_sweep(g);
    for_each_cell(g, [&](std::uint64_t r, std::uint64_t up, std::uint64_t down, std::uint64_t x,
                         std::uint64_t left, std::uint64_t right) {
        vx[r + x] -= 0.5f * (p[r + right] - p[r + left]);
        vy[r + x] -= 0.5f * (p[down + x] - p[up + x]);
    });
}

// A coordinate wrapped into [0, n] (n itself only when a tiny negative remainder rounds up to it).
float wrap(float v, float n) {
    if (v >= 0.0f && v < n) return v;  // what the remainder gives, without computing it
    const float m = std::fmod(v, n);
    return m < 0.0f ? m + n : m;
}

// The four cells and weights of a bilinear read at a point.
struct Bilinear {
    std::uint64_t i00, i10, i01, i11;
    float fx, fy;

    float operator()(const float* f) const {
        const float top = f[i00] + (f[i10] - f[i00]) * fx;
        const float bottom = f[i01] + (f[i11] - f[i01]) * fx;
        return top + (bottom - top) * fy;
    }
};

Bilinear bilinear_at(const LiquidGrid& g, float px, float py) {
    const std::uint64_t w = g.width, h = g.height;
    px = wrap(px, static_cast<float>(w));
    py = wrap(py, static_cast<float>(h));
    // A NaN point lands on cell 0 with NaN weights.
    const std::uint64_t x0 = std::min(trunc_sat<std::uint64_t>(std::floor(px)), w - 1);
    const std::uint64_t y0 = std::min(trunc_sat<std::uint64_t>(std::floor(py)), h - 1);
    const std::uint64_t x1 = x0 + 1 == w ? 0 : x0 + 1, y1 = y0 + 1 == h ? 0 : y0 + 1;
    return {y0 * w + x0,
            y0 * w + x1,
            y1 * w + x0,
            y1 * w + x1,
            px - static_cast<float>(x0),
            py - static_cast<float>(y0)};
}

// For every cell, reads `from1` and `from2` at the point the velocity (vx, vy) traces back to
// over dt, into `to1` and `to2`.
void advect(const LiquidGrid& g, float dt, const float* vx, const float* vy, const float* from1,
            float* to1, const float* from2, float* to2) {
    for (std::uint64_t y = 0; y < g.height; ++y) {
        for (std::uint64_t x = 0; x < g.width; ++x) {
            const std::uint64_t i = y * g.width + x;
            const Bilinear at = bilinear_at(g, static_cast<float>(x) - dt * vx[i],
                                            static_cast<float>(y) - dt * vy[i]);
            to1[i] = at(from1);
            to2[i] = at(from2);
        }
    }
}

// The velocities carried along themselves: the scratch fields take the old ones.
void advect_velocity(LiquidGrid& g, float dt) {
    std::swap(g.velocity_x, g.scratch1);
    std::swap(g.velocity_y, g.scratch2);
    advect(g, dt, g.scratch1.data(), g.scratch2.data(), g.scratch1.data(), g.velocity_x.data(),
           g.scratch2.data(), g.velocity_y.data());
}

// Both densities from the same back-traced points: each reads only its own copy.
void advect_densities(LiquidGrid& g, float dt) {
    std::swap(g.density_a, g.scratch1);
    std::swap(g.density_b, g.scratch2);
    advect(g, dt, g.velocity_x.data(), g.velocity_y.data(), g.scratch1.data(), g.density_a.data(),
           g.scratch2.data(), g.density_b.data());
}

// The nearest column (or row) index to v within 0 .. n - 1; NaN gives 0.
std::uint64_t clamp_index(float v, std::uint64_t n) {
    return static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(trunc_sat<std::int64_t>(v), 0, static_cast<std::int64_t>(n - 1)));
}

std::uint32_t channel(float v) {
    return std::min<std::uint32_t>(trunc_sat<std::uint32_t>(v), 255u);
}

std::uint32_t rainbow_colour(const LiquidGrid& g, float b, float l, std::uint64_t column,
                             std::uint64_t row) {
    const float h = b * 0.6f + static_cast<float>(column) / static_cast<float>(g.width) +
                    static_cast<float>(row) / static_cast<float>(g.height) * 0.5f + g.time;
    float f = std::fmod(h - std::trunc(h), 1.0f);
    if (f < 0.0f) f += 1.0f;
    const float s = f * 6.0f;
    const float lum = std::min(l * 0.75f + 0.25f, 1.0f);
    const float t = 0.95f * lum;
    const float x = (1.0f - std::fabs(std::fmod(s, 2.0f) - 1.0f)) * t;
    float rgb[3] = {t, 0.0f, x};  // sector 5 and beyond (and a NaN hue)
    switch (trunc_sat<int>(std::floor(s))) {
        case 0: rgb[0] = t, rgb[1] = x, rgb[2] = 0.0f; break;
        case 1: rgb[0] = x, rgb[1] = t, rgb[2] = 0.0f; break;
        case 2: rgb[0] = 0.0f, rgb[1] = t, rgb[2] = x; break;
        case 3: rgb[0] = 0.0f, rgb[1] = x, rgb[2] = t; break;
        case 4: rgb[0] = x, rgb[1] = 0.0f, rgb[2] = t; break;
        default: break;
    }
    std::uint32_t out = 0;
    for (float c : rgb) out = out << 8 | channel(std::clamp((c + lum - t) * 255.0f, 0.0f, 255.0f));
    return out;
}

}  // namespace

Result<LiquidGrid> liquid_new(std::uint64_t width, std::uint64_t height) {
    width = std::max<std::uint64_t>(width, 2);
    height = std::max<std::uint64_t>(height, 2);
    if (width > kLiquidMaxCells || height > kLiquidMaxCells || width * height > kLiquidMaxCells)
        return fail(fmt::format("grid too large ({} x {} cells)", width, height));
    LiquidGrid g;
    g.width = width;
    g.height = height;
    const std::size_t n = width * height;
    for (std::vector<float>* f : {&g.velocity_x, &g.velocity_y, &g.density_a, &g.density_b,
                                  &g.scratch1, &g.scratch2, &g.pressure, &g.divergence})
        f->assign(n, 0.0f);
    wrap_tables(width, g.prev_col, g.next_col);
    wrap_tables(height, g.prev_row, g.next_row);
    return g;
}

void liquid_splat(LiquidGrid& g, float x, float y, std::int32_t liquid, float amount,
                  float radius) {
    const float r = std::max(0.5f, radius);  // a NaN radius counts as 0.5
    std::vector<float>& density = liquid == 1 ? g.density_b : g.density_a;
    const std::uint64_t x_lo = clamp_index(std::floor(x - r), g.width);
    const std::uint64_t x_hi = clamp_index(std::ceil(x + r), g.width);
    const std::uint64_t y_lo = clamp_index(std::floor(y - r), g.height);
    const std::uint64_t y_hi = clamp_index(std::ceil(y + r), g.height);
    for (std::uint64_t row = y_lo; row <= y_hi; ++row) {
        for (std::uint64_t col = x_lo; col <= x_hi; ++col) {
            const float dx = static_cast<float>(col) - x, dy = static_cast<float>(row) - y;
            const float d2 = dx * dx + dy * dy;
            if (d2 <= r * r) density[row * g.width + col] += (1.0f - std::sqrt(d2) / r) * amount;
        }
    }
}

void liquid_step(LiquidGrid& g, float dt) {
    g.time += dt * 0.25f;
    const std::size_t n = g.density_a.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float c = g.density_a[i] + 0.55f * g.density_b[i];
        g.velocity_x[i] = (g.velocity_x[i] + g.gravity_x * c * dt) * 0.992f;
        g.velocity_y[i] = (g.velocity_y[i] + g.gravity_y * c * dt) * 0.992f;
    }
    project(g);
    advect_velocity(g, dt);
    project(g);
    advect_densities(g, dt);
    for (std::size_t i = 0; i < n; ++i) {
        // fmax, not std::max: a NaN density fades to 0 rather than spreading.
        g.density_a[i] = std::fmax(g.density_a[i] * 0.9995f, 0.0f);
        g.density_b[i] = std::fmax(g.density_b[i] * 0.9995f, 0.0f);
    }
}

void liquid_step_all(std::span<LiquidGrid> grids, float dt) {
    canvas::parallel_for_each_index(grids.size(),
                                    [&](std::size_t i) { liquid_step(grids[i], dt); });
}

float liquid_read(const LiquidGrid& g, const std::vector<float>& field, float px, float py) {
    return bilinear_at(g, px, py)(field.data());
}

float liquid_mix(const LiquidGrid& g) {
    std::uint64_t both = 0, any = 0;
    for (std::size_t i = 0; i < g.density_a.size(); ++i) {
        const bool a = g.density_a[i] > 0.02f, b = g.density_b[i] > 0.02f;
        both += a && b;
        any += a || b;
    }
    return any == 0 ? 0.0f : std::min(1.0f, static_cast<float>(both) / static_cast<float>(any));
}

std::uint32_t liquid_cell_colour(const LiquidGrid& g, std::uint64_t column, std::uint64_t row) {
    column = std::min(column, g.width - 1);
    row = std::min(row, g.height - 1);
    const std::uint64_t i = row * g.width + column;
    const float a = std::min(g.density_a[i], 1.0f), b = std::min(g.density_b[i], 1.0f);
    const float l = std::min(a + b, 1.0f);
    if (l < 0.01f) return 0x05060eu;
    if (g.rainbow) return rainbow_colour(g, b, l, column, row);
    const float wa = a / (a + b + 0.000001f), wb = b / (a + b + 0.000001f);
    static constexpr float kBase[3] = {5.0f, 6.0f, 14.0f};
    std::uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out = out << 8 |
              channel(std::min(255.0f, (g.colour_a[k] * wa + g.colour_b[k] * wb) * l + kBase[k]));
    return out;
}

}  // namespace zunt::physics
