// The game layer's model drawing: tm_draw's queue of a 100,352-triangle model in view on one
// core, without lighting inputs and with 4 lights and fog (triangles per second), and that frame
// rendered at 1920x1080 with the depth test on 2 worker threads (compare game3d_peer_bench).

#include <benchmark/benchmark.h>

#include <chrono>

#include "game3d_scene.hpp"
#include "runtime/game3d/model_draw.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/raster/render.hpp"

namespace zunt::game3d {
namespace {

// Regroups the flat arrays of the shared grid into one group of per-vertex records, so the model
// has the same 225 * 225 = 50,625 vertices and 100,352 triangles that the OpenGL peer draws.
MeshModel bench_model() {
    const bench::GridMesh grid = bench::grid_mesh();
    MeshGroup g;
    g.name = "grid";
    // `xyz` and `normal` hold 3 floats per vertex and `uv` holds 2, so vertex 10 reads xyz[30..32]
    // and uv[20..21].
    for (std::size_t i = 0; i < grid.xyz.size() / 3; ++i) {
        g.positions.push_back({grid.xyz[3 * i], grid.xyz[3 * i + 1], grid.xyz[3 * i + 2]});
        g.uvs.push_back({grid.uv[2 * i], grid.uv[2 * i + 1]});
        g.normals.push_back({grid.normal[3 * i], grid.normal[3 * i + 1], grid.normal[3 * i + 2]});
    }
    for (std::size_t i = 0; i < grid.indices.size(); i += 3)
        g.triangles.push_back({grid.indices[i], grid.indices[i + 1], grid.indices[i + 2]});
    return MeshModel{{std::move(g)}};
}

// Builds a fresh frame state for each benchmark run; only the lit variant gets lights and fog.
raster::GfxState bench_state(bool lit) {
    raster::GfxState g;
    g.width = bench::kWidth, g.height = bench::kHeight;
    g.framebuffer.assign(g.width * g.height, 0);
    g.proj_cx = bench::kWidth / 2.0f, g.proj_cy = bench::kHeight / 2.0f;
    // A focal length of 1080 pixels matches the frustum set up in the OpenGL peer; changing one
    // without the other would make the two frame times incomparable.
    g.proj_focal = bench::kHeight;
    g.depth_test = true;
    if (lit) {
        g.lights = {{-4, 2, 3, 1, 0.8f, 0.6f, 1, 6}, {4, 2, 3, 0.6f, 0.8f, 1, 1, 6},
                    {0, -3, 4, 1, 1, 1, 1, 5}, {0, 0, 2, 1, 0.5f, 0.5f, 1, 0}};
        g.fog_start = 4, g.fog_end = 12, g.fog_color = 0x8090a0;
    }
    return g;
}

// The two sizes must match the 256 * 256 texels that `checker_texels` returns.
Texture bench_texture() {
    return std::make_shared<const raster::GameTexture>(
        raster::GameTexture{bench::checker_texels(), 256, 256});
}

void BM_TmDrawQueue(benchmark::State& state) {
    const bool lit = state.range(0) != 0;
    raster::GfxState g = bench_state(lit);
    Game3dState s;
    const MeshModel m = bench_model();
    const Texture tex = bench_texture();
    ModelDraw p;
    p.light = lit ? 0.3f : -1.0f;
    std::size_t queued = 0;
    for (auto _ : state) {
        // Without this, each pass would append to the list of the pass before it, and the list
        // would grow with the iteration count.
        raster::draw_list_clear(g.draw_list);
        queued = draw_model(g, s, m, tex, p, std::chrono::steady_clock::now());
        benchmark::DoNotOptimize(g.draw_list.cmds.data());
    }
    // Every pass draws the same model with the same settings, so the last pass's count stands for
    // all of them.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * queued));
    state.counters["triangles"] = static_cast<double>(queued);
}
BENCHMARK(BM_TmDrawQueue)->Arg(0)->Arg(1)->ArgName("lights_fog")->Unit(benchmark::kMillisecond);

// The model is queued once, before the loop, so the time measured is that of rendering the list.
void BM_TmDrawRender(benchmark::State& state) {
    // Two threads, as the OpenGL peer gives llvmpipe.
    canvas::set_worker_count(2);
    const bool lit = state.range(0) != 0;
    raster::GfxState g = bench_state(lit);
    Game3dState s;
    const MeshModel m = bench_model();
    ModelDraw p;
    p.light = lit ? 0.3f : -1.0f;
    draw_model(g, s, m, bench_texture(), p, std::chrono::steady_clock::now());
    const raster::DrawList frame = std::move(g.draw_list);
    for (auto _ : state) {
        // The clock is stopped while the list is copied, so that the copying does not count as
        // rendering.
        state.PauseTiming();
        const raster::DrawList copy = frame;
        state.ResumeTiming();
        raster::gfx_render_draw_list(copy, g.framebuffer, &g.depth, true, g.width,
                                     g.height, false, g.z_distance);
        benchmark::DoNotOptimize(g.framebuffer.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    canvas::set_worker_count(0);
}
// Wall time is used because part of the work runs on worker threads, which the main thread's
// processor time would miss; the `fps` rate follows the same clock.
BENCHMARK(BM_TmDrawRender)->Arg(0)->Arg(1)->ArgName("lights_fog")->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zunt::game3d

BENCHMARK_MAIN();
