// glTF models on one core: gltf_load's reading of a 50,000-triangle ".glb" (its peer, Assimp, in
// gltf_peer_bench), the automatic rig of a 50,000-vertex model, and one posed drawing of that
// model (posing, placing, projecting, lighting and queueing its 99,102 triangles).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gltf_grid.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/physics/gltf.hpp"
#include "zunt/physics/gltf_place.hpp"
#include "zunt/physics/gltf_rig.hpp"
#include "zunt/raster/mesh.hpp"

namespace {

using namespace zunt;

void BM_GltfLoad50kTriangles(benchmark::State& state) {
    const std::string& file = bench::gltf_grid_file();
    for (auto _ : state) {
        auto model = physics::gltf_read_file(file);
        if (!model || physics::gltf_triangle_count(*model) != 50000) state.SkipWithError("load");
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BM_GltfLoad50kTriangles)->Unit(benchmark::kMillisecond);

// A standing figure-sized grid: 250 x 200 vertices, 2 units tall, bent in depth.
physics::GltfModel figure() {
    physics::GltfModel m;
    physics::GltfMesh& mesh = m.meshes.emplace_back();
    mesh.name = "TopCoat";
    constexpr std::uint32_t nx = 200, ny = 250;
    for (std::uint32_t j = 0; j < ny; ++j)
        for (std::uint32_t i = 0; i < nx; ++i) {
            physics::GltfVertex v;
            const float x = static_cast<float>(i) / (nx - 1) - 0.5f;
            const float y = 2.0f * static_cast<float>(j) / (ny - 1);
            v.position = {x, y, 0.2f * std::cos(x * 3.0f)};
            mesh.vertices.push_back(v);
        }
    mesh.indices = bench::grid_triangles(nx, ny);
    return m;
}

void BM_GltfAutorig50kVertices(benchmark::State& state) {
    physics::GltfModel m = figure();
    for (auto _ : state) benchmark::DoNotOptimize(physics::gltf_autorig(m));
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_GltfAutorig50kVertices)->Unit(benchmark::kMillisecond);

// What gltf_pose_draw does after reading its arguments.
void BM_GltfPoseDraw50kVertices(benchmark::State& state) {
    canvas::set_worker_count(1);
    physics::GltfModel m = figure();
    physics::gltf_autorig(m);
    std::vector<float> angles(60, 0.0f);
    angles[3 * 7 + 2] = 0.8f;   // left upper arm
    angles[3 * 14 + 0] = 0.4f;  // left thigh
    raster::GfxState g;
    g.proj_cx = 960, g.proj_cy = 540, g.proj_focal = 900, g.z_distance = 5;
    g.lights.push_back(raster::Light{0.0f, -3.0f, -3.0f});
    const physics::GltfPlacement at{0.0f, 1.0f, 0.0f, 1.0f, 0.3f};
    for (auto _ : state) {
        g.draw_list.cmds.clear();
        auto posed = physics::gltf_pose(m, angles);
        for (std::size_t i = 0; i < m.meshes.size(); ++i) {
            physics::gltf_place(posed[i], at);
            raster::draw_mesh_triangles(g, posed[i], m.meshes[i].indices,
                                        physics::gltf_mesh_colour(m.meshes[i].name));
        }
        benchmark::DoNotOptimize(g.draw_list.cmds.data());
    }
    canvas::set_worker_count(0);
}
BENCHMARK(BM_GltfPoseDraw50kVertices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
