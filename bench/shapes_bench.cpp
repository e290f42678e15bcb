// Procedural shapes and textures on one core: building a 256 x 128 torus without the cache
// (goal: at most 10 ms), the same call answered by the cache (goal: at most 1 ms, one copy of the
// mesh), the whole shape call path of that torus (cache hit, placement, normals, lighting and
// queuing), a 256 x 256 Mandelbrot at 64 iterations and tex_noise at 1920 x 1080 with 4 octaves.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zunt/canvas/proc_textures.hpp"
#include "zunt/raster/gfx_state.hpp"
#include "zunt/shapes/shape_cache.hpp"
#include "zunt/shapes/shape_draw.hpp"
#include "zunt/shapes/shapes.hpp"

namespace zunt::shapes {

using namespace canvas;
using namespace raster;
using namespace shapes;

namespace {

void BM_TorusBuild(benchmark::State& state) {
    for (auto _ : state) {
        ShapeMesh m = shape_torus(256, 128, 0.35f);
        benchmark::DoNotOptimize(m.edges.data());
    }
    state.SetLabel("256x128: 32768 vertices, 65536 triangles, 98304 edges");
}
BENCHMARK(BM_TorusBuild)->Unit(benchmark::kMillisecond);

void BM_TorusCacheHit(benchmark::State& state) {
    thread_shape_cache().clear();
    shape_mesh_cached("torus", 256, 128, 0);
    for (auto _ : state) {
        auto m = shape_mesh_cached("torus", 256, 128, 0);
        benchmark::DoNotOptimize(m->positions.data());
    }
}
BENCHMARK(BM_TorusCacheHit)->Unit(benchmark::kMillisecond);

void BM_TorusShapeCall(benchmark::State& state) {
    GfxState g;
    g.lights.push_back(Light{0.0f, -3.0f, -3.0f});
    ShapeTransform t;
    t.position = {0.0f, 0.0f, 2.0f};
    t.rotation = {0.4f, 0.3f, 0.0f};
    // One call first, so the draw list has grown to its size as it has in a running script.
    shape_mesh_draw(g, *shape_build_transformed("torus", t, 256, 128, 0), 2);
    for (auto _ : state) {
        g.draw_list.cmds.clear();
        auto m = shape_build_transformed("torus", t, 256, 128, 0);
        shape_mesh_draw(g, *m, state.range(0) != 0 ? 2 : 0);
        benchmark::DoNotOptimize(g.draw_list.cmds.data());
    }
    state.SetLabel(state.range(0) != 0 ? "faces and edges" : "faces");
}
BENCHMARK(BM_TorusShapeCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Mandelbrot(benchmark::State& state) {
    std::vector<std::uint32_t> px(256 * 256);
    const Palette& pal = palette_by_name("psychedelic");
    for (auto _ : state) {
        tex_paint_mandelbrot({px, 256, 256}, {0, 0, 256, 256}, 1.0, -0.5, 0.0, 64, pal);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_Mandelbrot)->Unit(benchmark::kMillisecond);

void BM_TexNoise1080p(benchmark::State& state) {
    constexpr std::size_t w = 1920, h = 1080;
    std::vector<std::uint32_t> px(w * h);
    const Palette& pal = palette_by_name("rainbow");
    for (auto _ : state) {
        tex_paint_noise({px, w, h}, {0, 0, w, h}, 4.0f, 4, 0, pal);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w * h));
}
BENCHMARK(BM_TexNoise1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zunt::shapes

BENCHMARK_MAIN();
