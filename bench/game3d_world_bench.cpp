// The game layer's world services on one core: a collision set of 200,000 triangles built and
// probed by short vertical and horizontal rays and by long diagonal ones (whose box is too large
// for the grid, so they test every triangle), 6,000 particles stepped and queued, and the default
// terrain patch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "runtime/game3d/collision_set.hpp"
#include "runtime/game3d/particles.hpp"
#include "runtime/game3d/terrain.hpp"

namespace zunt::game3d {
namespace {

// A rolling ground of 100,000 quads (200,000 triangles) over 2,000 x 2,000 units.
MeshModel ground() {
    MeshGroup g;
    constexpr int kSide = 317;  // 316 x 316 quads, about 100,000
    constexpr float kStep = 2000.0f / (kSide - 1);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            const float x = static_cast<float>(i) * kStep - 1000.0f;
            const float z = static_cast<float>(j) * kStep - 1000.0f;
            g.positions.push_back({x, 5.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f), z});
            g.uvs.push_back({0, 0});
            g.normals.push_back({0, 1, 0});
        }
    for (std::uint32_t i = 0; i + 1 < kSide; ++i)
        for (std::uint32_t j = 0; j + 1 < kSide; ++j) {
            const std::uint32_t a = i * kSide + j, b = a + 1, c = a + kSide, d = c + 1;
            g.triangles.push_back({a, b, d});
            g.triangles.push_back({a, d, c});
        }
    MeshModel m;
    m.groups.push_back(std::move(g));
    return m;
}

const MeshModel& ground_model() {
    static const MeshModel m = ground();
    return m;
}

void BM_CollBuild200k(benchmark::State& state) {
    for (auto _ : state) {
        auto s = build_collision_set(ground_model(), {});
        benchmark::DoNotOptimize(s);
    }
    state.counters["triangles"] = static_cast<double>(ground_model().groups[0].triangles.size());
}
BENCHMARK(BM_CollBuild200k)->Unit(benchmark::kMillisecond);

void rays(benchmark::State& state, Vec3 dir, float length) {
    CollisionSet s = *build_collision_set(ground_model(), {});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-900.0f, 900.0f);
    std::vector<Vec3> origins(1024);
    for (Vec3& o : origins) o = {at(rng), dir[1] < 0 ? 25.0f : 2.0f, at(rng)};
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += collision_ray(s, origins[i++ % origins.size()], dir, length).has_value();
    }
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
void BM_RayVertical50(benchmark::State& state) {
    rays(state, {0, -1, 0}, 50);
}
void BM_RayHorizontal20(benchmark::State& state) {
    rays(state, {1, 0, 0.3f}, 20);
}
void BM_RayLongDiagonal(benchmark::State& state) {
    rays(state, {1, -0.05f, 1}, 1500);
}
BENCHMARK(BM_RayVertical50);
BENCHMARK(BM_RayHorizontal20);
BENCHMARK(BM_RayLongDiagonal)->Unit(benchmark::kMillisecond);

void BM_Particles6000StepAndDraw(benchmark::State& state) {
    Game3dState s;
    raster::GfxState g;
    Burst b;
    b.pos = {0, 0, 30};
    b.count = 2000;
    b.life = 1e6f;
    for (int i = 0; i < 3; ++i) particle_burst(s, b);
    for (auto _ : state) {
        particles_step(s, {});
        g.draw_list.cmds.clear();
        particles_draw(s, g);
        benchmark::DoNotOptimize(g.draw_list.cmds.data());
    }
    state.counters["particles"] = static_cast<double>(s.particles.size());
}
BENCHMARK(BM_Particles6000StepAndDraw)->Unit(benchmark::kMicrosecond);

void BM_TerrainDefaultPatch(benchmark::State& state) {
    double x = 0;
    for (auto _ : state) {
        TerrainGrid g = terrain_grid(x, 0, 1.35, 36, 55);
        benchmark::DoNotOptimize(g.heights.data());
        x += 1.0;
    }
}
BENCHMARK(BM_TerrainDefaultPatch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zunt::game3d

BENCHMARK_MAIN();
