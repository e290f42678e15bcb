#pragma once
// Public interface: the set-up of a listening run, the body mesh played to itself.
//
// Listening needs no rest body, only a mesh: the run's grid is the mesh's bounding box padded by
// 14 cells, at the spacing the listening sample rate allows for the speed of air; the head is
// found among the top vertices near the middle plane (x = 0), the ears sit beside it and the
// mouth source in front of the face (the mesh is taken as upright, y up, facing +z). The plan
// holds everything the wave solver is built from except the solid mask, which comes from the
// mesh's signed distance on the plan's grid.

#include <array>
#include <cstdint>

#include "zunt/body/grid.hpp"
#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// The cell-count cap of a listening grid.
inline constexpr std::uint64_t kListenMaxCells = 20'000'000;

struct ListenPlan {
    GridSpec grid;
    float dt = 0;                                  // seconds a step, 1 / sig_sr
    std::array<std::array<float, 3>, 2> ears{};   // left ear first, on the +x side
    BodySource mouth;                              // a 1.5-step Gaussian click
    std::uint64_t total = 0;                       // steps to run, at least 64
    std::uint32_t sample_rate = 0;
    std::uint8_t excite = 0;                       // the excitation code the result uses
};

// The plan for `mesh` (none without a mesh) and the listening parameters. Fails with "no mesh
// to listen to; preview a body or simulate first", "mesh has no vertices" or "signature grid is
// too large; lower sig_sr".
Result<ListenPlan> listen_plan(const BodyMesh* mesh, const BodyParams& params);

// The grid samples inside the mesh (1) and outside (0): the sign of the distance field of its
// triangles (those with every index in range), small gaps sealed.
Result<Mask> listen_solid(const BodyMesh& mesh, const GridSpec& grid);

}  // namespace zunt::body
