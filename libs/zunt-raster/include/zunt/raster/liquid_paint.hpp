#pragma once
// Public interface: a liquid grid painted into the canvas, flat as a mosaic of square blocks or
// wrapped onto a 3D surface (a square, sphere, cylinder, cone or bowl) seen through the camera.
// Both write the framebuffer at once, never through the draw list. The grid itself belongs to
// the physics component: these take its size and a function that gives a cell's colour, asked
// once per cell that can show.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/lights.hpp"

namespace zunt::raster {

// The colour 0xRRGGBB of the cell in a column and a row.
using CellColour = std::function<std::uint32_t(std::uint64_t column, std::uint64_t row)>;

// Paints cell (i, j) as the square of side `cell` (below 2 counts as 1) whose top-left corner is
// (x + i * cell, y + j * cell), the plain colour word in every pixel of it inside the canvas. Each
// block is cut to the canvas before its pixels are visited, so huge cells and far-off positions
// cost nothing.
void liquid_draw(GfxState& g, std::uint64_t columns, std::uint64_t rows, const CellColour& colour,
                 std::int32_t x, std::int32_t y, std::int32_t cell);

// A surface the cells are laid on: kind 0 a flat square in the horizontal plane, 2 a cylinder,
// 3 a cone narrowing upwards, 4 a bowl (the lower half of a sphere), any other a sphere; `size` is
// the half-width or radius and `height` the length of a cylinder or cone.
struct LiquidSurface {
    std::int32_t kind = 1;
    Vec3 centre{0.0f, 0.0f, 0.0f};
    float size = 2.0f;
    float height = 3.0f;
};

// The surface's point at parameters (u, v) in 0..1: u goes round (or across), v from top to
// bottom (or along).
Vec3 liquid_surface_point(const LiquidSurface& s, float u, float v);

// Fills every cell's quad (corners at the cell's parameter bounds) with the anti-aliased filler,
// additive when the blend mode is 1. A cell is left out when its centre or a corner is at or
// behind the near plane, or, on a curved surface, when its outward normal turns away from the
// camera. Returns the number of cells filled.
std::size_t liquid_draw_surface(GfxState& g, const LiquidSurface& s, std::uint64_t columns,
                                std::uint64_t rows, const CellColour& colour);

}  // namespace zunt::raster
