#pragma once
// Public interface: bulk array kernels run over the worker pool, so a script's per-vertex work
// uses every core. Each work item writes only its own output triple.

#include <cstddef>
#include <span>
#include <string_view>

#include "zunt/raster/camera.hpp"

namespace zunt::raster {

// Projects out.size() / 3 points (consecutive x, y, z in `points`, at least as long as `out`) into
// (screen x, screen y, camera depth) triples. Nothing is clipped: points at or behind the eye give
// infinite or mirrored screen positions, and callers decide from the depth.
void project_points(std::span<const float> points, const Camera& cam, std::span<float> out);

// Softened gravitational acceleration of each of n bodies into out[3i .. 3i + 2]; `positions`
// holds at least 3n floats and `masses` n.
void nbody_accel(std::span<const float> positions, std::span<const float> masses, std::size_t n,
                 std::span<float> out, float g, float softening);

// The one interface the bulk kernels are reached through, so that another implementation could
// stand in for the worker pool; only the CPU one exists.
class ComputeBackend {
  public:
    virtual ~ComputeBackend() = default;
    virtual std::string_view name() const = 0;
    virtual void nbody_accel(std::span<const float> positions, std::span<const float> masses,
                             std::size_t n, std::span<float> out, float g,
                             float softening) const = 0;
    virtual void project_points(std::span<const float> points, const Camera& cam,
                                std::span<float> out) const = 0;
};

// The process-wide backend ("CPU"), created on first use from any thread.
const ComputeBackend& compute_backend();

}  // namespace zunt::raster
