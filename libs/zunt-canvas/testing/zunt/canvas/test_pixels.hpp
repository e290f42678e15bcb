#pragma once
// Test helper of the 2D drawing tests: a black canvas of a given size that owns its pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zunt/canvas/canvas_view.hpp"

namespace zunt::canvas {

struct TestPixels {
    std::size_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(width * height, 0);

    CanvasView view() { return {pixels, width, height}; }
};

}  // namespace zunt::canvas
