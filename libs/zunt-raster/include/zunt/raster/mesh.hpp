#pragma once
// Public interface: loaded triangle meshes (the "ZMSH" file format), meshes given as vertex and
// index arrays, and baked meshes recorded from the 3D triangle builtins.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/lights.hpp"

namespace zunt::raster {

// A mesh read from a mesh file: three corners and one colour per triangle, in file order.
struct LoadedMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint8_t> colors;  // red, green, blue per triangle
    float h = 0.0f;
};

// Parses a mesh file's bytes; the error is the whole message, naming `shown_path`.
Result<LoadedMesh> zmsh_parse(std::span<const std::uint8_t> bytes, std::string_view shown_path);

// Placement and pose of a loaded mesh: five pose values bend it (arm swing, twist, lift, push)
// by each corner's height relative to the mesh's h and by its side.
struct MeshPose {
    float x = 0.0f, y = 0.0f, z = 0.0f, scale = 1.0f, yaw = 0.0f;
    std::array<float, 5> p{};
};

// Queues the posed, turned, scaled and placed mesh as flat triangles in their own colours (hue
// turned by the state's mesh hue), near-clipped, unlit and unfogged.
void mesh_colored_draw(GfxState& g, const LoadedMesh& mesh, const MeshPose& pose);

// Projects the world vertices (x, y, z triples) with the current camera and queues every triangle
// whose three indices name vertices and whose mean depth lies beyond the near limit, flat coloured
// (by triangle number when `rainbow`, else lit unless flat shading) and fogged.
void draw_mesh_triangles(GfxState& g, std::span<const float> world,
                         std::span<const std::uint64_t> indices, bool rainbow);

// The same in `color` in place of the state's current colour (lit unless flat shading).
void draw_mesh_triangles(GfxState& g, std::span<const float> world,
                         std::span<const std::uint32_t> indices, std::uint32_t color);

// The colour of triangle t of a rainbow mesh.
std::uint32_t mesh_rainbow_color(std::size_t t);

// Stores `tris` as a baked mesh (reusing the last free number) and returns its number.
std::size_t mesh_bake_finish(GfxState& g, std::vector<BakeTri> tris);

// Placement of a baked mesh: corner p becomes (a*px + b*py + (a x b)*pz) * scale + origin.
struct BakePlacement {
    Vec3 origin{0.0f, 0.0f, 0.0f};
    Vec3 a{1.0f, 0.0f, 0.0f}, b{0.0f, 1.0f, 0.0f};
    float scale = 1.0f;
};

// Draws baked mesh `id` (nothing when it names none) in the current colour, or in each
// triangle's baked colour when `own_colors`.
void baked_mesh_draw(GfxState& g, std::uint64_t id, const BakePlacement& at, bool own_colors);

// Empties every cached baked mesh, frees each of their numbers once, and empties the cache.
void mesh_cache_clear(GfxState& g);

// Maps `key` to baked mesh `id`, purging a full (256-entry) cache first.
void mesh_cache_put(GfxState& g, std::int64_t key, std::uint64_t id);

}  // namespace zunt::raster
