// The membrane's update and re-initialisation passes.
#include "zunt/body/membrane.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

// How many z layers make one piece of work: enough for about 16384 nodes, and at least one. Layers
// of 64 x 64 go four at a time, layers of 256 x 256 singly. The inner maximum avoids dividing by
// zero on an empty grid.
std::size_t layer_grain(const VoxelGrid& g) {
    const std::uint64_t layer = std::max<std::uint64_t>(g.nx * g.ny, 1);
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, 16384 / layer));
}

// Calls `row_fn(row, y, z)` for every row of the grid, z layers split over the pool.
template <class RowFn>
void for_each_row(const VoxelGrid& g, const RowFn& row_fn) {
    const RowFn* fn = &row_fn;
    const std::uint64_t ny = g.ny;
    canvas::parallel_ranges(static_cast<std::size_t>(g.nz), layer_grain(g),
                            [fn, ny](std::size_t z0, std::size_t z1) {
                                // Rows are numbered y + ny * z, the index used by span_lo and
                                // span_hi. Each call gets its own row, so callbacks may write that
                                // row's data without locking.
                                for (std::uint64_t z = z0; z < z1; ++z)
                                    for (std::uint64_t y = 0; y < ny; ++y) (*fn)(y + ny * z, y, z);
                            });
}

// Marks, per row, the x range of inner nodes (two or more from every face) with |φ| ≤ band.
void find_spans(Membrane& m, float band) {
    const VoxelGrid& g = m.grid;
    for_each_row(g, [&m, &g, band](std::uint64_t row, std::uint64_t y, std::uint64_t z) {
        std::uint64_t lo = 0, hi = 0;
        // Additions instead of `ny - 2`, which would wrap on a tiny unsigned grid. The two-node
        // margin keeps the passes' neighbour reads inside the array.
        if (g.nx >= 5 && y >= 2 && y + 2 < g.ny && z >= 2 && z + 2 < g.nz) {
            const float* phi = m.phi.data() + row * g.nx;
            for (std::uint64_t x = 2; x + 2 < g.nx; ++x)
                if (std::fabs(phi[x]) <= band) {
                    // hi == 0 means nothing found yet, since a hit sets it to at least 3. The span
                    // runs from first to last hit and may hold gaps: hits at 4, 5 and 9 give [4,
                    // 10), so the passes must test the band again at each node.
                    if (hi == 0) lo = x;
                    hi = x + 1;
                }
        }
        // Written for rows without hits too, as 0 and 0, which clears the span of an earlier call.
        m.span_lo[row] = lo;
        m.span_hi[row] = hi;
    });
}

// One pass: phi_next gets `node(i, x, y, z)` over the spans, then phi and phi_next swap.
template <class Node>
void membrane_pass(Membrane& m, const Node& node) {
    const std::uint64_t nx = m.grid.nx;
    float* out = m.phi_next.data();
    for_each_row(m.grid, [&m, &node, nx, out](std::uint64_t row, std::uint64_t y, std::uint64_t z) {
        for (std::uint64_t x = m.span_lo[row]; x < m.span_hi[row]; ++x)
            out[row * nx + x] = node(row * nx + x, x, y, z);
    });
    // Only span nodes were written, so this is right only if both arrays already agreed outside
    // the spans. The swap also turns pointers taken earlier into pointers to the old values, so
    // callers fetch phi anew before each pass.
    std::swap(m.phi, m.phi_next);
}

// Copies `from` into `to` over the spans.
void copy_spans(Membrane& m, const std::vector<float>& from, std::vector<float>& to) {
    const std::uint64_t nx = m.grid.nx;
    const float* src = from.data();
    float* dst = to.data();
    for_each_row(m.grid, [&m, nx, src, dst](std::uint64_t row, std::uint64_t, std::uint64_t) {
        const std::uint64_t b = row * nx;
        std::copy(src + b + m.span_lo[row], src + b + m.span_hi[row], dst + b + m.span_lo[row]);
    });
}

}  // namespace

// Takes `phi` both as the starting level set and as the rest shape that membrane_update pulls back
// to. It needs one value per grid node. phi_next starts as a copy because the passes rely on both
// arrays agreeing outside the spans.
Membrane membrane_new(const VoxelGrid& grid, std::vector<float> phi) {
    Membrane m;
    m.grid = grid;
    m.phi_rest = phi;
    m.phi_next = phi;
    m.scratch.assign(phi.size(), 0.0f);
    const auto rows = static_cast<std::size_t>(grid.ny * grid.nz);
    m.span_lo.assign(rows, 0);
    m.span_hi.assign(rows, 0);
    // Moved last, after the copies and the size have been taken from it.
    m.phi = std::move(phi);
    return m;
}

