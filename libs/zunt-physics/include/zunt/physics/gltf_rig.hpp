#pragma once
// Public interface: the automatic biped rig of a glTF model and posing by it. The rig is 20 bones
// placed by fixed fractions of the model's bounding box (upright along +y, facing z, left towards
// +x); every vertex follows its four nearest bones with inverse-square weights. Posing turns each
// bone by three angles, chains the bones from the root and blends every vertex over its bones
// (linear blend skinning). Vertices stay in their mesh's own space throughout.

#include <cstddef>
#include <span>
#include <vector>

#include "zunt/physics/gltf.hpp"

namespace zunt::physics {

inline constexpr std::size_t kRigBones = 20;

// Replaces the model's rig with the biped and re-binds every vertex to its four nearest bones
// (bone 0, the root, is never chosen). Gives kRigBones, or 0 and changes nothing when the
// vertices have no finite bounds (none at all, or an infinite or NaN coordinate).
std::size_t gltf_autorig(GltfModel& model);

// The positions of every mesh's vertices (x, y, z each), in mesh order, with bone b turned by
// angles[3b], angles[3b + 1], angles[3b + 2] about x, y and z (radians; missing angles are 0).
// Without a rig every mesh keeps its rest shape.
std::vector<std::vector<float>> gltf_pose(const GltfModel& model, std::span<const float> angles);

// The rest positions of a mesh's vertices, x, y, z each.
std::vector<float> gltf_rest_positions(const GltfMesh& mesh);

}  // namespace zunt::physics
