#pragma once
// Public interface: the shading functions of the 3D drawing paths and the material record's keys.
//
// Four lighting models share one fall-off rule and only compute colours; they never write pixels
// or draw commands. Triangles and polygons use `light_shade_color` when a material is set and
// `light_scale_color` otherwise, meshes the three-step `light_shade_point`, and procedural shapes
// the toon model `shape_light_term`. All arithmetic is single precision, as the drawing paths
// that call them per vertex.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zunt/raster/gfx_state.hpp"

namespace zunt::raster {

using Vec3 = std::array<float, 3>;

// The difference and the cross product of two vectors.
inline Vec3 vec_sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 vec_cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Lambert, two-sided (|n.l|), channels on the 0..255 scale; lights are skipped for a normal
// shorter than 1e-6.
std::uint32_t light_scale_color(std::uint32_t color, const Vec3& normal, const Vec3& pos,
                                std::span<const Light> lights, float ambient);

// As `light_scale_color` with the diffuse term stepped to 0.08, 0.5 or 1.
std::uint32_t light_shade_point(std::uint32_t color, const Vec3& normal, const Vec3& pos,
                                std::span<const Light> lights, float ambient);

// The material model: diffuse with subsurface tint, a GGX-like highlight, clear coat,
// iridescence and sheen, then a soft roll-off of over-bright results that keeps the hue.
std::uint32_t light_shade_color(const Material& m, const Vec3& normal, const Vec3& view,
                                const Vec3& pos, std::span<const Light> lights, float ambient);

// The toon model of procedural shapes: one-sided banded diffuse over a shadow/base mix, rim and
// fill light; colours 0..1 in and out (no lower clamp on the result).
Vec3 shape_light_term(const Vec3& color, const Vec3& normal, const Vec3& pos, const Vec3& eye,
                      std::span<const Light> lights, const ShapeLight& settings);

// The material, created with its defaults when absent; an existing one is returned unchanged.
Material& material_reset(std::optional<Material>& slot);

// Sets the field named `key` from a script number: f32 fields take it as f32, colour and
// integer fields clamped to 0..4294967295 and truncated. False for a key no field has.
bool material_set_field(Material& m, std::string_view key, double value);

}  // namespace zunt::raster
