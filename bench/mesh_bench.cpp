// Mesh drawing: the bulk projection of 1,000,000 points on 1 and 2 threads, and draw_mesh's
// path (projection, culling, lighting, queueing) for a 100,000-triangle grid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zunt/canvas/worker_pool.hpp"
#include "zunt/raster/kernels.hpp"
#include "zunt/raster/mesh.hpp"

namespace {

// Points are stored row by row as x, y, z, so point (i, j) starts at float 3 * (i * side + j);
// BM_DrawMesh builds its indices on this order. The height cycles through seven steps from 0 to
// 0.6, which keeps the surface from being flat.
std::vector<float> grid_points(std::size_t side) {
    std::vector<float> p;
    p.reserve(3 * side * side);
    for (std::size_t i = 0; i < side; ++i)
        for (std::size_t j = 0; j < side; ++j)
            p.insert(p.end(),
                     {static_cast<float>(j) * 0.01f - 2.0f, static_cast<float>(i) * 0.01f - 2.0f,
                      static_cast<float>((i + j) % 7) * 0.1f});
    return p;
}

void BM_ProjectPoints(benchmark::State& state) {
    zunt::canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    const std::vector<float> pts = grid_points(1000);  // 1,000,000 points
    std::vector<float> out(pts.size());
    const zunt::raster::Camera cam;
    for (auto _ : state) {
        zunt::raster::project_points(pts, cam, out);
        benchmark::DoNotOptimize(out.data());
    }
    zunt::canvas::set_worker_count(0);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
// Wall time is used because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_ProjectPoints)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DrawMesh(benchmark::State& state) {
    zunt::canvas::set_worker_count(2);
    const std::size_t side = 225;  // 224 x 224 cells x 2 = 100,352 triangles
    const std::vector<float> world = grid_points(side);
    std::vector<std::uint64_t> idx;
    // Both loops stop one short of `side`, since each cell also needs the next row and column.
    for (std::size_t i = 0; i + 1 < side; ++i)
        for (std::size_t j = 0; j + 1 < side; ++j) {
            // With side 225, cell i = 1, j = 2 gives a = 227, b = 228, c = 452, d = 453. Its two
            // triangles share the edge b-c and wind the same way.
            const std::uint64_t a = i * side + j, b = a + 1, c = a + side, d = c + 1;
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
    zunt::raster::GfxState g;
    g.lights.push_back(zunt::raster::Light{});
    for (auto _ : state) {
        // Emptied every round so that commands from earlier rounds do not pile up.
        g.draw_list.cmds.clear();
        zunt::raster::draw_mesh_triangles(g, world, idx, false);
        benchmark::DoNotOptimize(g.draw_list.cmds.data());
    }
    zunt::canvas::set_worker_count(0);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(idx.size() / 3));
}
BENCHMARK(BM_DrawMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
