#pragma once
// Public interface: rendering a frame's draw list into the framebuffer.
//
// The list is sorted farthest first and rasterised either over the whole canvas on the caller's
// thread or, when its triangles cover at least a screen's worth of pixels, in bands of whole rows
// on the worker pool. Each band applies every command in sorted order to its own rows only, a
// strip of rows at a time, so a banded render is identical, bit for bit, to the one-band render.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::raster {

// Estimated screen area of the triangles: half their bounding boxes, summed in f32 and truncated
// (NaN 0). Lines add nothing.
std::uint64_t draw_list_coverage(const DrawList& list);

// Bands for a frame: more than one only when the frame is at least 256 rows high and the coverage
// reaches one screen; one more per further screen, at most one per 96 rows and per thread.
std::size_t render_band_count(std::uint64_t coverage, std::size_t width, std::size_t height,
                              std::size_t threads);

// Sorts, prepares the depth buffer (when given) and rasterises the list's commands, with the
// camera's z distance as the projection distance of perspective-correct depth. The commands stay
// where they are: the render walks them in sorted order.
void gfx_render_draw_list(const DrawList& list, std::span<std::uint32_t> framebuffer,
                          std::vector<float>* depth, bool clear_depth, std::size_t width,
                          std::size_t height, bool antialias, float projection_distance);

// What present, flush_3d and post_now do around the render: when the list holds commands, render
// them with the state's buffers and settings (its z distance the projection distance), clear the
// list keeping its storage, prime it with the current alpha and blend, and drop the pending depth
// clear.
void gfx_flush_draw_list(GfxState& g);

}  // namespace zunt::raster
