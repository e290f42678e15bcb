// One frame of 100 mixed UI widgets at 1920x1080 on one core: BM_UiFrame builds every widget's
// shapes and draws them; BM_UiFillOnly draws the same shapes built once beforehand. The widgets'
// own cost (hit tests, shape building) is the difference; the goal is at most 1 ms per frame.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "zunt/canvas/ui_shapes.hpp"
#include "zunt/raster/gfx_state.hpp"
#include "zunt/ui/button.hpp"
#include "zunt/ui/controls.hpp"
#include "zunt/ui/dials.hpp"
#include "zunt/ui/meters.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

constexpr std::size_t kW = 1920, kH = 1080;
const ui::Theme kTheme{0x00D2FF, 0x28FFB4, 0x2C3E64, 0xFF5A5A, 0xBEEBFF, 0x0A1018};

// Ten kinds of widget, ten of each, on a 10 x 10 grid of 190 x 100 cells; the pointer is held
// over the first cell so the controls take their pressed paths there.
void frame_widgets(std::vector<UiShapes>& out, const ui::Input& in) {
    const float levels[] = {0.2f, 0.5f, 0.9f, 0.4f, 0.7f, 0.1f, 0.6f, 0.3f};
    for (int i = 0; i < 100; ++i) {
        const float x = 10.0f + static_cast<float>(i % 10) * 190.0f;
        const float y = 10.0f + static_cast<float>(i / 10) * 105.0f;
        const float v = static_cast<float>(i % 7) / 7.0f;
        UiShapes& s = out[static_cast<std::size_t>(i)];
        s.fills.clear();
        s.strokes.clear();
        switch (i / 10) {
            case 0: ui::button(s, in, {x, y, 120, 40}, 0x00D2FF); break;
            case 1: ui::slider(s, in, kTheme, x, y + 20, 160, v, 0, 1, 0x00D2FF); break;
            case 2: ui::tabs(s, in, kTheme, {x, y, 170, 28}, 4, i % 4, 0x00D2FF); break;
            case 3: ui::toggle(s, in, kTheme, {x, y, 52, 24}, i % 2 == 0, 0x28FFB4); break;
            case 4: ui::segbar(s, kTheme, {x, y, 160, 16}, v, 1, 10, 0x00D2FF); break;
            case 5: ui::counter(s, kTheme, x, y, 14, 24, i * 137, 6, 0x00D2FF); break;
            case 6: ui::vumeter(s, kTheme, {x, y, 160, 60}, levels, 0x00D2FF); break;
            case 7: ui::gauge(s, kTheme, {x + 50, y + 50, 45}, v, 1, 0xFF5A5A); break;
            case 8: ui::radar(s, kTheme, {x + 50, y + 50, 45}, v * 6.0f, 0x00D2FF); break;
            default: ui::panel(s, kTheme, {x, y, 170, 90}, 12, 0x00D2FF); break;
        }
    }
}

GfxState canvas() {
    GfxState g;
    g.width = kW;
    g.height = kH;
    g.framebuffer.assign(kW * kH, 0x101820);
    return g;
}

const ui::Input kInput{{20, 20, true}, false};

void BM_UiFrame(benchmark::State& state) {
    GfxState g = canvas();
    std::vector<UiShapes> shapes(100);
    for (auto _ : state) {
        frame_widgets(shapes, kInput);
        for (const UiShapes& s : shapes) gfx_fill_polygons(canvas_view(g), paint_of(g), s);
        benchmark::DoNotOptimize(g.framebuffer.data());
    }
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMillisecond);

void BM_UiFillOnly(benchmark::State& state) {
    GfxState g = canvas();
    std::vector<UiShapes> shapes(100);
    frame_widgets(shapes, kInput);
    for (auto _ : state) {
        for (const UiShapes& s : shapes) gfx_fill_polygons(canvas_view(g), paint_of(g), s);
        benchmark::DoNotOptimize(g.framebuffer.data());
    }
}
BENCHMARK(BM_UiFillOnly)->Unit(benchmark::kMillisecond);

// The widgets' own work alone: hit tests and shape building, nothing drawn.
void BM_UiBuildOnly(benchmark::State& state) {
    std::vector<UiShapes> shapes(100);
    for (auto _ : state) {
        frame_widgets(shapes, kInput);
        benchmark::DoNotOptimize(shapes.data());
    }
}
BENCHMARK(BM_UiBuildOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zunt

BENCHMARK_MAIN();
