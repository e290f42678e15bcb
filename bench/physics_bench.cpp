// The game world's simulations, one core unless stated: a rigid step of 200 boxes side by side
// (goal under 0.2 ms and no slower than physics_peer_bench's Bullet world of the same boxes), 100
// soft balls stepped (under 1 ms), one 256 x 256 liquid step (under 8 ms), and 8 liquid grids
// stepped together on 1 and on 2 threads (2 threads at least 1.7 times as fast).
#include <benchmark/benchmark.h>

#include <vector>

#include "zunt/canvas/worker_pool.hpp"
#include "zunt/physics/liquid.hpp"
#include "zunt/physics/rigid.hpp"
#include "zunt/physics/soft.hpp"

namespace zunt::physics {
namespace {

constexpr int kBoxes = 200;
constexpr float kDt = 0.016f;

// 200 unit boxes in a row 1.5 apart, so none touch, falling under gravity; the peer builds the
// same row.
void BM_RigidStep200(benchmark::State& state) {
    RigidWorld w;
    for (int i = 0; i < kBoxes; ++i) w.add(static_cast<float>(i) * 1.5f, 10.0f, 0.0f, 1.0f);
    for (auto _ : state) {
        w.step(kDt);
        benchmark::ClobberMemory();
    }
    state.counters["boxes"] = kBoxes;
}
BENCHMARK(BM_RigidStep200)->Unit(benchmark::kMicrosecond);

// The same boxes in a pile of overlapping pairs, so every step resolves contacts.
void BM_RigidStep200Touching(benchmark::State& state) {
    RigidWorld w;
    for (int i = 0; i < kBoxes; ++i) w.add(static_cast<float>(i) * 0.9f, 0.5f, 0.0f, 1.0f);
    for (auto _ : state) {
        w.step(kDt);
        for (std::size_t i = 0; i < w.size(); ++i) w.floor(i, {});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RigidStep200Touching)->Unit(benchmark::kMicrosecond);

// 100 balls with their springs relaxed in rounds (the default) or strictly one by one.
void soft_step_100(benchmark::State& state, bool rounds) {
    std::vector<SoftBody> balls;
    for (int i = 0; i < 100; ++i) {
        balls.push_back(soft_ball(
            {static_cast<float>(i % 10) * 3.0f, 0.0f, static_cast<float>(i / 10) * 3.0f}, 1.0f));
        if (!rounds) balls.back().spring_rounds.clear();
    }
    for (auto _ : state) {
        for (SoftBody& b : balls) {
            soft_step(b, kDt, 15.0f);
            soft_bounce(b, 4.0f, 0.5f);
        }
        benchmark::ClobberMemory();
    }
    state.counters["balls"] = 100;
}
void BM_SoftStep100(benchmark::State& state) {
    soft_step_100(state, true);
}
BENCHMARK(BM_SoftStep100)->Unit(benchmark::kMicrosecond);
void BM_SoftStep100OneByOne(benchmark::State& state) {
    soft_step_100(state, false);
}
BENCHMARK(BM_SoftStep100OneByOne)->Unit(benchmark::kMicrosecond);

// A grid with both liquids poured in, falling and mixing.
LiquidGrid poured(std::uint64_t w, std::uint64_t h) {
    LiquidGrid g = *liquid_new(w, h);
    for (int k = 0; k < 12; ++k) {
        const float x = static_cast<float>(w) * (0.1f + 0.07f * static_cast<float>(k));
        liquid_splat(g, x, static_cast<float>(h) * 0.3f, k % 2, 1.0f, 12.0f);
    }
    for (int k = 0; k < 10; ++k) liquid_step(g, kDt);
    return g;
}

void BM_LiquidStep256(benchmark::State& state) {
    LiquidGrid g = poured(256, 256);
    for (auto _ : state) {
        liquid_step(g, kDt);
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = 256 * 256;
}
BENCHMARK(BM_LiquidStep256)->Unit(benchmark::kMillisecond);

// Eight 256 x 256 grids stepped together, on the number of threads given.
void BM_LiquidStepAll8(benchmark::State& state) {
    canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    std::vector<LiquidGrid> grids(8, poured(256, 256));
    for (auto _ : state) {
        liquid_step_all(grids, kDt);
        benchmark::ClobberMemory();
    }
    canvas::set_worker_count(0);
    state.counters["threads"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LiquidStepAll8)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zunt::physics

BENCHMARK_MAIN();
