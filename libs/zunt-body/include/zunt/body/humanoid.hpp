#pragma once
// Public interface: the parametric humanoid, the body a recipe has when no model is loaded.
//
// The figure is 18 tapered, scaled capsules blended into one smooth signed distance field, with a
// 21-joint skeleton, made from four parameters (height, build, arm span, head scale). Everything
// is 32-bit float arithmetic in a fixed order, so a figure and its sampled field are the same on
// every machine and for any number of workers: the field is filled one z slice per task, each
// slice writing only its own samples. Units are metres, y up, facing +z, left side at +x.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::body {

// A regular sampling grid: sample (ix, iy, iz) stands for (ox + h·ix, oy + h·iy, oz + h·iz) and
// is stored at (iz·ny + iy)·nx + ix.
struct GridSpec {
    std::uint64_t nx = 0, ny = 0, nz = 0;
    float ox = 0, oy = 0, oz = 0;
    float h = 0;
};

// A capsule from a to b, radius ra at a and rb at b, stretched by (sx, sy, sz) about its middle.
struct Capsule {
    std::array<float, 3> a{}, b{};
    float ra = 0, rb = 0;
    float sx = 1, sy = 1, sz = 1;
};

struct SkeletonJoint {
    std::optional<std::size_t> parent;  // none for the root
    std::string name;
    float x = 0, y = 0, z = 0;
};

struct Humanoid {
    std::vector<Capsule> capsules;
    std::vector<SkeletonJoint> skeleton;
    float height = 0;
    float blend = 0;  // smooth-union radius, 0.03 of the height
};

Humanoid humanoid_build(float height, float build, float arm_span, float head_scale);

// The figure that fills a model's bounding box: its height, its arm span from the box's width,
// moved to stand on the box's floor at the box's centre in x and z.
Humanoid humanoid_fit_bounds(std::array<float, 3> lo, std::array<float, 3> hi);

// Distance from `p` to one capsule, and to the whole figure (+inf for a figure without capsules).
float capsule_distance(const Capsule& c, std::array<float, 3> p);
float humanoid_distance(const Humanoid& figure, std::array<float, 3> p);

// The figure's distance at every sample of the grid, on the worker pool. Fails when the sample
// count does not fit in memory's address range.
Result<std::vector<float>> humanoid_sdf_fill(const Humanoid& figure, const GridSpec& grid);

// Parent of a joint of the unit figure (height, build, arm span and head scale 1); none for the
// root and for an index out of range.
std::optional<std::size_t> skeleton_joint_parent(std::uint64_t index);

}  // namespace zunt::body
