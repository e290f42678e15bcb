// The wave solver's build and step.
#include "zunt/body/wave.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zunt/body/state.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/common/numbers.hpp"

namespace zunt::body {
namespace {

// Z layers per pool task: enough cells that a task outweighs its scheduling.
std::size_t slab_grain(const VoxelGrid& g) {
    // A 64 by 64 layer gives 4 layers a task; from 16384 cells a layer upwards, each task gets
    // one. The outer maximum keeps the grain from reaching 0.
    const std::uint64_t layer = std::max<std::uint64_t>(g.nx * g.ny, 1);
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, 16384 / layer));
}

// Gain by which a cell's values are multiplied on every pass, between 0.5 and 1 for damping of 0
// or more. Loss grows with the square of the depth into the border, so a wave meets it gradually
// and reflects little. With no damping and a width of 8, a cell on the grid face has loss 0.25 and
// gain 0.875, and one 4 cells in has loss 0.0625.
float sponge_gain_at(const VoxelGrid& g, std::uint64_t x, std::uint64_t y, std::uint64_t z,
                     std::uint64_t width, float damping) {
    const std::uint64_t w = std::max<std::uint64_t>(width, 1);
    // Distance in cells to the nearest of the six grid faces, 0 for a cell on a face.
    const std::uint64_t d = std::min({x, g.nx - 1 - x, y, g.ny - 1 - y, z, g.nz - 1 - z});
    float loss = damping;
    if (d < w) {
        const float r = static_cast<float>(w - d) / static_cast<float>(w);
        loss = damping + 0.25f * (r * r);
    }
    return 1.0f - 0.5f * std::min(loss, 1.0f);
}

// Face velocities of cells [b, e) towards the neighbour `stride` cells on. A face takes the
// smaller sponge gain of its two cells, so the sponge is the same seen from either side and a
// wave and its mirror image stay mirror images.
void face_run(const WaveSim& w, float* v, std::uint64_t b, std::uint64_t e, std::uint64_t stride) {
    // The factor 2 belongs to the mean of the two densities: dt / h divided by (a + b) / 2 equals
    // 2 * dt / h divided by (a + b).
    const float k2 = w.dt_over_h * 2.0f;
    const float* p = w.p.data();
    const float* rho = w.density.data();
    const float* s = w.sponge_gain.data();
    for (std::uint64_t i = b; i < e; ++i)
        v[i] = (v[i] - k2 / (rho[i] + rho[i + stride]) * (p[i + stride] - p[i])) *
               std::min(s[i], s[i + stride]);
}

// The velocity pass over z layers [z0, z1): writes only those layers of vx, vy, vz. The last face
// on each axis is the rigid grid face: always zero.
void velocity_pass(WaveSim& w, std::size_t z0, std::size_t z1) {
    const VoxelGrid& g = w.grid;
    const std::uint64_t nx = g.nx, ny = g.ny, layer = nx * ny;
    for (std::uint64_t z = z0; z < z1; ++z) {
        for (std::uint64_t y = 0; y < ny; ++y) {
            const std::uint64_t row = nx * (y + ny * z), end = row + nx;
            // Stops one cell early, because the neighbour of the last cell in a row would be the
            // first cell of the next row.
            face_run(w, w.vx.data(), row, end - 1, 1);
            w.vx[end - 1] = 0;
            if (y + 1 < ny) face_run(w, w.vy.data(), row, end, nx);
            else std::fill(w.vy.data() + row, w.vy.data() + end, 0.0f);
            if (z + 1 < g.nz) face_run(w, w.vz.data(), row, end, layer);
            else std::fill(w.vz.data() + row, w.vz.data() + end, 0.0f);
        }
    }
}

