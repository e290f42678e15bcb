// A run's chunks: wave steps, drive, membrane update and re-initialisation.
#include "zunt/body/body_sim.hpp"

#include <chrono>
#include <cmath>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

// drive[i] = 2·tanh(0.5·f(field[i])) over every coarse cell, in ranges on the pool.
template <class F>
void fill_drive(BodySim& sim, const std::vector<float>& field, F f) {
    struct Job {
        const float* in;
        float* out;
        const F* f;
    } job{field.data(), sim.drive.data(), &f};
    // The tasks read `job` on this stack frame through the pointer, so it must outlive every
    // range. `field` needs at least as many cells as `drive`.
    const Job* j = &job;
    canvas::parallel_ranges(sim.drive.size(), 1 << 16, [j](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) j->out[i] = 2.0f * std::tanh(0.5f * (*j->f)(j->in[i]));
    });
}

}  // namespace

void body_sim_drive(BodySim& sim) {
    const WaveSim& w = sim.wave;
    const float count = static_cast<float>(sim.surface_cells.size());
    float sum = 0;
    if (sim.drive_energy) {
        for (std::uint32_t c : sim.surface_cells) sum += w.energy[c];
        const float mean = count > 0 ? sum / count : 0.0f;
        // Written negated so that a NaN mean also clears the drive, as silence and an empty
        // surface do.
        if (!(mean > 1e-30f)) {
            std::fill(sim.drive.begin(), sim.drive.end(), 0.0f);
            return;
        }
        // Only energy above the surface mean drives: three times the mean gives 2·tanh(1), about
        // 1.52, and anything below it gives 0.
        fill_drive(sim, w.energy, [mean](float e) { return std::max(e / mean - 1.0f, 0.0f); });
        return;
    }
    for (std::uint32_t c : sim.surface_cells) sum += w.p[c] * w.p[c];
    const float rms = count > 0 ? std::sqrt(sum / count) : 0.0f;
    // Near silence the gain is 0 rather than a huge factor on noise; otherwise p equal to the rms
    // gives about 0.92, with its sign kept.
    const float g = rms > 1e-30f ? 1.0f / rms : 0.0f;
    fill_drive(sim, w.p, [g](float p) { return g * p; });
}

// The order matters: the drive is taken from the field just stepped, and the membrane moves by
// that drive. Returns false only when the run was already complete.
bool body_sim_chunk(BodySim& sim) {
    const std::uint64_t done = sim.wave.steps;
    if (done >= sim.total_steps) return false;
    // The last chunk is cut to fit: 100 steps in chunks of 32 run as 32, 32, 32 and 4.
    const std::uint64_t c = std::min(sim.mem_every, sim.total_steps - done);
    wave_sim_step(sim.wave, c);
    body_sim_drive(sim);
    membrane_update(sim.membrane, sim.material, sim.dt_mem, sim.sim_grid, sim.drive);
    ++sim.updates;
    if (sim.updates % std::max<std::uint64_t>(sim.reinit_every, 1) == 0)
        membrane_reinit(sim.membrane, 3, sim.reinit_band);
    if (sim.wave.steps >= sim.total_steps) membrane_reinit(sim.membrane, 6, sim.reinit_band);
    return true;
}

std::pair<std::uint64_t, std::uint64_t> body_sim_advance(BodySim& sim, float budget_ms) {
    using Clock = std::chrono::steady_clock;
    // No elapsed time compares >= NaN, so a NaN budget would run to the end; as 0 it allows one
    // chunk, since time is checked only after a chunk.
    const double budget = std::isnan(budget_ms) ? 0.0 : budget_ms;
    const Clock::time_point start = Clock::now();
    while (body_sim_chunk(sim)) {
        if (sim.wave.steps >= sim.total_steps) break;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ms >= budget) break;
    }
    return {sim.wave.steps, sim.total_steps};
}

}  // namespace zunt::body
