// Mesh colours by name and the placement of model positions in the world.
#include "zunt/physics/gltf_place.hpp"

#include <cmath>
#include <string>

namespace zunt::physics {

std::uint32_t gltf_mesh_colour(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    // The first match wins, so the order matters: "Hair_Star" is lowered to "hair_star" and gets
    // the hair colour.
    if (has("hair")) return 0x7A4A28;
    if (has("cloth") || has("top")) return 0x4A86E0;
    if (has("wing")) return 0xE6ECF5;
    if (has("star")) return 0xFFD24D;
    return 0xF2D6B8;
}

void gltf_place(std::span<float> xyz, const GltfPlacement& at) {
    const float c = std::cos(at.yaw), s = std::sin(at.yaw);
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        // Copied out first because the array is rewritten in place and each result but y needs the
        // old x and z. With yaw 0, scale 2 and `at` (10, 5, 3), the point (1, 1, 1) becomes (12,
        // 3, 1).
        const float x = xyz[i], y = xyz[i + 1], z = xyz[i + 2];
        xyz[i] = at.x + at.scale * (x * c - z * s);
        xyz[i + 1] = at.y - at.scale * y;
        xyz[i + 2] = at.z - at.scale * (z * c + x * s);
    }
}

}  // namespace zunt::physics
