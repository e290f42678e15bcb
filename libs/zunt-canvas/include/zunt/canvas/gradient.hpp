#pragma once
// Public interface: gradient-filled rectangles and triangles, drawn at once into the framebuffer.
//
// Both blend each pixel with the paint's alpha, blend mode and colour-space switch; with its
// gradient-space switch on they interpolate in OKLab (end colours converted once per call),
// otherwise channel by channel in bytes. A canvas holding fewer than width x height words gets
// nothing.

#include <array>
#include <cstdint>

#include "zunt/canvas/canvas_view.hpp"

namespace zunt::canvas {

// Colour c1 at the top (vertical) or left edge to c2 at the bottom or right edge, sampled at pixel
// centres; the rectangle covers the pixels from floor(x) to ceil(x + w) - 1 and likewise in y.
void grad_rect(CanvasView canvas, const Paint& paint, float x, float y, float w, float h,
               std::uint32_t c1, std::uint32_t c2, bool vertical);

struct GradVertex {
    float x, y;
    std::uint32_t color;
};

// A triangle of either winding with its vertex colours interpolated barycentrically; coverage is
// that of the opaque triangle fill.
void grad_triangle(CanvasView canvas, const Paint& paint, const std::array<GradVertex, 3>& v);

}  // namespace zunt::canvas
