#pragma once
// Public interface: drawing the output of a UI widget, and the pointer as widgets read it.
//
// A widget returns plain data (filled polygons and open polylines) instead of drawing, so one
// routine draws every widget the same way: all fills anti-aliased first, then all strokes as
// one-pixel anti-aliased lines, whatever order the widget produced them in.

#include <cstdint>
#include <vector>

#include "zunt/canvas/canvas_view.hpp"
#include "zunt/canvas/polygon_fill.hpp"

namespace zunt::canvas {

struct UiPolygon {
    std::uint32_t color = 0;  // 0x00RRGGBB
    Contour points;           // framebuffer pixels, y downward
};

struct UiShapes {
    std::vector<UiPolygon> fills;    // closed: the last point repeats the first
    std::vector<UiPolygon> strokes;  // open polylines; a closed outline repeats its first point
};

// Fills, then strokes, additive when the paint's blend mode is 1.
void gfx_fill_polygons(CanvasView canvas, const Paint& paint, const UiShapes& shapes);

struct MouseState {
    float x = 0.0f, y = 0.0f;
    bool left_down = false;
};

}  // namespace zunt::canvas
