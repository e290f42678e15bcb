// The post-processing chain: guard, then occlusion, outlines, tone ramp, bloom, edge smoothing.
#include "zunt/post/post_process.hpp"

namespace zunt::post {

using raster::GfxState;

void gfx_post_process(GfxState& g) {
    const std::size_t w = g.width, h = g.height;
    if (w == 0 || h == 0 || g.framebuffer.size() < w * h) return;
    const std::span<std::uint32_t> fb(g.framebuffer.data(), w * h);
    const bool have_depth = g.depth.size() >= w * h;
    const std::span<const float> depth(g.depth.data(), have_depth ? w * h : 0);

    if (g.ssao_strength > 0.0f && have_depth && w >= 4 && h >= 4)
        post_ambient_occlusion(fb, depth, w, h, g.ssao_strength, g.ssao_radius, g.ssao_range);
    if (g.toon_outline_width > 0.0f && have_depth)
        post_outlines(fb, depth, w, h, g.toon_outline_width, g.toon_outline_threshold,
                      g.toon_outline_color);
    post_tone_ramp(fb, w, h, g.tone_ramp);
    if (g.bloom_strength > 0.0f && w >= 8 && h >= 8)
        post_bloom(fb, w, h, g.bloom_strength, g.bloom_threshold);
    if (g.fxaa == 1 && w >= 3 && h >= 3) post_edge_smooth(fb, w, h);
}

}  // namespace zunt::post
