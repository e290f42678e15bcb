// Widget output drawing.
#include "zunt/canvas/ui_shapes.hpp"

#include <cmath>
#include <span>

#include "zunt/canvas/blend.hpp"

namespace zunt::canvas {

// All fills are drawn before the strokes, so outlines land on top of the polygons.
void gfx_fill_polygons(CanvasView canvas, const Paint& paint, const UiShapes& shapes) {
    const bool additive = paint.blend_mode == kBlendAdditive;
    for (const UiPolygon& p : shapes.fills)
        fb_fill_polygon_aa(canvas.pixels, canvas.width, canvas.height, p.color, additive,
                           std::span<const Contour>(&p.points, 1));
    if (canvas.width == 0 || canvas.height == 0) return;
    for (const UiPolygon& s : shapes.strokes) {
        // Adding to `k` instead of subtracting from the unsigned size keeps an empty list from
        // wrapping. Four points give three segments; the last is not joined to the first.
        for (std::size_t k = 0; k + 1 < s.points.size(); ++k) {
            const Point2& a = s.points[k];
            const Point2& b = s.points[k + 1];
            // A non-finite point drops just the segments that touch it; the rest of the stroke is
            // still drawn.
            if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) ||
                !std::isfinite(b[1]))
                continue;
            fb_draw_line_aa(canvas.pixels, canvas.width, canvas.height, s.color, additive, a[0],
                            a[1], b[0], b[1]);
        }
    }
}

}  // namespace zunt::canvas
