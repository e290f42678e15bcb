#pragma once
// Public interface: the membrane, the body surface held as a level set on the fine rest-body grid.
//
// The level set φ (negative inside) is pushed along its normal by a drive sampled from the coarse
// wave grid, smoothed by a tension term on the displacement from rest and pulled back by a spring;
// every so often it is re-initialised towards a signed distance by Godunov's upwind scheme inside
// a narrow band. Each substep or iteration is one pass writing `phi_next` from `phi` in z slabs on
// the worker pool, then a swap, so the result does not depend on the worker count. Nodes within
// two nodes of a grid face never change. All arithmetic is 32-bit; nothing is allocated after the
// membrane is built.
//
// A node outside the band is copied unchanged, so it can never enter the band during one update
// or re-initialisation: the nodes that may change are those in the band when it starts. Each
// operation therefore finds, once, the span of every grid row that holds band nodes and passes
// over those spans alone; between operations `phi` and `phi_next` agree everywhere, so the rows
// left out need no copying. The result is the same as passing over every node.

#include <cstdint>
#include <span>
#include <vector>

#include "zunt/body/voxel_grid.hpp"

namespace zunt::body {

struct Membrane {
    std::vector<float> phi;       // the current level set, negative inside
    std::vector<float> phi_rest;  // the level set at rest
    std::vector<float> phi_next;  // the pass's output, swapped with phi after each pass
    VoxelGrid grid;               // the rest-body grid all of them live on
    std::vector<float> scratch;   // a re-initialisation's starting level set, an update's drive
    std::vector<std::uint64_t> span_lo, span_hi;  // per row (y, z): the x range that may change
};

// The membrane's material, as a run reads it from the body parameters.
struct MembraneParams {
    float tension = 0.5f;
    float coupling = 1;
    float threshold = 0;
    float stiffness = 1;
    float relief = 0.008f;
    float band = 6;  // narrow band of the update, in fine cells
};

// A membrane at rest on `grid` whose level set is `phi` (phi_rest a copy of it).
Membrane membrane_new(const VoxelGrid& grid, std::vector<float> phi);

// Moves the surface for `dt_mem` seconds under `drive`, one value a node of `coarse`, in at most
// 96 substeps bounded by the explicit stability limits of tension and spring.
void membrane_update(Membrane& m, const MembraneParams& mp, float dt_mem, const VoxelGrid& coarse,
                     std::span<const float> drive);

// `iterations` passes of the upwind re-initialisation inside |φ| ≤ band_cells·h.
void membrane_reinit(Membrane& m, std::uint64_t iterations, float band_cells);

}  // namespace zunt::body
