#pragma once
// Public interface: the canvas view, the pixels an immediate 2D routine draws into, and the paint,
// the script's settings it blends with.
//
// A routine that writes pixels takes these two small values, not the whole graphics state, so the
// 2D drawing does not depend on the draw list, the window or the 3D records; the graphics state
// hands out both (`canvas_view`, `paint_of` in gfx_state.hpp).

#include <cstddef>
#include <cstdint>
#include <span>

namespace zunt::canvas {

// Row-major 0x00RRGGBB words, `width` per row; bit 24 is the mark bit of post-processing.
struct CanvasView {
    std::span<std::uint32_t> pixels;  // width * height words
    std::size_t width = 0;
    std::size_t height = 0;
};

// Whether `pixels` holds `height` whole rows of `width` words (neither of them zero).
inline bool buffer_ok(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height) {
    return width != 0 && height != 0 && pixels.size() / width >= height;
}

// The blending settings of immediate 2D drawing, with the graphics state's defaults.
struct Paint {
    std::uint32_t color = 0xffffff;
    float alpha = 1.0f;
    std::uint8_t blend_mode = 0;  // 0 alpha .. 5 overlay (blend.hpp); others act as 0
    bool color_space = false;     // blend in linear light
    bool gradient_space = true;   // gradients interpolate in OKLab
};

}  // namespace zunt::canvas
