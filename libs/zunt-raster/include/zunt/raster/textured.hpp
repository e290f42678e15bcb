#pragma once
// Public interface: the textured triangle shader.
//
// The game layer queues textured triangles (perspective-correct, bilinear, lit, fogged) and also
// calls the shader directly on chunks of framebuffer rows; the records it reads are those of the
// draw commands (draw_cmd.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/raster/draw_cmd.hpp"

namespace zunt::raster {

// Draws one textured triangle into a band of rows [y0, y0 + rows) of the frame. `pixels` holds
// rows * width words of the band, `depth` the same rows of the depth buffer or is empty for none.
// `blend` 1 is additive, anything else alpha-over. Depth is perspective-correct with the render's
// projection distance (NaN: linear in screen space). Pixels written have bit 24 clear.
void raster_textured_triangle(std::span<std::uint32_t> pixels, std::span<float> depth,
                              std::size_t width, std::size_t rows, float y0, float alpha,
                              const std::array<TexVertex, 3>& v, const GameTexture& texture,
                              std::uint32_t tint, const TexHole& hole, bool depth_write,
                              std::uint8_t blend, const SceneLighting* lighting,
                              float projection_distance);

}  // namespace zunt::raster
