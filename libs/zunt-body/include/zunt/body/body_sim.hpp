#pragma once
// Public interface: one simulation run, the wave solver on the coarse grid and the membrane on the
// fine rest-body grid, advanced together chunk by chunk under a wall-clock budget.
//
// A chunk is `mem_every` wave steps, then the drive (the pressure or energy field normalised by
// its level over the cells near the rest surface), then one membrane update; every
// `reinit_every` updates the level set is re-initialised, and once more, with six iterations, when
// the run ends. The clock is read only between chunks, so a call overruns its budget by at most
// one chunk, and every call runs at least one chunk while steps remain.

#include <cstdint>
#include <utility>
#include <vector>

#include "zunt/body/membrane.hpp"
#include "zunt/body/wave.hpp"

namespace zunt::body {

struct BodySim {
    WaveSim wave;                              // on the coarse grid
    Membrane membrane;                         // on the fine rest-body grid
    std::vector<std::uint32_t> surface_cells;  // coarse cells near the rest surface
    std::vector<float> drive;                  // one value a coarse cell, remade every chunk
    VoxelGrid sim_grid;                        // the coarse grid (the wave's)
    std::uint64_t total_steps = 0;             // length of the run in wave steps
    std::uint64_t mem_every = 1;               // wave steps a membrane update
    MembraneParams material;                   // tension, coupling, threshold, ... and band
    std::uint64_t reinit_every = 1;            // membrane updates between re-initialisations
    std::uint64_t updates = 0;                 // membrane updates done
    float dt_mem = 0;                          // membrane time a update
    float reinit_band = 6;                     // narrow band of the re-initialisation, cells
    bool drive_energy = true;  // drive from the smoothed energy, else the instantaneous pressure
};

// Remakes `drive` from the wave's energy or pressure field (all zero when the surface cells hold
// no sound).
void body_sim_drive(BodySim& sim);

// Runs one chunk: up to `mem_every` wave steps, the drive, a membrane update and the
// re-initialisations due. False, doing nothing, when the run has finished.
bool body_sim_chunk(BodySim& sim);

// Chunks until the run ends or `budget_ms` of wall-clock time has passed (checked after each
// chunk; a NaN budget counts as 0). Returns (steps done, total steps).
std::pair<std::uint64_t, std::uint64_t> body_sim_advance(BodySim& sim, float budget_ms);

}  // namespace zunt::body
