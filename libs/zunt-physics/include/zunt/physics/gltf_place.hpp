#pragma once
// Public interface: what drawing takes from a glTF model besides its triangles: the flat colour of
// each mesh, picked from its name, and the placement of model-space positions in the world (scaled,
// turned about the vertical axis, the model's y flipped into the world's downward y and its z
// reversed). The rasteriser does the rest.

#include <cstdint>
#include <span>
#include <string_view>

namespace zunt::physics {

// 0x00RRGGBB by the first of "hair", "cloth" or "top", "wing", "star" in the lower-case name;
// a skin tone otherwise.
std::uint32_t gltf_mesh_colour(std::string_view name);

struct GltfPlacement {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // where the model's origin lands
    float scale = 1.0f;
    float yaw = 0.0f;  // radians about the vertical axis
};

// Places the positions (x, y, z each) in place.
void gltf_place(std::span<float> xyz, const GltfPlacement& at);

}  // namespace zunt::physics