// The pressure pass over z layers [z0, z1): writes only those layers of p.
void pressure_pass(WaveSim& w, std::size_t z0, std::size_t z1) {
    const VoxelGrid& g = w.grid;
    const std::uint64_t nx = g.nx, ny = g.ny, layer = nx * ny;
    const float k = w.dt_over_h;
    const float* vx = w.vx.data();
    const float* vy = w.vy.data();
    const float* vz = w.vz.data();
    const float* bulk = w.bulk.data();
    const float* s = w.sponge_gain.data();
    float* p = w.p.data();
    for (std::uint64_t z = z0; z < z1; ++z) {
        for (std::uint64_t y = 0; y < ny; ++y) {
            const std::uint64_t row = nx * (y + ny * z);
            for (std::uint64_t x = 0; x < nx; ++x) {
                const std::uint64_t i = row + x;
                // Net outflow of the cell. Each velocity is stored with the cell on the lower side
                // of its face, so the upper faces are at i and the lower ones belong to the
                // previous cell on each axis.
                float div = vx[i] + vy[i] + vz[i];
                // A cell on the lower border has no stored face on that side; leaving the term out
                // treats it as a rigid face with velocity 0.
                if (x > 0) div -= vx[i - 1];
                if (y > 0) div -= vy[i - nx];
                if (z > 0) div -= vz[i - layer];
                p[i] = (p[i] - k * bulk[i] * div) * s[i];
            }
        }
    }
}

// Running mean of the squared pressure in each cell: alpha is the share of the new value, and at 1
// the mean is simply the latest square.
void energy_pass(WaveSim& w, std::size_t b, std::size_t e) {
    const float a = w.alpha;
    const float* p = w.p.data();
    float* en = w.energy.data();
    for (std::size_t i = b; i < e; ++i) en[i] = en[i] + a * (p[i] * p[i] - en[i]);
}

}  // namespace

// Value a source adds to the pressure at time t; outside its active span it is exactly 0, which
// lets the step skip it. Wave 0 is a Ricker pulse, 1 a tone burst, and any other kind a short
// Gaussian click whose length depends on the time step and not on the frequency.
float wave_source_signal(const WaveSource& s, float t, float dt) {
    const float f = s.freq;
    if (s.wave == 0) {
        // The peak comes 1.5 periods after the start: at 100 Hz, 15 ms after t0.
        const float tau = t - (s.t0 + 1.5f / f);
        if (std::fabs(tau) > 3.0f / f) return 0;
        const float a = kPi * f * tau;
        return s.amp * (1.0f - 2.0f * a * a) * std::exp(-(a * a));
    }
    if (s.wave == 1) {
        const float tau = t - s.t0;
        // At least two periods, however short the duration: a 0.02 s burst at 50 Hz is stretched
        // to 0.04 s.
        const float d = std::max(s.duration, 2.0f / f);
        if (tau < 0 || tau > d) return 0;
        // The squared sine rises from 0 and returns to 0 at the end of the burst, so it starts and
        // stops without a jump.
        const float env = std::sin(kPi * tau / d);
        return s.amp * (env * env) * std::sin(2.0f * kPi * f * tau + s.phase);
    }
    // Sigma spans 1.5 steps and the centre lies 4 sigma after t0, so the click runs over 12 steps
    // from the start time.
    const float sigma = 1.5f * dt;
    const float tau = t - (s.t0 + 4.0f * sigma);
    if (std::fabs(tau) > 4.0f * sigma) return 0;
    const float r = tau / sigma;
    return s.amp * std::exp(-0.5f * (r * r));
}

