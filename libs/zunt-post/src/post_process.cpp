// The post-processing chain: guard, then occlusion, outlines, tone ramp, bloom, edge smoothing.
#include "zunt/post/post_process.hpp"

namespace zunt::post {

using raster::GfxState;

void gfx_post_process(GfxState& g) {
    const std::size_t w = g.width, h = g.height;
    // An undersized framebuffer returns before any pass runs, so even the marks stay in place.
    if (w == 0 || h == 0 || g.framebuffer.size() < w * h) return;
    const std::span<std::uint32_t> fb(g.framebuffer.data(), w * h);
    const bool have_depth = g.depth.size() >= w * h;
    // Left empty when the depth buffer is short; have_depth then keeps both depth passes from
    // indexing it.
    const std::span<const float> depth(g.depth.data(), have_depth ? w * h : 0);
    const canvas::CanvasView frame{fb, w, h};

    if (g.ssao_strength > 0.0f && have_depth && w >= 4 && h >= 4)
        post_ambient_occlusion(frame, depth, g.ssao_strength, g.ssao_radius, g.ssao_range);
    if (g.toon_outline_width > 0.0f && have_depth)
        post_outlines(frame, depth, g.toon_outline_width, g.toon_outline_threshold,
                      g.toon_outline_color);
    // Runs unconditionally because it also clears the marks, and after occlusion and outlines
    // because both skip marked pixels.
    post_tone_ramp(frame, g.tone_ramp);
    if (g.bloom_strength > 0.0f && w >= 8 && h >= 8)
        post_bloom(frame, g.bloom_strength, g.bloom_threshold);
    if (g.fxaa == 1 && w >= 3 && h >= 3) post_edge_smooth(frame);
}

}  // namespace zunt::post
