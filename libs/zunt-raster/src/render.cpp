// Draw-list rendering: sort, coverage estimate, band count, depth preparation, banded raster.
#include "zunt/raster/render.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <ranges>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/frame_phase.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/raster/raster.hpp"

namespace zunt::raster {

using canvas::clamp01;
using canvas::frame_profile_add_since;
using canvas::FramePhase;
using canvas::parallel_for_each_index;
using canvas::trunc_sat;
using canvas::worker_count;

namespace {

// std::fmin and std::fmax, where a NaN yields to the other operand and equal operands give the
// first, without the library call.
inline float min_num(float a, float b) {
    return std::isnan(a) ? b : (b < a ? b : a);
}
inline float max_num(float a, float b) {
    return std::isnan(a) ? b : (a < b ? b : a);
}

// Half the bounding box of three screen points; a NaN coordinate yields to the others.
template <class V>
float half_box(const V& v) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (std::size_t i = 1; i < 3; ++i) {
        x0 = min_num(x0, v[i].x), x1 = max_num(x1, v[i].x);
        y0 = min_num(y0, v[i].y), y1 = max_num(y1, v[i].y);
    }
    return (x1 - x0) * 0.5f * (y1 - y0);
}

float command_area(const DrawCmd& c, std::span<const TexturedTriangle> textured) {
    switch (c.kind()) {
        case DrawKind::FlatTriangle: return half_box(std::get<FlatTriangle>(c.shape).v);
        case DrawKind::ShadedTriangle: return half_box(std::get<ShadedTriangle>(c.shape).v);
        case DrawKind::Textured:
            return half_box(textured_at(textured, std::get<TexturedRef>(c.shape)).v);
        case DrawKind::Line: return 0.0f;
    }
    return 0.0f;
}

// Estimated screen area of commands from their areas, summed in the order given.
template <typename Areas>
std::uint64_t coverage_of(const Areas& areas) {
    float c = 0.0f;
    for (float a : areas) c += a;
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

RowReach command_reach(const DrawCmd& c, std::span<const TexturedTriangle> textured,
                       std::size_t height) {
    const auto tri = [&](const auto& v) { return reach_of({v[0].y, v[1].y, v[2].y}, height); };
    switch (c.kind()) {
        case DrawKind::FlatTriangle: return tri(std::get<FlatTriangle>(c.shape).v);
        case DrawKind::ShadedTriangle: return tri(std::get<ShadedTriangle>(c.shape).v);
        case DrawKind::Textured:
            return tri(textured_at(textured, std::get<TexturedRef>(c.shape)).v);
        case DrawKind::Line: {
            const auto& l = std::get<LineSegment>(c.shape);
            return reach_of({l.y0, l.y1}, height);
        }
    }
    return {};
}

// Rows of the strips the frame is drawn in: a strip's pixels and depths stay in the core's cache
// while every command reaching it is drawn, in sorted order, wherever the sort scattered those
// commands over the screen. Any run of rows draws exactly its rows of the one-band image, so
// strips, and which band draws which strip, change nothing but speed.
constexpr std::size_t kStripRows = 32;
constexpr std::size_t kPrefetchAhead = 4;

// What every strip of one render shares.
struct Frame {
    std::span<const DrawCmd> cmds;
    std::span<const TexturedTriangle> textured;
    std::span<const std::uint32_t> order;  // farthest first
    std::span<const RowReach> reach;       // per command
    std::span<std::uint32_t> fb;
    std::span<float> depth;  // empty: no depth test
    bool clear_depth;
    std::size_t width, height;
    bool antialias;
    float projection_distance;
};

// Each strip's commands, in sorted order: strip s draws list[start[s] .. start[s + 1]).
struct StripLists {
    std::vector<std::uint32_t> start, list;
};

StripLists strip_lists(const Frame& f) {
    const std::size_t strips = (f.height + kStripRows - 1) / kStripRows;
    StripLists out{std::vector<std::uint32_t>(strips + 1, 0), {}};
    const auto strip_range = [&](std::uint32_t i) {
        const RowReach r = f.reach[i];
        const std::size_t hi = std::min(r.last, f.height);
        if (r.first >= hi) return std::pair<std::size_t, std::size_t>{0, 0};
        return std::pair{r.first / kStripRows, (hi - 1) / kStripRows + 1};
    };
    // Counted, then placed.
    for (std::uint32_t i : f.order) {
        const auto [s0, s1] = strip_range(i);
        for (std::size_t s = s0; s < s1; ++s) ++out.start[s + 1];
    }
    for (std::size_t s = 0; s < strips; ++s) out.start[s + 1] += out.start[s];
    out.list.resize(out.start[strips]);
    std::vector<std::uint32_t> fill(out.start.begin(), out.start.end() - 1);
    for (std::uint32_t i : f.order) {
        const auto [s0, s1] = strip_range(i);
        for (std::size_t s = s0; s < s1; ++s) out.list[fill[s]++] = i;
    }
    return out;
}

// Draws strip s, clearing its depth just before its commands when asked.
void draw_strip(const Frame& f, const StripLists& lists, std::size_t s) {
    const std::size_t y = s * kStripRows, n = std::min(kStripRows, f.height - y);
    const auto fb = f.fb.subspan(y * f.width, n * f.width);
    const auto dp = f.depth.empty() ? f.depth : f.depth.subspan(y * f.width, n * f.width);
    if (f.clear_depth) std::fill(dp.begin(), dp.end(), std::numeric_limits<float>::infinity());
    const std::uint32_t first = lists.start[s], last = lists.start[s + 1];
    for (std::uint32_t k = first; k < last; ++k) {
        // The sort scattered the commands over memory: ask for one a few places ahead.
        if (k + kPrefetchAhead < last) {
            const auto* ahead =
                reinterpret_cast<const char*>(&f.cmds[lists.list[k + kPrefetchAhead]]);
            for (std::size_t line = 0; line < sizeof(DrawCmd); line += 64)
                __builtin_prefetch(ahead + line);
        }
        raster_draw_cmd(f.cmds[lists.list[k]], f.textured, fb, dp, f.width,
                        static_cast<float>(y), n, f.antialias, f.projection_distance, f.height);
    }
}

}  // namespace

std::uint64_t draw_list_coverage(const DrawList& list) {
    return coverage_of(list.cmds | std::views::transform([&](const DrawCmd& c) {
                           return command_area(c, list.textured);
                       }));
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

void gfx_render_draw_list(const DrawList& list, std::span<std::uint32_t> framebuffer,
                          std::vector<float>* depth, bool clear_depth, std::size_t width,
                          std::size_t height, bool antialias, float projection_distance) {
    using clock = std::chrono::steady_clock;
    auto t = clock::now();
    const std::span<const DrawCmd> cmds = list.cmds;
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
    // Each command's area and rows in one pass in memory order; the areas are then summed in
    // sorted order without going back to the scattered commands.
    std::vector<float> area(cmds.size());
    std::vector<RowReach> reach(cmds.size());
    for (std::size_t i = 0; i < cmds.size(); ++i)
        area[i] = command_area(cmds[i], list.textured),
        reach[i] = command_reach(cmds[i], list.textured, height);
    const std::uint64_t coverage =
        coverage_of(order | std::views::transform([&](std::uint32_t i) { return area[i]; }));
    const std::size_t bands = render_band_count(coverage, width, height, worker_count());
    const Frame frame{cmds,
                      list.textured,
                      order,
                      reach,
                      framebuffer.first(width * height),
                      depth ? std::span<float>(*depth) : std::span<float>(),
                      depth != nullptr && clear_depth,
                      width,
                      height,
                      antialias,
                      projection_distance};
    // Rows past a short framebuffer are not drawn, but their depth is cleared all the same.
    if (frame.clear_depth)
        std::fill(depth->begin() + static_cast<std::ptrdiff_t>(frame.fb.size()), depth->end(),
                  std::numeric_limits<float>::infinity());

    const StripLists lists = strip_lists(frame);
    const std::size_t strips = lists.start.size() - 1;
    if (bands <= 1) {
        for (std::size_t s = 0; s < strips; ++s) draw_strip(frame, lists, s);
    } else {
        // Each band draws its own run of strips top down, then helps the other bands with the
        // rest of theirs; a strip is taken once, from its run's counter. A band slowed by its
        // core, or given heavier strips, thus leaves its last strips to the others.
        const auto run_end = [&](std::size_t b) { return (b + 1) * strips / bands; };
        std::vector<std::atomic<std::size_t>> next(bands);
        for (std::size_t b = 0; b < bands; ++b) next[b] = b * strips / bands;
        parallel_for_each_index(bands, [&](std::size_t b) {
            for (std::size_t k = 0; k < bands; ++k) {
                const std::size_t o = (b + k) % bands;
                for (std::size_t s;
                     (s = next[o].fetch_add(1, std::memory_order_relaxed)) < run_end(o);)
                    draw_strip(frame, lists, s);
            }
        });
    }
    frame_profile_add_since(FramePhase::Flush, t);
}

void gfx_flush_draw_list(GfxState& g) {
    if (g.draw_list.cmds.empty()) return;
    gfx_render_draw_list(g.draw_list, g.framebuffer, g.depth_test ? &g.depth : nullptr,
                         g.clear_depth, g.width, g.height, g.antialias, g.z_distance);
    draw_list_clear(g.draw_list);
    g.draw_list.alpha = clamp01(g.alpha);
    g.draw_list.blend = g.blend_mode;
    g.clear_depth = false;
}

}  // namespace zunt::raster