// Lays out all per-cell arrays in one order, x fastest, and turns sources and microphones into
// stencils once, so that stepping needs no position lookups. Sources are copied: later edits to
// the recipe do not reach a simulation already built.
WaveSim wave_sim_new(const VoxelGrid& grid, std::span<const std::uint8_t> solid,
                     const WaveMedium& m, std::span<const BodySource> sources,
                     std::span<const std::array<float, 3>> mic_positions,
                     std::uint64_t reserve_samples) {
    WaveSim w;
    w.grid = grid;
    const auto n = static_cast<std::size_t>(grid_node_count(grid));
    for (auto* a : {&w.p, &w.vx, &w.vy, &w.vz, &w.energy}) a->assign(n, 0.0f);
    w.density.resize(n);
    w.bulk.resize(n);
    w.sponge_gain.resize(n);
    // The body's speed is given as a multiple of the speed in air: a factor of 4 with 340 in air
    // makes 1360.
    const float c_body = m.body_speed * m.c_air;
    std::size_t i = 0;
    for (std::uint64_t z = 0; z < grid.nz; ++z)
        for (std::uint64_t y = 0; y < grid.ny; ++y)
            for (std::uint64_t x = 0; x < grid.nx; ++x, ++i) {
                // A mask shorter than the grid counts as air beyond its end.
                const bool body = i < solid.size() && solid[i] != 0;
                const float rho = body ? m.body_density : 1.0f;
                const float c = body ? c_body : m.c_air;
                w.density[i] = rho;
                w.bulk[i] = rho * (c * c);
                w.sponge_gain[i] = sponge_gain_at(grid, x, y, z, m.sponge_cells, m.damping);
            }
    for (const BodySource& b : sources) {
        WaveSource s;
        s.stencil = grid_stencil(grid, {b.x, b.y, b.z});
        s.freq = std::max(b.freq, 1.0f);
        // Catches NaN, which std::max passes through when it is the first argument; the signal
        // divides by this frequency.
        if (!(s.freq >= 1.0f)) s.freq = 1.0f;
        s.amp = b.amp;
        s.phase = b.phase;
        s.t0 = b.start;
        s.duration = b.duration;
        s.wave = b.wave;
        w.sources.push_back(s);
    }
    for (const auto& pos : mic_positions) {
        w.mics.push_back(grid_stencil(grid, pos));
        w.mic_out.emplace_back().reserve(static_cast<std::size_t>(reserve_samples));
    }
    w.dt = m.dt;
    w.dt_over_h = m.dt / grid.h;
    // Share of a new value for a mean with time constant tau: dt equal to tau gives about 0.63.
    // Without a positive tau the mean follows each step at once.
    w.alpha = m.tau > 0 ? 1.0f - std::exp(-m.dt / m.tau) : 1.0f;
    return w;
}

// Each step updates velocities from pressure, then pressure from the new velocities, then adds the
// sources, updates the mean energy and records one sample per microphone. This order matters: the
// energy and the samples include the sources of the same step.
void wave_sim_step(WaveSim& w, std::uint64_t n) {
    if (n == 0 || w.p.empty()) return;
    for (auto& out : w.mic_out)
        if (out.capacity() - out.size() < n)
            out.reserve(std::max<std::size_t>(out.size() + n, 2 * out.capacity()));
    const std::size_t nz = static_cast<std::size_t>(w.grid.nz);
    const std::size_t grain = slab_grain(w.grid);
    WaveSim* sim = &w;
    for (std::uint64_t step = 0; step < n; ++step) {
        canvas::parallel_ranges(nz, grain, [sim](std::size_t b, std::size_t e) {
            velocity_pass(*sim, b, e);
        });
        // Needs the whole velocity pass finished, since a slab also reads vz from the layer below
        // it, which another task may have written.
        canvas::parallel_ranges(nz, grain, [sim](std::size_t b, std::size_t e) {
            pressure_pass(*sim, b, e);
        });
        // Counted from the total steps so far, not summed up, so rounding does not build up and
        // split calls continue the same clock.
        const float t = static_cast<float>(w.steps + 1) * w.dt;
        // Runs outside the parallel passes because stencils of different sources may share cells.
        for (const WaveSource& s : w.sources) {
            const float v = wave_source_signal(s, t, w.dt);
            if (v == 0) continue;
            for (int c = 0; c < 8; ++c) w.p[s.stencil.index[c]] += v * s.stencil.weight[c];
        }
        ++w.steps;
        canvas::parallel_ranges(w.p.size(), 1 << 16, [sim](std::size_t b, std::size_t e) {
            energy_pass(*sim, b, e);
        });
        for (std::size_t m = 0; m < w.mics.size(); ++m)
            w.mic_out[m].push_back(stencil_read(w.mics[m], w.p));
    }
}

// Plain sum of squared pressures, not scaled by cell volume or stiffness, so it suits comparing
// states of one grid. It is summed in double so that small terms are not lost over many cells.
double wave_sim_pressure_energy(const WaveSim& w) {
    double sum = 0;
    for (float v : w.p) sum += static_cast<double>(v) * v;
    return sum;
}

}  // namespace zunt::body
