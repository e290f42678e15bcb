#pragma once
// Drawing whole models: every selected group's triangles placed by position, scale and rotation,
// textured with offsets and scales, optionally shaded by a fixed direction, and queued with the
// hole, the ripples that are still alive, the nearby lights and the fog.

#include <chrono>
#include <cstdint>
#include <optional>

#include "runtime/game3d/args.hpp"
#include "runtime/game3d/state.hpp"
#include "runtime/game3d/textured_queue.hpp"

namespace zunt::game3d {

struct ModelDraw {
    std::optional<std::size_t> group;  // none: every group
    float x = 0, y = 0, z = 0, scale = 1;
    Mat3 rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::uint32_t color = 0xffffff;
    float alpha = 1;
    float u_offset = 0, v_offset = 0, u_scale = 1, v_scale = 1;
    float shade = 0;  // 0..1
    std::uint8_t blend = 0, cull = 0;
    float light = -1;  // negative: lights off
};

// The ripples' waves at `now`, dropping the ripples whose life is over (only while the
// animation flag is set; otherwise none, and nothing ages).
std::vector<raster::SceneRipple> ripple_waves(Game3dState& s,
                                              std::chrono::steady_clock::time_point now);

// The hole as the commands carry it: the stored centre projected, or all zero.
raster::TexHole screen_hole(const raster::Camera& cam, const std::array<float, 4>& hole);

// The colour of a triangle shaded by the fixed light direction: `normal` is the rotated normal
// of its first vertex, `a`, `b`, `c` its placed corners.
std::uint32_t shade_color(std::uint32_t color, float shade, const std::array<float, 3>& normal,
                          const WorldVertex& a, const WorldVertex& b, const WorldVertex& c);

// Queues the model (the texture chosen by the caller) and returns the commands queued.
std::size_t draw_model(raster::GfxState& g, Game3dState& s, const MeshModel& m,
                       const Texture& texture, const ModelDraw& p,
                       std::chrono::steady_clock::time_point now);

// Restores the draw list's alpha and blend from the graphics state after a game draw call.
void restore_list_paint(raster::GfxState& g);

}  // namespace zunt::game3d
