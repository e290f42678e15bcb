#pragma once
// Public interface: the two full-screen effects a script applies on demand between rendering and
// presenting: a depth-of-field blur driven by the depth buffer, and a wavy screen warp.
//
// Depth of field blurs at half resolution (a box filter whose horizontal pass is a running sum,
// so its cost barely depends on the radius) and mixes the blurred colour in by each pixel's
// distance from the focus depth. The warp computes its sines once per row and once per column
// and reads every pixel from the frame as it was before the call.

#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/canvas/canvas_view.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::post {

struct DofParams {
    float focus = 30.0f;     // the depth that stays sharp
    float range = 60.0f;     // depth distance over which the blur grows to full
    std::size_t radius = 3;  // blur radius in full-resolution pixels; 0 = nothing
    float fringe = 0.0f;     // colour-fringe amount, 0..1
};

// Changes the canvas in place; a silent no-op unless the pixels and the depth both hold exactly
// width * height values, width and height are at least 4 and the radius at least 1. Each pixel
// keeps its own top byte.
void depth_of_field(canvas::CanvasView frame, std::span<const float> depth, const DofParams& p);

// Replaces the framebuffer with its warped version and leaves the unwarped frame in `scratch`:
// the two buffers trade places, so the warp takes the state's buffers, not a view of one.
// Blocks larger than one pixel make a mosaic: each block copies the source of its top-left pixel.
void screen_warp(raster::GfxState& g, std::size_t block, float amplitude, float time);

}  // namespace zunt::post
