// The game layer's world services on one core: a collision set of 200,000 triangles built and
// probed by short vertical and horizontal rays and by long diagonal ones (whose box is too large
// for the grid, so they test every triangle), 6,000 particles stepped and queued, and the default
// terrain patch.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ground_mesh.hpp"
#include "runtime/game3d/collision_set.hpp"
#include "runtime/game3d/particles.hpp"
#include "runtime/game3d/terrain.hpp"

namespace zunt::game3d {
namespace {

// The shared ground as one model group.
MeshModel ground() {
    const bench::GroundMesh mesh = bench::ground_mesh();
    MeshGroup g;
    for (const auto& p : mesh.positions) {
        g.positions.push_back({p[0], p[1], p[2]});
        g.uvs.push_back({0, 0});
        g.normals.push_back({0, 1, 0});
    }
    for (const auto& t : mesh.triangles) g.triangles.push_back({t[0], t[1], t[2]});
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

void rays(benchmark::State& state, const bench::RayKind& kind) {
    CollisionSet s = *build_collision_set(ground_model(), {});
    const auto origins = bench::ray_origins(kind.origin_y);
    const Vec3 dir{kind.dir[0], kind.dir[1], kind.dir[2]};
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto& o = origins[i++ % origins.size()];
        hits += collision_ray(s, {o[0], o[1], o[2]}, dir, kind.length).has_value();
    }
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
void BM_RayVertical50(benchmark::State& state) {
    rays(state, bench::kVertical50);
}
void BM_RayHorizontal20(benchmark::State& state) {
    rays(state, bench::kHorizontal20);
}
void BM_RayLongDiagonal(benchmark::State& state) {
    rays(state, bench::kLongDiagonal);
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
        raster::draw_list_clear(g.draw_list);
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
