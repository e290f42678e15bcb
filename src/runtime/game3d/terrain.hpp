#pragma once
// The game world's landscape and its patches computed in the background.
//
// The landscape is one closed formula of the position: it repeats every 1,440 units in x and z,
// with eight hills at fixed places, a base level and layers of sine ripples, so the same patch
// always gives the same numbers. A patch is a square grid of heights around a centre with the
// slope terms of each point from central differences (one-sided at the border).
//
// Jobs run one detached thread each. The table of jobs is shared by the script's thread and the
// workers behind one lock, held only to enter a pending id, to store a finished grid and to copy
// one out; a finished grid stays, so every later poll of its id returns it again.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::game3d {

struct TerrainGrid {
    std::vector<double> heights;  // n x n, row (x) index first
    std::vector<double> slope_x, slope_y, slope_z;
    double centre_x = 0, centre_z = 0;
};

// The most points per side a patch may have.
inline constexpr double kMaxTerrainSide = 2048;

// The landscape's height at a world position.
double terrain_height(double x, double z);

// Points per side for a spacing and half size: floor(2 half / spacing) + 2, 0 when negative.
// Error "grid too large" when not finite or above kMaxTerrainSide.
Result<std::size_t> terrain_side(double spacing, double half);

// The patch (side from terrain_side) around the centre.
TerrainGrid terrain_grid(double cx, double cz, double spacing, double half, std::size_t side);

struct TerrainJobs {
    std::mutex lock;
    std::unordered_map<std::string, std::optional<TerrainGrid>> jobs;  // none: pending
};

// 32 lower-case hex digits from 16 bytes of the system's random source.
std::string terrain_job_id();

// Enters a pending job and starts its worker; a thread that cannot start ends the process with
// "failed to spawn thread".
std::string terrain_job_start(const std::shared_ptr<TerrainJobs>& jobs, double cx, double cz,
                              double spacing, double half, std::size_t side);

// A copy of the finished grid of the id; none while pending or for an unknown id.
std::optional<TerrainGrid> terrain_job_poll(TerrainJobs& jobs, const std::string& id);

}  // namespace zunt::game3d
