// The peer of game3d_world_bench's collision set: Bullet's BVH triangle-mesh shape over the same
// 199,712 triangles, built, and probed by its collision world's closest-hit ray test with the same
// rays from the same origins, on one core. Short rays of ours should take at most twice Bullet's
// time per ray.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>

#include "ground_mesh.hpp"

namespace {

using zunt::bench::GroundMesh;

const GroundMesh& ground() {
    static const GroundMesh g = zunt::bench::ground_mesh();
    return g;
}

// Bullet reads the triangles where they lie, as indexed float arrays.
btTriangleIndexVertexArray ground_array() {
    const GroundMesh& g = ground();
    return btTriangleIndexVertexArray(
        static_cast<int>(g.triangles.size()),
        reinterpret_cast<int*>(const_cast<std::uint32_t*>(g.triangles.data()->data())),
        3 * static_cast<int>(sizeof(std::uint32_t)), static_cast<int>(g.positions.size()),
        const_cast<btScalar*>(g.positions.data()->data()), 3 * static_cast<int>(sizeof(float)));
}

void BM_BulletBvhBuild200k(benchmark::State& state) {
    btTriangleIndexVertexArray mesh = ground_array();
    for (auto _ : state) {
        btBvhTriangleMeshShape shape(&mesh, true);
        benchmark::DoNotOptimize(&shape);
    }
    state.counters["triangles"] = static_cast<double>(ground().triangles.size());
}
BENCHMARK(BM_BulletBvhBuild200k)->Unit(benchmark::kMillisecond);

// A collision world holding the ground as one static object.
struct World {
    btTriangleIndexVertexArray mesh = ground_array();
    btBvhTriangleMeshShape shape{&mesh, true};
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btCollisionObject ground_object;
    World() {
        ground_object.setCollisionShape(&shape);
        world.addCollisionObject(&ground_object);
        world.updateAabbs();
    }
};

void rays(benchmark::State& state, const zunt::bench::RayKind& kind) {
    auto w = std::make_unique<World>();
    const auto origins = zunt::bench::ray_origins(kind.origin_y);
    btVector3 dir(kind.dir[0], kind.dir[1], kind.dir[2]);
    dir.normalize();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto& o = origins[i++ % origins.size()];
        const btVector3 from(o[0], o[1], o[2]);
        const btVector3 to = from + dir * kind.length;
        btCollisionWorld::ClosestRayResultCallback hit(from, to);
        w->world.rayTest(from, to, hit);
        hits += hit.hasHit();
    }
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
void BM_BulletRayVertical50(benchmark::State& state) {
    rays(state, zunt::bench::kVertical50);
}
void BM_BulletRayHorizontal20(benchmark::State& state) {
    rays(state, zunt::bench::kHorizontal20);
}
void BM_BulletRayLongDiagonal(benchmark::State& state) {
    rays(state, zunt::bench::kLongDiagonal);
}
BENCHMARK(BM_BulletRayVertical50);
BENCHMARK(BM_BulletRayHorizontal20);
BENCHMARK(BM_BulletRayLongDiagonal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
