#pragma once
// Test helper of the 2D drawing tests: a graphics state holding a black canvas of a given size.

#include <cstddef>

#include "zunt/raster/gfx_state.hpp"

namespace zunt::raster {

inline GfxState blank_canvas(std::size_t w, std::size_t h) {
    GfxState g;
    g.width = w;
    g.height = h;
    g.framebuffer.assign(w * h, 0);
    return g;
}

}  // namespace zunt::raster
