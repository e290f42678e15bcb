#pragma once
// Public interface: the acoustic wave solver, a pressure-velocity finite-difference scheme on a
// staggered voxel grid.
//
// Pressure lives on the nodes and each velocity on the face between a node and its +x, +y or +z
// neighbour; the grid faces are rigid. A quadratic sponge near the faces soaks up outgoing waves,
// solid cells carry the body's own density and sound speed, point sources inject one of three
// waveforms through a trilinear stencil, and microphones read the pressure the same way. Every
// array is allocated when the simulation is built; a step allocates nothing. Each pass (velocity,
// pressure, energy) splits its one output array into z slabs or ranges on the worker pool and
// reads only arrays no task of the pass writes, so results are identical for any number of
// workers; sources and microphones run on the calling thread between passes. All arithmetic is
// 32-bit.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/body/voxel_grid.hpp"

namespace zunt::body {

struct BodySource;

struct WaveMedium {
    std::uint64_t sponge_cells = 8;  // width of the absorbing layer; 0 counts as 1
    float c_air = 343;               // m/s
    float body_speed = 1;            // sound speed in solid cells over c_air
    float body_density = 1;          // density in solid cells, air being 1
    float damping = 0;               // uniform loss per step
    float dt = 0;                    // seconds per step
    float tau = 0;                   // time constant of the energy field's smoothing
};

// A source as the solver holds it.
struct WaveSource {
    GridStencil stencil;
    float freq = 1;  // at least 1 Hz
    float amp = 1;
    float phase = 0;  // radians
    float t0 = 0;     // start, seconds
    float duration = 0;
    std::uint8_t wave = 0;  // 0 ricker, 1 sine burst, anything else impulse
};

struct WaveSim {
    std::vector<float> p;           // pressure per cell
    std::vector<float> vx, vy, vz;  // velocity on the +x, +y, +z face of each cell
    std::vector<float> energy;      // exponentially smoothed p²
    std::vector<float> bulk;        // ρ·c² per cell
    std::vector<float> density;     // ρ per cell
    std::vector<float> sponge_gain;  // applied to velocity and pressure after each update
    std::vector<WaveSource> sources;
    std::vector<GridStencil> mics;
    std::vector<std::vector<float>> mic_out;  // one sample a step per microphone
    VoxelGrid grid;
    std::uint64_t steps = 0;
    float dt = 0;
    float dt_over_h = 0;
    float alpha = 1;  // energy smoothing factor, 1 − exp(−dt/τ)
};

// Builds a simulation at rest. `solid` has one byte a cell, non-zero inside the body; each
// source's frequency is raised to at least 1 Hz. The microphones' lists are reserved for
// `reserve_samples` samples so that a run of that length never grows them.
WaveSim wave_sim_new(const VoxelGrid& grid, std::span<const std::uint8_t> solid,
                     const WaveMedium& medium, std::span<const BodySource> sources,
                     std::span<const std::array<float, 3>> mic_positions,
                     std::uint64_t reserve_samples = 0);

// Advances `n` steps (0 does nothing).
void wave_sim_step(WaveSim& w, std::uint64_t n);

// The source's signal at time `t` (seconds) for a simulation of step `dt`.
float wave_source_signal(const WaveSource& s, float t, float dt);

// Sum over the cells of p² (a test and bench measure of the energy the grid holds).
double wave_sim_pressure_energy(const WaveSim& w);

}  // namespace zunt::body
