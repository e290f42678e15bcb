#pragma once
// Public interface: the post-processing chain that present runs between rendering the draw list
// and showing the canvas, and its passes one by one.
//
// The chain gives the software renderer its toon look: ambient occlusion and depth-edge outlines
// from the depth buffer, a luminance tone ramp that quantises the image into cel bands (on from
// the start, and the one pass that clears every mark bit), bloom and a cheap edge smoothing. Row
// work runs on the worker pool; every parallel step writes only its own rows and reads buffers no
// step of the same pass writes, so the image does not depend on how rows are divided. Outline
// stamping depends on visiting order and stays on the caller's thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/canvas/canvas_view.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::post {

// Runs the chain on the state's framebuffer with its settings. Nothing at all happens (marks
// included) when the framebuffer holds fewer than width x height words or a side is 0.
void gfx_post_process(raster::GfxState& g);

// The passes; the canvas and `depth` hold exactly width x height values.
void post_ambient_occlusion(canvas::CanvasView frame, std::span<const float> depth, float strength,
                            float radius, float range);
void post_outlines(canvas::CanvasView frame, std::span<const float> depth, float width,
                   float threshold, std::uint32_t color);
void post_tone_ramp(canvas::CanvasView frame, const raster::ToneRamp& ramp);
void post_bloom(canvas::CanvasView frame, float strength, float threshold);
void post_edge_smooth(canvas::CanvasView frame);

// The tone pass on one word: a marked word loses its mark and keeps its colour, others are
// toned (or kept, when the ramp is empty or the pixel nearly black).
std::uint32_t tone_ramp_word(std::uint32_t word, const raster::ToneRamp& ramp);

}  // namespace zunt::post
