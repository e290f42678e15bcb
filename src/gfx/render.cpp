// Draw-list rendering: sort, coverage estimate, band count, depth preparation, banded raster.
#include "gfx/render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <ranges>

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

// Estimated screen area of the commands, summed in the order given.
template <typename Cmds>
std::uint64_t coverage_of(const Cmds& cmds) {
    float c = 0.0f;
    for (const DrawCmd& cmd : cmds) c += command_area(cmd);
    return trunc_sat<std::uint64_t>(std::fmax(c, 0.0f));
}

// Frame rows [first, last) a command can reach: the rows of its screen points widened by a few
// rows, which covers the rasteriser's truncations and an anti-aliased line's neighbour rows.
// Empty when a y is not finite: such a command draws nothing.
struct RowReach {
    std::size_t first = 0, last = 0;
};

RowReach reach_of(std::initializer_list<float> ys, std::size_t height) {
    constexpr float kMargin = 4.0f;
    float lo = *ys.begin(), hi = lo;
    for (float y : ys) lo = std::min(lo, y), hi = std::max(hi, y);
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    const float h = static_cast<float>(height);
    return {static_cast<std::size_t>(std::clamp(lo - kMargin, 0.0f, h)),
            static_cast<std::size_t>(std::clamp(hi + kMargin + 1.0f, 0.0f, h))};
}

RowReach command_reach(const DrawCmd& c, std::size_t height) {
    const auto tri = [&](const auto& v) { return reach_of({v[0].y, v[1].y, v[2].y}, height); };
    switch (c.kind()) {
        case DrawKind::FlatTriangle: return tri(std::get<FlatTriangle>(c.shape).v);
        case DrawKind::ShadedTriangle: return tri(std::get<ShadedTriangle>(c.shape).v);
        case DrawKind::Textured: return tri(std::get<TexturedTriangle>(c.shape).v);
        case DrawKind::Line: {
            const auto& l = std::get<LineSegment>(c.shape);
            return reach_of({l.y0, l.y1}, height);
        }
    }
    return {};
}

// Rows of the strips a band is drawn in, one after another: a strip's pixels and depths stay in
// the core's cache while every command reaching it is drawn, in sorted order, wherever the sort
// scattered those commands over the screen. Any run of rows draws exactly its rows of the
// one-band image, so strips change nothing but speed.
constexpr std::size_t kStripRows = 32;
constexpr std::size_t kPrefetchAhead = 4;

// What every band of one render shares.
struct Frame {
    std::span<const DrawCmd> cmds;
    std::span<const std::uint32_t> order;  // farthest first
    std::span<const RowReach> reach;       // per command
    std::span<std::uint32_t> fb;
    std::span<float> depth;  // empty: no depth test
    bool clear_depth;
    std::size_t width, height;
    bool antialias;
};

// Draws frame rows [first, first + rows) strip by strip, clearing each strip's depth just before
// its commands when asked.
void draw_band(const Frame& f, std::size_t first, std::size_t rows) {
    const std::size_t strips = (rows + kStripRows - 1) / kStripRows;
    const std::size_t end = first + rows;
    // Each strip's commands, in sorted order: counted, then placed.
    std::vector<std::uint32_t> start(strips + 1, 0);
    const auto strip_range = [&](std::uint32_t i) {
        const RowReach r = f.reach[i];
        const std::size_t lo = std::max(r.first, first), hi = std::min(r.last, end);
        if (lo >= hi) return std::pair<std::size_t, std::size_t>{0, 0};
        return std::pair{(lo - first) / kStripRows, (hi - 1 - first) / kStripRows + 1};
    };
    for (std::uint32_t i : f.order) {
        const auto [s0, s1] = strip_range(i);
        for (std::size_t s = s0; s < s1; ++s) ++start[s + 1];
    }
    for (std::size_t s = 0; s < strips; ++s) start[s + 1] += start[s];
    std::vector<std::uint32_t> list(start[strips]);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t i : f.order) {
        const auto [s0, s1] = strip_range(i);
        for (std::size_t s = s0; s < s1; ++s) list[fill[s]++] = i;
    }
    for (std::size_t s = 0; s < strips; ++s) {
        const std::size_t y = first + s * kStripRows, n = std::min(kStripRows, end - y);
        const auto fb = f.fb.subspan(y * f.width, n * f.width);
        const auto dp = f.depth.empty() ? f.depth : f.depth.subspan(y * f.width, n * f.width);
        if (f.clear_depth) std::fill(dp.begin(), dp.end(), std::numeric_limits<float>::infinity());
        for (std::size_t k = start[s]; k < start[s + 1]; ++k) {
            // The sort scattered the commands over memory: ask for one a few places ahead.
            if (k + kPrefetchAhead < start[s + 1]) {
                const auto* ahead =
                    reinterpret_cast<const char*>(&f.cmds[list[k + kPrefetchAhead]]);
                for (std::size_t line = 0; line < sizeof(DrawCmd); line += 64)
                    __builtin_prefetch(ahead + line);
            }
            raster_draw_cmd(f.cmds[list[k]], fb, dp, f.width, static_cast<float>(y), n, f.antialias,
                            f.height);
        }
    }
}

}  // namespace

std::uint64_t draw_list_coverage(std::span<const DrawCmd> cmds) {
    return coverage_of(cmds);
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
    // The commands stay where they are; the render walks them through their sorted order.
    const std::vector<std::uint32_t> order = draw_list_order(cmds);
    frame_profile_add_since(FramePhase::Sort, t);
    t = clock::now();

    const std::size_t pixels = width * height;
    // A depth buffer of the wrong size is rebuilt cleared here; a clear of the right one is left
    // to each strip, just before it is drawn.
    if (depth && depth->size() != pixels) {
        depth->assign(pixels, std::numeric_limits<float>::infinity());
        clear_depth = false;
    }
    // A framebuffer shorter than its size (never made by the state) is drawn only where it exists.
    if (width > 0) height = std::min(height, framebuffer.size() / width);
    const std::uint64_t coverage = coverage_of(
        order | std::views::transform([&](std::uint32_t i) -> const DrawCmd& { return cmds[i]; }));
    const std::size_t bands = render_band_count(coverage, width, height, worker_count());
    std::vector<RowReach> reach(cmds.size());
    for (std::size_t i = 0; i < cmds.size(); ++i) reach[i] = command_reach(cmds[i], height);
    const Frame frame{cmds,
                      order,
                      reach,
                      framebuffer.first(width * height),
                      depth ? std::span<float>(*depth) : std::span<float>(),
                      depth != nullptr && clear_depth,
                      width,
                      height,
                      antialias};
    // Rows past a short framebuffer are not drawn, but their depth is cleared all the same.
    if (frame.clear_depth)
        std::fill(depth->begin() + static_cast<std::ptrdiff_t>(frame.fb.size()), depth->end(),
                  std::numeric_limits<float>::infinity());

    if (bands <= 1) {
        draw_band(frame, 0, height);
    } else {
        const std::size_t rows = (height + bands - 1) / bands;
        parallel_for_each_index(bands, [&](std::size_t b) {
            const std::size_t first = b * rows;
            if (first < height) draw_band(frame, first, std::min(rows, height - first));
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
