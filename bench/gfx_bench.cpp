// Fill rates of the software rasteriser at 1920x1080 on one core, in pixels per second:
// flat opaque, shaded with depth, textured, blended triangles, and the one-pixel blend.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "zunt/canvas/blend.hpp"
#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/raster.hpp"

namespace zunt::raster {

using namespace canvas;

namespace {

// Most benchmarks here build a draw list before timing starts and hand it to `run`, which draws
// the whole list once per iteration into a buffer that is kept between passes. After the timed
// loop `covered` redraws each command alone to count its pixels, and that count turns passes into
// a pixel rate. The one-pixel blend uses no list and calls the blend function directly for each
// pixel of the screen.
constexpr std::size_t kW = 1920, kH = 1080;
constexpr float kDistance = 5.0f;  // the projection distance of every render

// Two triangles covering the whole screen, or `n` random triangles of about `size` pixels across.
std::vector<std::array<float, 6>> triangles(int n, float size) {
    // `size` is ignored here; the two halves share the diagonal from (1920, 0) to (0, 1080).
    if (n == 0) return {{0, 0, 1920, 0, 0, 1080}, {1920, 0, 1920, 1080, 0, 1080}};
    std::mt19937 rng(42);
    // Taking `size` off the upper bounds keeps every vertex on screen: with size 100, x starts
    // below 1820 and gains less than 100. `size` must not exceed kH, or the range of `y` would be
    // reversed.
    std::uniform_real_distribution<float> x(0, kW - size), y(0, kH - size), d(0, size);
    std::vector<std::array<float, 6>> out;
    for (int i = 0; i < n; ++i) {
        const float ox = x(rng), oy = y(rng);
        // A braced list is evaluated left to right, so the six draws keep a fixed order and the
        // seed gives the same triangles on each run.
        out.push_back(
            {ox + d(rng), oy + d(rng), ox + d(rng), oy + d(rng), ox + d(rng), oy + d(rng)});
    }
    return out;
}

DrawCmd flat_cmd(const std::array<float, 6>& t, float z, float alpha = 1.0f) {
    DrawCmd c;
    c.shape = FlatTriangle{{DrawVertex{t[0], t[1], z}, {t[2], t[3], z}, {t[4], t[5], z}}};
    c.color = 0x3366cc;
    c.alpha = alpha;
    return c;
}

// Pixels a command list draws (overlaps counted each time): each triangle is drawn alone into
// an empty buffer and the pixels of its bounding box are counted and cleared.
std::int64_t covered(const DrawList& list) {
    std::vector<std::uint32_t> px(kW * kH, 0);
    std::int64_t n = 0;
    // Each command is copied, so the caller's list keeps its own colours and shapes.
    for (DrawCmd c : list.cmds) {
        // The buffer is empty at zero, so an opaque colour of 1 is enough to mark a drawn pixel.
        c.alpha = 1.0f, c.blend = 0, c.color = 1;
        float xs[3], ys[3];
        if (auto* s = std::get_if<ShadedTriangle>(&c.shape)) {
            // The coordinates are copied out first because assigning `c.shape` destroys the
            // triangle `s` points into.
            for (int i = 0; i < 3; ++i) xs[i] = s->v[i].x, ys[i] = s->v[i].y;
            c.shape =
                FlatTriangle{{DrawVertex{xs[0], ys[0], 0}, {xs[1], ys[1], 0}, {xs[2], ys[2], 0}}};
        } else if (auto* r = std::get_if<TexturedRef>(&c.shape)) {
            const TexturedTriangle& t = textured_at(list.textured, *r);
            for (int i = 0; i < 3; ++i) xs[i] = t.v[i].x, ys[i] = t.v[i].y;
            c.shape =
                FlatTriangle{{DrawVertex{xs[0], ys[0], 0}, {xs[1], ys[1], 0}, {xs[2], ys[2], 0}}};
        } else {
            const auto& f = std::get<FlatTriangle>(c.shape);
            for (int i = 0; i < 3; ++i) xs[i] = f.v[i].x, ys[i] = f.v[i].y;
        }
        // No depth buffer is passed, so pixels that a timed pass would reject as hidden are
        // counted too.
        raster_draw_cmd(c, {}, px, {}, kW, 0, kH, false, kDistance);
        const auto lo = [](float a, float b, float c) {
            return std::max(0, static_cast<int>(std::min({a, b, c})));
        };
        // One past the last pixel, clamped to the screen: x values 10.2, 12 and 14.7 give columns
        // 10 to 14, and 1920 gives an end of 1920, not 1921.
        const auto hi = [](float a, float b, float c, std::size_t m) {
            return std::min(static_cast<int>(m), static_cast<int>(std::max({a, b, c})) + 1);
        };
        for (int y = lo(ys[0], ys[1], ys[2]); y < hi(ys[0], ys[1], ys[2], kH); ++y)
            for (int x = lo(xs[0], xs[1], xs[2]); x < hi(xs[0], xs[1], xs[2], kW); ++x) {
                n += px[y * kW + x] != 0;
                // Clearing within the box leaves the buffer empty for the next triangle without
                // wiping all 2,073,600 pixels.
                px[y * kW + x] = 0;
            }
    }
    return n;
}

void run(benchmark::State& state, const DrawList& list, bool depth) {
    std::vector<std::uint32_t> px(kW * kH, 0);
    // Without depth the buffer stays empty. With depth, the refill after each pass is inside the
    // timed loop and counts towards the result.
    std::vector<float> dz(depth ? kW * kH : 0, 1e30f);
    for (auto _ : state) {
        for (const DrawCmd& c : list.cmds)
            raster_draw_cmd(c, list.textured, px, dz, kW, 0.0f, kH, false, kDistance);
        benchmark::DoNotOptimize(px.data());
        // Later passes must still pass the depth test, so the buffer is reset between them.
        if (depth) std::fill(dz.begin(), dz.end(), 1e30f);
    }
    // `covered` gives the pixels of one pass and runs after the loop, so its own cost is not
    // timed.
    state.SetItemsProcessed(state.iterations() * covered(list));
}

void BM_FlatOpaque(benchmark::State& state) {
    std::vector<DrawCmd> cmds;
    for (const auto& t :
         triangles(static_cast<int>(state.range(0)), static_cast<float>(state.range(1))))
        cmds.push_back(flat_cmd(t, 1.0f));
    run(state, {cmds}, false);
}
BENCHMARK(BM_FlatOpaque)->Args({0, 0})->Args({2000, 100})->Args({20000, 16});

void BM_FlatBlended(benchmark::State& state) {
    std::vector<DrawCmd> cmds;
    // Each pass blends over the result of the one before, as `run` does not clear the colour
    // buffer.
    for (const auto& t : triangles(0, 0)) cmds.push_back(flat_cmd(t, 1.0f, 0.5f));
    run(state, {cmds}, false);
}
BENCHMARK(BM_FlatBlended);

void BM_ShadedDepth(benchmark::State& state) {
    std::vector<DrawCmd> cmds;
    for (const auto& t :
         triangles(static_cast<int>(state.range(0)), static_cast<float>(state.range(1)))) {
        DrawCmd c;
        // The corners differ in depth and colour, so both vary across the triangle.
        c.shape = ShadedTriangle{{ShadedVertex{t[0], t[1], 2.0f, 0xff0000},
                                  {t[2], t[3], 3.0f, 0x00ff00},
                                  {t[4], t[5], 4.0f, 0x0000ff}},
                                 0,
                                 0.0f};
        cmds.push_back(c);
    }
    run(state, {cmds}, true);
}
BENCHMARK(BM_ShadedDepth)->Args({0, 0})->Args({2000, 100});

void BM_Textured(benchmark::State& state) {
    auto tex = std::make_shared<GameTexture>();
    tex->width = tex->height = 256;
    // The shift binds tighter than the `|`, and the product wraps at 32 bits. For i = 1 it is
    // 0x9e3779b1, shifted to 0x009e3779, giving the texel 0xff9e3779.
    for (std::uint32_t i = 0; i < 256 * 256; ++i)
        tex->texels.push_back(0xff000000 | i * 2654435761u >> 8);
    DrawList list;
    for (const auto& t :
         triangles(static_cast<int>(state.range(0)), static_cast<float>(state.range(1)))) {
        auto vert = [](float x, float y, float z, float u, float v) {
            // The 5.0f equals kDistance and has to change with it. Values multiplied by q vary
            // linearly on screen: at z 3, q is 1/8 and u = 4 is stored as 0.5, which divided by q
            // gives 4 again.
            const float q = 1.0f / (z + 5.0f);
            return TexVertex{x, y, z, q, u * q, v * q, x * q, 0, y * q};
        };
        TexturedTriangle tt;
        tt.depth_write = 1;
        tt.v = {vert(t[0], t[1], 1, 0, 0), vert(t[2], t[3], 3, 4, 0), vert(t[4], t[5], 2, 0, 4)};
        tt.texture = tex;
        draw_list_push_textured(list, std::move(tt), 0.0f, 0, 0);
    }
    // The whole list is passed because its commands only refer to the triangles held in
    // `list.textured`.
    run(state, list, true);
}
BENCHMARK(BM_Textured)->Args({0, 0})->Args({2000, 100});

void BM_BlendPixel(benchmark::State& state) {
    const bool linear = state.range(0) != 0;
    // The buffer is filled once, so later passes blend over earlier results.
    std::vector<std::uint32_t> px(kW * kH, 0x404040);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < static_cast<std::int32_t>(kH); ++y)
            for (std::int32_t x = 0; x < static_cast<std::int32_t>(kW); ++x)
                fb_blend_pixel(px, kW, kH, x, y, 0.5f, 0xc08040, kBlendAlpha, linear);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kW * kH));
}
BENCHMARK(BM_BlendPixel)->Arg(0)->Arg(1);

}  // namespace
}  // namespace zunt::raster

BENCHMARK_MAIN();
