#pragma once
// Public interface: the draw-command rasteriser.
//
// The render calls `raster_draw_cmd` once per command and band of rows, in sorted order. A band
// is rows [y0, y0 + rows) of the frame: `pixels` holds its rows * width words, `depth` the same
// rows of the depth buffer, or is empty when the depth test is off. Work is clipped to the band
// first, so a command that misses the band costs only its set-up, and bands drawn in parallel
// give the same image as one band covering every row.

#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/draw_list.hpp"

namespace zunt {

void raster_draw_cmd(const DrawCmd& cmd, std::span<std::uint32_t> pixels, std::span<float> depth,
                     std::size_t width, float y0, std::size_t rows, bool antialias);

}  // namespace zunt
