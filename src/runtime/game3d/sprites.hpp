#pragma once
// Single textured rectangles: a quad spanned by two vectors in the world, a square that always
// faces the camera (also the particles' shape), and a rotated rectangle in screen pixels painted
// at once in row bands on the worker pool; and the focal length of a field of view.
//
// All three use the same corners and texture coordinates, 0.999 rather than 1 at the far edges
// so that the last texel row and column are not blended with the first by the wrap.

#include <array>
#include <cstdint>

#include "runtime/game3d/state.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::game3d {

inline constexpr float kCornerUv = 0.999f;

using Vec3f = std::array<float, 3>;

// Queues the quad with corners c -+ u -+ v; a depth bias other than 0 is taken off the sort
// depth of its commands.
void draw_quad(raster::GfxState& g, const Texture& tex, const Vec3f& c, const Vec3f& u,
               const Vec3f& v, std::uint32_t color, float alpha, std::uint8_t blend, float bias);

// Queues a camera-facing square of `size` world units at `p`, rotated by `angle` on screen.
void draw_billboard(raster::GfxState& g, const Texture& tex, const Vec3f& p, std::uint32_t color,
                    std::uint8_t blend, float size, float angle, float alpha);

// Paints a w x h rectangle centred at (x, y), rotated by `angle`, straight into the framebuffer
// in at most `bands` row bands.
void draw_sprite(raster::GfxState& g, const raster::GameTexture& tex, float x, float y, float w,
                 float h, float angle, std::uint32_t color, float alpha, std::uint8_t blend,
                 std::size_t bands);

// The focal length of a horizontal field of view over `width` pixels; the window height for a
// view outside 1..179 degrees.
float fov_focal(double fov_degrees, double width, std::size_t window_height);

}  // namespace zunt::game3d
