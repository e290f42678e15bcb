// Draw-list rendering: sort, coverage estimate, band count, depth preparation, banded raster.
#include "gfx/render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "gfx/convert.hpp"
#include "gfx/frame_phase.hpp"
#include "gfx/raster.hpp"
#include "gfx/worker_pool.hpp"

namespace zunt {

namespace {

// Half the bounding box of three screen points; a NaN coordinate yields to the others.
template <class V>
float half_box(const V& v) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (std::size_t i = 1; i < 3; ++i) {
        x0 = std::fmin(x0, v[i].x), x1 = std::fmax(x1, v[i].x);
        y0 = std::fmin(y0, v[i].y), y1 = std::fmax(y1, v[i].y);
    }
    return (x1 - x0) * 0.5f * (y1 - y0);
}

float command_area(const DrawCmd& c) {
    switch (c.kind()) {
        case DrawKind::FlatTriangle: return half_box(std::get<FlatTriangle>(c.shape).v);
        case DrawKind::ShadedTriangle: return half_box(std::get<ShadedTriangle>(c.shape).v);
        case DrawKind::Textured: return half_box(std::get<TexturedTriangle>(c.shape).v);
        case DrawKind::Line: return 0.0f;
    }
    return 0.0f;
}

void prepare_depth(std::vector<float>& depth, std::size_t pixels, bool clear_depth) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (depth.size() != pixels)
        depth.assign(pixels, inf);
    else if (clear_depth)
        std::fill(depth.begin(), depth.end(), inf);
}

}  // namespace

std::uint64_t draw_list_coverage(std::span<const DrawCmd> cmds) {
    float c = 0.0f;
    for (const DrawCmd& cmd : cmds) c += command_area(cmd);
    return trunc_sat<std::uint64_t>(std::fmax(c, 0.0f));
}

std::size_t render_band_count(std::uint64_t coverage, std::size_t width, std::size_t height,
                              std::size_t threads) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    if (height < 256 || width == 0 || coverage < pixels) return 1;
    const std::uint64_t q = coverage / pixels;
    const std::uint64_t b = std::min(
        {q + 1, static_cast<std::uint64_t>(height / 96), static_cast<std::uint64_t>(threads)});
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, b));
}

void gfx_render_draw_list(std::vector<DrawCmd> cmds, std::span<std::uint32_t> framebuffer,
                          std::vector<float>* depth, bool clear_depth, std::size_t width,
                          std::size_t height, bool antialias) {
    using clock = std::chrono::steady_clock;
    auto t = clock::now();
    draw_list_sort(cmds);
    frame_profile_add_since(FramePhase::Sort, t);
    t = clock::now();

    const std::size_t pixels = width * height;
    if (depth) prepare_depth(*depth, pixels, clear_depth);
    // A framebuffer shorter than its size (never made by the state) is drawn only where it exists.
    if (width > 0) height = std::min(height, framebuffer.size() / width);
    const std::size_t bands =
        render_band_count(draw_list_coverage(cmds), width, height, worker_count());
    std::span<std::uint32_t> fb = framebuffer.first(width * height);
    std::span<float> dp = depth ? std::span<float>(*depth) : std::span<float>();

    if (bands <= 1) {
        for (const DrawCmd& c : cmds)
            raster_draw_cmd(c, fb, dp, width, 0.0f, height, antialias, height);
    } else {
        const std::size_t rows = (height + bands - 1) / bands;
        parallel_for_each_index(bands, [&](std::size_t b) {
            const std::size_t first = b * rows;
            if (first >= height) return;
            const std::size_t n = std::min(rows, height - first);
            auto band_fb = fb.subspan(first * width, n * width);
            auto band_dp = dp.empty() ? dp : dp.subspan(first * width, n * width);
            for (const DrawCmd& c : cmds)
                raster_draw_cmd(c, band_fb, band_dp, width, static_cast<float>(first), n, antialias,
                                height);
        });
    }
    frame_profile_add_since(FramePhase::Flush, t);
}

void gfx_flush_draw_list(GfxState& g) {
    if (g.draw_list.cmds.empty()) return;
    std::vector<DrawCmd> cmds = std::move(g.draw_list.cmds);
    g.draw_list = DrawList{};
    publish_projection_distance(g.z_distance);
    gfx_render_draw_list(std::move(cmds), g.framebuffer, g.depth_test ? &g.depth : nullptr,
                         g.clear_depth, g.width, g.height, g.antialias);
    g.draw_list.alpha = clamp01(g.alpha);
    g.draw_list.blend = g.blend_mode;
    g.clear_depth = false;
}

}  // namespace zunt
