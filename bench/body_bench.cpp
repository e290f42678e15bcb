// The parametric humanoid's distance field on a rest grid of the default body's size (187 x 179
// x 91 samples, 1 cm apart, 18 capsules) on 1, 2 and 8 worker threads. Goal: at most 300 ms on
// 2 threads and 100 ms on 8. No peer program computes this field.
#include <benchmark/benchmark.h>

#include "zunt/body/humanoid.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

void BM_HumanoidSdfFill(benchmark::State& state) {
    canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    const Humanoid figure = humanoid_build(1.7f, 1, 1, 1);
    const GridSpec grid{187, 179, 91, -0.93f, -0.05f, -0.35f, 0.01f};
    for (auto _ : state) {
        auto field = humanoid_sdf_fill(figure, grid);
        benchmark::DoNotOptimize(field->data());
    }
    state.counters["samples"] = static_cast<double>(grid.nx * grid.ny * grid.nz);
    canvas::set_worker_count(0);
}
BENCHMARK(BM_HumanoidSdfFill)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zunt::body

BENCHMARK_MAIN();
