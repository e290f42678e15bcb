// Fill rates of the immediate 2D primitives at 1920x1080 on one core, in pixels per second
// (items_per_second): the anti-aliased polygon fill (a full-screen rectangle, a 64-sided disc and
// a 40-pointed star with many crossings per row), the filled disc, opaque and additive, and the
// translucent gradient rectangle in bytes and in linear light.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zunt/canvas/circle.hpp"
#include "zunt/canvas/gradient.hpp"
#include "zunt/canvas/polygon_fill.hpp"

namespace zunt::canvas {
namespace {

constexpr std::size_t kW = 1920, kH = 1080;

// A closed polygon of `n` points around the screen centre, alternating radii r1 and r2.
Contour ring(int n, float r1, float r2) {
    Contour c;
    for (int k = 0; k <= n; ++k) {
        const float a = 6.2831855f * static_cast<float>(k % n) / static_cast<float>(n);
        const float r = k % 2 ? r2 : r1;
        c.push_back({960.0f + r * std::cos(a), 540.0f + r * std::sin(a)});
    }
    return c;
}

std::vector<Contour> shape(int which) {
    switch (which) {
        case 0: return {{{0, 0}, {1920, 0}, {1920, 1080}, {0, 1080}, {0, 0}}};
        case 1: return {ring(64, 530.3f, 530.3f)};
        default: return {ring(80, 530.3f, 180.7f)};
    }
}

// Pixels the fill writes: drawn once into an empty buffer and counted.
std::int64_t pixels_written(const std::vector<Contour>& cs) {
    std::vector<std::uint32_t> px(kW * kH, 0);
    fb_fill_polygon_aa(px, kW, kH, 0xffffff, false, cs);
    std::int64_t n = 0;
    for (std::uint32_t p : px) n += p != 0;
    return n;
}

void BM_FillPolygonAa(benchmark::State& state) {
    const std::vector<Contour> cs = shape(static_cast<int>(state.range(0)));
    const bool additive = state.range(1) != 0;
    std::vector<std::uint32_t> px(kW * kH, 0x203040);
    for (auto _ : state) {
        fb_fill_polygon_aa(px, kW, kH, 0x3366cc, additive, cs);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels_written(cs));
    state.SetLabel(state.range(0) == 0 ? "rect" : state.range(0) == 1 ? "64-gon" : "star");
}
BENCHMARK(BM_FillPolygonAa)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"shape", "add"})
    ->Unit(benchmark::kMillisecond);

void BM_FillDisc(benchmark::State& state) {
    const auto r = static_cast<std::int32_t>(state.range(0));
    const bool additive = state.range(1) != 0;
    std::vector<std::uint32_t> px(kW * kH, 0x203040);
    for (auto _ : state) {
        fb_fill_disc(px, kW, kH, 0x3366cc, additive, 960, 540, r);
        benchmark::DoNotOptimize(px.data());
    }
    std::vector<std::uint32_t> probe(kW * kH, 0);
    fb_fill_disc(probe, kW, kH, 1, false, 960, 540, r);
    std::int64_t n = 0;
    for (std::uint32_t p : probe) n += p != 0;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FillDisc)
    ->ArgsProduct({{530, 1200}, {0, 1}})
    ->ArgNames({"r", "add"})
    ->Unit(benchmark::kMillisecond);

// A full-screen translucent gradient, vertical (one blend span per row) or horizontal (one source
// per column), blended in bytes or in linear light.
void BM_GradRect(benchmark::State& state) {
    const bool vertical = state.range(0) != 0;
    const Paint paint{.alpha = 0.5f, .color_space = state.range(1) != 0};
    std::vector<std::uint32_t> px(kW * kH, 0x203040);
    for (auto _ : state) {
        grad_rect({px, kW, kH}, paint, 0, 0, kW, kH, 0x3366cc, 0xcc6633, vertical);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kW * kH));
}
BENCHMARK(BM_GradRect)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"vertical", "linear"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zunt::canvas

BENCHMARK_MAIN();
