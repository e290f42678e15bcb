// The tempo map built by hand: 100,000 `daw_tempo_add` calls through the builtin dispatcher, in
// rising, falling and shuffled beat order, each into an empty map. Goal: a few seconds at most for
// any order (the map is searched, never walked or sorted again, per add).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

constexpr std::size_t kPoints = 100000;

std::unique_ptr<DawState> quiet_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    return daw_state_new(audio_engine_open({}, std::nullopt, none));
}

// 0 rising, 1 falling, 2 shuffled.
void BM_TempoAdd100k(benchmark::State& state) {
    std::vector<double> beats(kPoints);
    std::iota(beats.begin(), beats.end(), 1.0);
    if (state.range(0) == 1) std::ranges::reverse(beats);
    if (state.range(0) == 2) std::ranges::shuffle(beats, std::mt19937(7));
    for (auto _ : state) {
        state.PauseTiming();
        auto daw = quiet_state();
        state.ResumeTiming();
        for (const double beat : beats) {
            const DawValue args[] = {DawValue::num(beat), DawValue::num(60 + beat / 1000)};
            daw_call(*daw, "daw_tempo_add", args);
        }
        benchmark::DoNotOptimize(daw->output->engine->project.tempo_map.data());
        state.PauseTiming();
        daw.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TempoAdd100k)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
