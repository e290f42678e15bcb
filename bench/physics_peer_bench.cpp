// The peer of physics_bench's rigid step: Bullet's discrete dynamics world stepping the same 200
// unit boxes in a row 1.5 apart under the same gravity at the same time step, one core. Bullet
// does more per step (rotated boxes, friction, solver iterations); ours should be no slower.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

struct World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit World(float spacing, float y) {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        btVector3 inertia(0, 0, 0);
        box.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < 200; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(static_cast<float>(i) * spacing, y, 0.0f));
            motions.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, motions.back().get(), &box,
                                                          inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
        }
    }
    ~World() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
};

void step(benchmark::State& state, float spacing, float y) {
    auto w = std::make_unique<World>(spacing, y);
    for (auto _ : state) {
        w->world.stepSimulation(0.016f, 0);  // one step of exactly dt, no substeps
        benchmark::ClobberMemory();
    }
    state.counters["boxes"] = 200;
}

void BM_BulletStep200(benchmark::State& state) {
    step(state, 1.5f, 10.0f);
}
BENCHMARK(BM_BulletStep200)->Unit(benchmark::kMicrosecond);

void BM_BulletStep200Touching(benchmark::State& state) {
    step(state, 0.9f, 0.5f);
}
BENCHMARK(BM_BulletStep200Touching)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
