// Widget output drawing and the widgets' view of the pointer.
#include "gfx/ui_shapes.hpp"

#include <cmath>
#include <span>

#include "gfx/blend.hpp"
#include "gfx/gfx_state.hpp"

namespace zunt {

void gfx_fill_polygons(GfxState& gfx, const UiShapes& shapes) {
    const bool additive = gfx.blend_mode == kBlendAdditive;
    for (const UiPolygon& p : shapes.fills)
        fb_fill_polygon_aa(gfx.framebuffer, gfx.width, gfx.height, p.color, additive,
                           std::span<const Contour>(&p.points, 1));
    // Strokes are skipped altogether when the framebuffer has no pixels.
    if (gfx.width == 0 || gfx.height == 0) return;
    for (const UiPolygon& s : shapes.strokes) {
        // Strokes are open: three points give two segments, and nothing joins the last point to
        // the first. Writing k + 1 < size() also avoids unsigned wrap-around on an empty list.
        for (std::size_t k = 0; k + 1 < s.points.size(); ++k) {
            const Point2& a = s.points[k];
            const Point2& b = s.points[k + 1];
            // A NaN or infinite point drops only the segments that touch it; the rest of the
            // stroke is still drawn.
            if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) ||
                !std::isfinite(b[1]))
                continue;
            fb_draw_line_aa(gfx.framebuffer, gfx.width, gfx.height, s.color, additive, a[0], a[1],
                            b[0], b[1]);
        }
    }
}

// Without a window the default state is returned. The position keeps its default when the window
// has a zero side or reports no pointer, but the button is read either way.
MouseState window_mouse_state(const GfxState& gfx) {
    if (!gfx.window) return {};
    MouseState m;
    const auto [w, h] = gfx.window->size();
    if (w != 0 && h != 0) {
        if (auto pos = gfx.window->mouse_pos()) m.x = pos->first, m.y = pos->second;
    }
    m.left_down = gfx.window->mouse_down(MouseButton::Left);
    return m;
}

}  // namespace zunt