// Moves the level set for `dt_mem` in up to 96 equal explicit steps, driven by tension, by the
// sampled drive above a threshold, and by a spring towards the rest shape. The spans are found
// once from the starting values, so nodes outside them stay fixed for the whole call. Overwrites
// `scratch`.
void membrane_update(Membrane& m, const MembraneParams& mp, float dt_mem, const VoxelGrid& coarse,
                     std::span<const float> drive) {
    const float h = m.grid.h;
    const float t0 = std::max(mp.tension * mp.relief, 1e-9f);
    // The longest step that both tension and stiffness tolerate; the small floors avoid dividing
    // by zero. With h = 0.01, t0 = 0.001 and stiffness 10 the bounds are 0.012 and 0.05, so dt_mem
    // = 0.03 gives a ratio of 3 and steps of 0.01.
    const float limit = std::min(0.12f * h * h / t0, 0.5f / std::max(mp.stiffness, 1e-6f));
    const float ratio = std::ceil(dt_mem / limit);
    // A zero or NaN ratio falls through to one step; a huge one is capped before the conversion to
    // an integer.
    const std::uint64_t n =
        ratio >= 96.0f ? 96 : (ratio >= 1.0f ? static_cast<std::uint64_t>(ratio) : 1);
    const float dt = dt_mem / static_cast<float>(n);
    // Matters once the cap has made dt longer than the limit: tension and stiffness are weakened
    // until the step is stable again. In the example above, dt_mem = 2.4 would want 200 steps;
    // with 96, dt is 0.025 and t drops from 0.001 to 0.00048.
    const float t = std::min(0.12f * h * h / dt, t0);
    const float k = std::min(mp.stiffness, 0.9f / dt);
    const float c = mp.relief * mp.coupling;
    const float band = mp.band * h;
    const std::uint64_t nx = m.grid.nx, layer = m.grid.nx * m.grid.ny;
    const float hh = h * h, two_h = 2.0f * h;
    find_spans(m, band);
    // The drive at every node that may move, sampled once: it holds still during the update.
    for_each_row(m.grid, [&](std::uint64_t row, std::uint64_t y, std::uint64_t z) {
        for (std::uint64_t x = m.span_lo[row]; x < m.span_hi[row]; ++x) {
            // From a node of the fine grid to world space, then to cell units of the coarse grid.
            const std::array<float, 3> pos = {
                (h * static_cast<float>(x) + m.grid.ox - coarse.ox) / coarse.h,
                (h * static_cast<float>(y) + m.grid.oy - coarse.oy) / coarse.h,
                (h * static_cast<float>(z) + m.grid.oz - coarse.oz) / coarse.h};
            m.scratch[row * nx + x] = grid_sample(coarse, drive, pos);
        }
    });
    const float* rest = m.phi_rest.data();
    const float* sampled = m.scratch.data();
    for (std::uint64_t step = 0; step < n; ++step) {
        const float* phi = m.phi.data();
        auto node = [&](std::uint64_t i, std::uint64_t, std::uint64_t, std::uint64_t) {
            const float p = phi[i];
            // Nodes in a span's gaps still have to be written, because the arrays swap afterwards.
            // The negated test passes NaN through unchanged as well.
            if (!(std::fabs(p) <= band)) return p;
            auto d = [&](std::uint64_t j) { return rest[j] - phi[j]; };
            // The Laplacian of the offset from rest, not of phi itself, so tension smooths only
            // the deformation and a membrane at rest keeps its own curvature.
            const float lap = (d(i - 1) + d(i + 1) + d(i - nx) + d(i + nx) + d(i - layer) +
                               d(i + layer) - 6.0f * d(i)) / hh;
            // A positive f lowers phi. Where phi is below rest, d(i) is positive and the spring
            // term makes f smaller, which pushes phi back up.
            const float f = t * lap + c * (sampled[i] - mp.threshold) - k * d(i);
            const float gx = phi[i + 1] - phi[i - 1], gy = phi[i + nx] - phi[i - nx],
                        gz = phi[i + layer] - phi[i - layer];
            const float grad = std::sqrt(gx * gx + gy * gy + gz * gz) / two_h;
            return p - dt * grad * f;
        };
        membrane_pass(m, node);
    }
    // After the last swap phi_next still holds the values from one pass earlier; left so, nodes
    // outside the next call's spans would jump between old and new at each swap.
    copy_spans(m, m.phi, m.phi_next);  // the two agree again everywhere
}

// Brings the slope of phi near the surface back towards 1, so that its values read as distances
// again, by repeated small upwind steps. `band_cells` is in cells, unlike the scaled band of
// find_spans. Overwrites `scratch`, so samples left by membrane_update are lost.
void membrane_reinit(Membrane& m, std::uint64_t iterations, float band_cells) {
    if (iterations == 0) return;
    const float h = m.grid.h;
    const float band = band_cells * h;
    const std::uint64_t nx = m.grid.nx, layer = m.grid.nx * m.grid.ny;
    find_spans(m, band);
    copy_spans(m, m.phi, m.scratch);  // the starting level set, whose sign steers every pass
    const float* s0 = m.scratch.data();
    for (std::uint64_t it = 0; it < iterations; ++it) {
        const float* phi = m.phi.data();
        auto node = [&](std::uint64_t i, std::uint64_t, std::uint64_t, std::uint64_t) {
            const float p = phi[i];
            if (!(std::fabs(p) <= band)) return p;
            // A smoothed sign: 0 on the surface, so a node exactly there stays put, about 0.71 one
            // cell away, and near 1 farther out.
            const float s = s0[i] / std::sqrt(h * h + s0[i] * s0[i]);
            float sum = 0;
            for (const std::uint64_t step : {std::uint64_t{1}, nx, layer}) {
                // Backward and forward slopes. The choice below keeps those that look towards the
                // surface, so corrections travel outward from it. For s > 0 and a rising slope of
                // 2 on both sides, a counts as 4 and b as 0.
                const float a = (p - phi[i - step]) / h;
                const float b = (phi[i + step] - p) / h;
                const float term = s > 0 ? std::max(std::max(a, 0.0f) * std::max(a, 0.0f),
                                                    std::min(b, 0.0f) * std::min(b, 0.0f))
                                         : std::max(std::min(a, 0.0f) * std::min(a, 0.0f),
                                                    std::max(b, 0.0f) * std::max(b, 0.0f));
                sum += term;
            }
            // No change where the slope is 1. A slope of 2 along one axis gives sqrt(4) - 1 = 1,
            // so phi moves by 0.3 * h * s towards zero.
            return p - 0.3f * h * s * (std::sqrt(sum) - 1.0f);
        };
        membrane_pass(m, node);
    }
    copy_spans(m, m.phi, m.phi_next);  // the two agree again everywhere
}

}  // namespace zunt::body
