#pragma once
// Public interface: queuing a world-space triangle with per-vertex colours.
//
// The triangle is transformed by the camera of the graphics state, clipped against the near
// plane and pushed as a fan of shaded draw commands (0, 1 or 2).

namespace zunt::raster {

struct GfxState;

// A world-space vertex with its colour channels (nominally 0..1).
struct ColoredVertex3 {
    float x, y, z;
    float r, g, b;
};

void draw_list_push_shaded_triangle3d(GfxState& gfx, const ColoredVertex3& a,
                                      const ColoredVertex3& b, const ColoredVertex3& c);

}  // namespace zunt::raster
