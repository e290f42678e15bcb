#pragma once
// Public interface: a simulation run made from the body state, and what scripts read of it.
//
// `sim_begin` turns the recipe and the rest body into a `BodySim`: the coarse wave grid is every
// `up`-th rest node, the solid cells are those inside the rest surface, the cells within three
// coarse spacings of it normalise the drive, and the two microphones sit at the head, kept out of
// the sponge. A failed begin leaves the former run, recording and flags as they were. The readers
// (slice, microphone tail, displacement) give empty or zero results without a run; the mesh
// update keeps the finished run's recording.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// Builds a run and replaces the former one, dropping the recording and the restored-from-file
// flag; returns the run's total step count. A run whose arrays would pass `kSimMaxBytes` is
// refused.
Result<std::uint64_t> sim_begin(BodyState& st);

// The bytes a run's arrays take: eight floats a coarse cell, four a fine node.
std::uint64_t sim_bytes(const VoxelGrid& coarse, const VoxelGrid& fine);
inline constexpr std::uint64_t kSimMaxBytes = std::uint64_t{2} << 30;

// The two microphone positions for a head at `head` on the coarse grid `g` (first at +x).
std::array<std::array<float, 3>, 2> sim_mic_positions(const VoxelGrid& g, std::array<float, 3> head,
                                                      const BodyParams& params);

// Advances the state's run for `budget_ms` of wall-clock time; (0, 0) without a run.
std::pair<std::uint64_t, std::uint64_t> sim_run_step(BodyState& st, float budget_ms);

// The mesher a mesh update uses: the level set and its grid to a mesh.
using SimMesher = std::function<BodyMesh(const std::vector<float>& phi, const VoxelGrid& grid)>;

// Meshes the run's membrane: the mesh, with each vertex's outward displacement from rest in
// millimetres, replaces the old one; the creases and the detail base are dropped; a finished run
// leaves its microphones as the recording.
Result<void> mesh_update(BodyState& st, const SimMesher& mesher);

// (lowest, highest) displacement near the rest surface in millimetres, 0 included; (0, 0)
// without a run.
std::pair<float, float> sim_displacement(const BodyState& st);

struct SimSlice {
    std::uint64_t width = 0, height = 0;
    std::vector<float> values;  // row by row
};

// A plane of the run's pressure: across x for axis 0, y for axis 1, z otherwise; `position`
// clamped to 0..1 picks the nearest plane.
std::optional<SimSlice> sim_slice(const BodyState& st, std::int64_t axis, double position);

// The last min(n, length) samples of the first microphone, oldest first.
std::vector<float> mic_tail(const BodyState& st, std::uint64_t n);

}  // namespace zunt::body
