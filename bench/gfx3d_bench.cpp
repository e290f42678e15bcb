// The 3D triangle pipeline: lit, near-clipped, projected `gfx_push_triangle3d` throughput with
// 0, 4 and 16 lights (with and without a material), and the render of 10,000 shaded,
// depth-tested triangles at 1920x1080 on 1 and 2 worker threads.

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "zunt/canvas/worker_pool.hpp"
#include "zunt/raster/pipeline3d.hpp"
#include "zunt/raster/render.hpp"

namespace zunt::raster {

using namespace canvas;

namespace {

constexpr std::size_t kW = 1920, kH = 1080;

// The state a 1920x1080 window gets, camera pulled back to z -4.
GfxState scene(int lights, bool material) {
    GfxState g;
    g.width = kW, g.height = kH;
    g.framebuffer.assign(kW * kH, 0);
    g.proj_cx = kW / 2.0f, g.proj_cy = kH / 2.0f, g.proj_focal = kH, g.z_distance = 5;
    g.cam_pos = {0, 0, -4};
    g.color = 0xff8030;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-6, 6), c(0.2f, 1);
    for (int i = 0; i < lights; ++i)
        g.lights.push_back(Light{pos(rng), pos(rng), pos(rng), c(rng), c(rng), c(rng), 1, 20});
    if (material) g.material = Material{};
    return g;
}

// Random world triangles about 0.4 units across in a box around the origin; with the camera at
// z -4 and the near plane at depth -4.95, about one in twelve crosses it and is clipped.
std::vector<std::array<Vec3, 3>> world_triangles(int n) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> centre(-4, 4), d(-0.2f, 0.2f), z(-9, 6);
    std::vector<std::array<Vec3, 3>> out;
    for (int i = 0; i < n; ++i) {
        const Vec3 c = {centre(rng), centre(rng), z(rng)};
        std::array<Vec3, 3> t;
        for (Vec3& p : t) p = {c[0] + d(rng), c[1] + d(rng), c[2] + d(rng) * 4};
        out.push_back(t);
    }
    return out;
}

void BM_Triangle3dPush(benchmark::State& state) {
    GfxState g = scene(static_cast<int>(state.range(0)), state.range(1) != 0);
    const auto tris = world_triangles(10000);
    g.draw_list.cmds.reserve(2 * tris.size());
    for (auto _ : state) {
        draw_list_clear(g.draw_list);
        for (const auto& t : tris) gfx_push_triangle3d(g, t[0], t[1], t[2]);
        benchmark::DoNotOptimize(g.draw_list.cmds.data());
    }
    state.counters["commands"] = static_cast<double>(g.draw_list.cmds.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tris.size()));
}
BENCHMARK(BM_Triangle3dPush)->ArgNames({"lights", "material"})->ArgsProduct({{0, 4, 16}, {0, 1}});

// 10,000 triangles of a lit, gently rolling grid (100 x 50 quads) a little larger than the
// screen, queued through the pipeline once; each iteration renders a copy with the depth test on.
// Its estimated coverage is just over one screen, so two threads render it in two bands.
DrawList grid_commands(GfxState& g) {
    constexpr int nx = 100, ny = 50;
    auto at = [](int i, int j) {
        const float x = -9.6f + 19.2f * static_cast<float>(i) / nx;
        const float y = -5.4f + 10.8f * static_cast<float>(j) / ny;
        return Vec3{x, y, 1.0f + 0.3f * std::sin(x * 1.3f) * std::cos(y * 1.7f)};
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            gfx_push_triangle3d(g, at(i, j), at(i + 1, j), at(i + 1, j + 1));
            gfx_push_triangle3d(g, at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return std::move(g.draw_list);
}

void BM_Render10k(benchmark::State& state) {
    set_worker_count(static_cast<std::size_t>(state.range(0)));
    GfxState g = scene(4, false);
    g.depth_test = true;
    const DrawList list = grid_commands(g);
    for (auto _ : state) {
        state.PauseTiming();
        const DrawList copy = list;
        state.ResumeTiming();
        gfx_render_draw_list(copy, g.framebuffer, &g.depth, true, kW, kH, false,
                             g.z_distance);
        benchmark::DoNotOptimize(g.framebuffer.data());
    }
    std::size_t drawn = 0;
    for (float d : g.depth) drawn += d < std::numeric_limits<float>::infinity();
    state.counters["triangles"] = static_cast<double>(list.cmds.size());
    state.counters["coverage"] = static_cast<double>(drawn) / (kW * kH);
    state.counters["bands"] =
        static_cast<double>(render_band_count(draw_list_coverage(list), kW, kH, worker_count()));
    set_worker_count(0);
}
BENCHMARK(BM_Render10k)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zunt::raster

BENCHMARK_MAIN();
