// The acoustic wave solver and a whole default run.
//
// wave_sim_step on a 200³ air grid (8,000,000 cells) on 1, 2 and 3 workers, in cell-steps per
// second, beside the memory copy bandwidth that mbw (Debian package mbw) measures in the same run:
// each step streams about 76 bytes a cell through memory (velocity, pressure and energy passes), so
// the goal is at least half the copy bandwidth divided by 100 bytes a cell-step ("goal_ratio" of 1
// or more meets it). The default run: the default recipe's rest body (coarse 29.9 mm, rest
// 15 mm), one source at the chest, 800 wave steps with its 100 membrane
// updates, set up and run to the end on 2 workers; goal under 5 s. Both count the allocations of
// the stepping (the set-up allocates; the steps should not).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "count_allocations.hpp"
#include "zunt/body/rest_body.hpp"
#include "zunt/body/sim.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

// mbw's average memcpy rate over a 256 MiB array, bytes a second; 0 when mbw is missing.
double copy_bandwidth() {
    static const double rate = [] {
        FILE* f = popen("mbw -q -n 5 -t0 256 2>/dev/null", "r");
        if (!f) return 0.0;
        char line[256];
        double mib = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::string(line).starts_with("AVG"))
                if (const char* at = std::strstr(line, "Copy:")) mib = std::atof(at + 5);
        pclose(f);
        return mib * 1024 * 1024;
    }();
    return rate;
}

void BM_WaveSimStep(benchmark::State& state) {
    const double bandwidth = copy_bandwidth();
    canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    const VoxelGrid g{200, 200, 200, -1, -1, -1, 0.01f};
    const std::vector<std::uint8_t> solid(grid_node_count(g), 0);
    WaveMedium m;
    m.dt = 0.9f * g.h / (m.c_air * std::sqrt(3.0f));
    m.tau = 0.01f;
    BodySource src;
    src.freq = 1000;
    const std::array<float, 3> mics[] = {{0.1f, 0, 0}, {-0.1f, 0, 0}};
    WaveSim w = wave_sim_new(g, solid, m, {&src, 1}, mics, 100000);
    wave_sim_step(w, 1);
    const std::size_t allocs = bench::allocation_count();
    for (auto _ : state) wave_sim_step(w, 1);
    state.counters["allocations"] = static_cast<double>(bench::allocation_count() - allocs);
    const double cells = static_cast<double>(grid_node_count(g));
    state.counters["cell_steps_per_s"] =
        benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["copy_MiB_per_s"] = bandwidth / (1024 * 1024);
    if (bandwidth > 0)
        state.counters["goal_ratio"] = benchmark::Counter(
            cells / (0.5 * bandwidth / 100), benchmark::Counter::kIsIterationInvariantRate);
    canvas::set_worker_count(0);
}
BENCHMARK(BM_WaveSimStep)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DefaultRun(benchmark::State& state) {
    canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    BodyState base;
    if (!rest_body_ensure(base)) return state.SkipWithError("no rest body");
    const SkeletonJoint* chest = nullptr;
    for (const SkeletonJoint& j : base.rest->figure.skeleton)
        if (j.name == "chest") chest = &j;
    body_sources_add(base, chest->x, chest->y, chest->z, 0, 220);
    for (auto _ : state) {
        BodyState st = base;
        if (!sim_begin(st)) return state.SkipWithError("set-up failed");
        const std::size_t allocs = bench::allocation_count();
        sim_run_step(st, INFINITY);
        state.counters["run_allocations"] = static_cast<double>(bench::allocation_count() - allocs);
        state.counters["coarse_cells"] = static_cast<double>(grid_node_count(st.sim->sim_grid));
        benchmark::DoNotOptimize(st.sim->membrane.phi.data());
    }
    state.counters["rest_nodes"] = static_cast<double>(grid_node_count(base.rest->grid));
    canvas::set_worker_count(0);
}
BENCHMARK(BM_DefaultRun)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace zunt::body

BENCHMARK_MAIN();
