// The default listening run: the default body's previewed rest mesh heard with the default
// listening parameters (16 kHz for 0.5 s, 8000 steps on a grid of about 0.19 M cells), set up
// (grid, signed distance, simulation) and stepped to the end on 2 workers, then its signature
// written. Goal: under 6 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <string>

#include "zunt/body/listen_run.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

void BM_DefaultListeningRun(benchmark::State& state) {
    canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    BodyState base;
    if (!body_preview_mesh(base)) return state.SkipWithError("no preview mesh");
    const std::string out = "/tmp/zunt-listen-bench.wav";
    double cells = 0;
    for (auto _ : state) {
        BodyState st = base;
        if (!listen_begin(st)) return state.SkipWithError("set-up failed");
        while (!listen_done(st)) listen_step(st, std::numeric_limits<float>::infinity());
        if (!listen_finish(st, out)) return state.SkipWithError("write failed");
        const VoxelGrid& g = st.listen->wave.grid;
        cells = static_cast<double>(g.nx * g.ny * g.nz);
    }
    std::remove(out.c_str());
    state.counters["cells"] = cells;
    canvas::set_worker_count(0);
}
BENCHMARK(BM_DefaultListeningRun)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace zunt::body

BENCHMARK_MAIN();
