// The membrane's update and re-initialisation passes.
#include "zunt/body/membrane.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

// One pass writes phi_next from phi layer by layer; nodes within two of a face are copied.
// `node(i, x, y, z)` gives the new value of an inner node. The z layers are split over the pool.
template <class Node>
void membrane_pass(Membrane& m, const Node& node) {
    const VoxelGrid& g = m.grid;
    const std::uint64_t nx = g.nx, ny = g.ny, nz = g.nz;
    const float* phi = m.phi.data();
    float* out = m.phi_next.data();
    struct Job {
        const Node* node;
        const float* phi;
        float* out;
        std::uint64_t nx, ny, nz;
    } job{&node, phi, out, nx, ny, nz};
    const std::uint64_t layer = std::max<std::uint64_t>(nx * ny, 1);
    const auto grain = static_cast<std::size_t>(std::max<std::uint64_t>(1, 16384 / layer));
    const Job* jp = &job;
    canvas::parallel_ranges(static_cast<std::size_t>(nz), grain, [jp](std::size_t z0,
                                                                      std::size_t z1) {
        const Job& j = *jp;
        for (std::uint64_t z = z0; z < z1; ++z) {
            const bool z_inner = z >= 2 && z + 2 < j.nz;
            for (std::uint64_t y = 0; y < j.ny; ++y) {
                const std::uint64_t row = j.nx * (y + j.ny * z);
                const bool inner = z_inner && y >= 2 && y + 2 < j.ny;
                for (std::uint64_t x = 0; x < j.nx; ++x) {
                    const std::uint64_t i = row + x;
                    j.out[i] = inner && x >= 2 && x + 2 < j.nx ? (*j.node)(i, x, y, z) : j.phi[i];
                }
            }
        }
    });
    std::swap(m.phi, m.phi_next);
}

}  // namespace

Membrane membrane_new(const VoxelGrid& grid, std::vector<float> phi) {
    Membrane m;
    m.grid = grid;
    m.phi_rest = phi;
    m.phi_next.assign(phi.size(), 0.0f);
    m.phi_start.assign(phi.size(), 0.0f);
    m.phi = std::move(phi);
    return m;
}

void membrane_update(Membrane& m, const MembraneParams& mp, float dt_mem, const VoxelGrid& coarse,
                     std::span<const float> drive) {
    const float h = m.grid.h;
    const float t0 = std::max(mp.tension * mp.relief, 1e-9f);
    const float limit = std::min(0.12f * h * h / t0, 0.5f / std::max(mp.stiffness, 1e-6f));
    const float ratio = std::ceil(dt_mem / limit);
    const std::uint64_t n = ratio >= 96.0f ? 96 : (ratio >= 1.0f ? static_cast<std::uint64_t>(ratio) : 1);
    const float dt = dt_mem / static_cast<float>(n);
    const float t = std::min(0.12f * h * h / dt, t0);
    const float k = std::min(mp.stiffness, 0.9f / dt);
    const float c = mp.relief * mp.coupling;
    const float band = mp.band * h;
    const std::uint64_t nx = m.grid.nx, layer = m.grid.nx * m.grid.ny;
    const float hh = h * h, two_h = 2.0f * h;
    for (std::uint64_t step = 0; step < n; ++step) {
        const float* phi = m.phi.data();
        const float* rest = m.phi_rest.data();
        auto node = [&](std::uint64_t i, std::uint64_t x, std::uint64_t y, std::uint64_t z) {
            const float p = phi[i];
            if (!(std::fabs(p) <= band)) return p;
            auto d = [&](std::uint64_t j) { return rest[j] - phi[j]; };
            const float lap = (d(i - 1) + d(i + 1) + d(i - nx) + d(i + nx) + d(i - layer) +
                               d(i + layer) - 6.0f * d(i)) / hh;
            const std::array<float, 3> pos = {
                (h * static_cast<float>(x) + m.grid.ox - coarse.ox) / coarse.h,
                (h * static_cast<float>(y) + m.grid.oy - coarse.oy) / coarse.h,
                (h * static_cast<float>(z) + m.grid.oz - coarse.oz) / coarse.h};
            const float dr = grid_sample(coarse, drive, pos);
            const float f = t * lap + c * (dr - mp.threshold) - k * d(i);
            const float gx = phi[i + 1] - phi[i - 1], gy = phi[i + nx] - phi[i - nx],
                        gz = phi[i + layer] - phi[i - layer];
            const float grad = std::sqrt(gx * gx + gy * gy + gz * gz) / two_h;
            return p - dt * grad * f;
        };
        membrane_pass(m, node);
    }
}

void membrane_reinit(Membrane& m, std::uint64_t iterations, float band_cells) {
    if (iterations == 0) return;
    m.phi_start = m.phi;
    const float h = m.grid.h;
    const float band = band_cells * h;
    const std::uint64_t nx = m.grid.nx, layer = m.grid.nx * m.grid.ny;
    const float* s0 = m.phi_start.data();
    for (std::uint64_t it = 0; it < iterations; ++it) {
        const float* phi = m.phi.data();
        auto node = [&](std::uint64_t i, std::uint64_t, std::uint64_t, std::uint64_t) {
            const float p = phi[i];
            if (!(std::fabs(p) <= band)) return p;
            const float s = s0[i] / std::sqrt(h * h + s0[i] * s0[i]);
            float sum = 0;
            for (const std::uint64_t step : {std::uint64_t{1}, nx, layer}) {
                const float a = (p - phi[i - step]) / h;
                const float b = (phi[i + step] - p) / h;
                const float term = s > 0 ? std::max(std::max(a, 0.0f) * std::max(a, 0.0f),
                                                    std::min(b, 0.0f) * std::min(b, 0.0f))
                                         : std::max(std::min(a, 0.0f) * std::min(a, 0.0f),
                                                    std::max(b, 0.0f) * std::max(b, 0.0f));
                sum += term;
            }
            return p - 0.3f * h * s * (std::sqrt(sum) - 1.0f);
        };
        membrane_pass(m, node);
    }
}

}  // namespace zunt::body
