#pragma once
// Public interface: the draw-command rasteriser.
//
// The render calls `raster_draw_cmd` once per command and band of rows, in sorted order. A band
// is rows [y0, y0 + rows) of the frame: `pixels` holds its rows * width words, `depth` the same
// rows of the depth buffer, or is empty when the depth test is off. Work is clipped to the band
// first, so a command that misses the band costs only its set-up. Commands keep their frame
// coordinates inside a band, so bands drawn in parallel give, bit for bit, the image of one band
// covering every row.

#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/raster/draw_list.hpp"

namespace zunt::raster {

// `projection_distance` is the camera's z distance of the render (NaN: none, so depth is
// interpolated linearly in screen space). `frame_rows` is the height of the whole frame (0: the
// band ends the frame); lines are clipped to the frame, not the band, so that bands drawn apart
// give exactly the one-band image. `textured` is the side array of the command's list.
void raster_draw_cmd(const DrawCmd& cmd, std::span<const TexturedTriangle> textured,
                     std::span<std::uint32_t> pixels, std::span<float> depth, std::size_t width,
                     float y0, std::size_t rows, bool antialias, float projection_distance,
                     std::size_t frame_rows = 0);

}  // namespace zunt::raster
