// "Zunt Prism" on one core at 48 kHz, rendered as the engine does it, in sub-blocks of 64 frames:
// 16 held voices of the default patch, and 16 held voices of 7 + 7 unison copies with every
// effect of the chain on (harmoniser, phaser, chorus, echo, reverb). Counters: the real-time
// factor (seconds of sound per second of work; also per second of this thread's processor time,
// which a machine shared with other work leaves closer to the truth) and allocations per
// sub-block. Beside them, the build of each shared table (wavetables, parameter names, preset
// bank, groups). Goals: at least 12 for the default patch (192 voices per core), at least 3 with
// every effect (48 voices per core), each table in at most 20 ms, no allocation in `render`, and
// `load_preset` round the bank in at most 50 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/prism_tables.hpp"
#include "held_voices.hpp"
#include "zunt/daw/instrument_hosting.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;

void render_held_voices(benchmark::State& state, bool wide) {
    auto prism = instrument_create("prism", kRate);
    if (wide)
        for (auto [name, value] : {std::pair{"a uni", 1.0f},
                                   {"b uni", 1.0f},
                                   {"b lvl", 0.5f},
                                   {"hz mix", 0.4f},
                                   {"ph mix", 0.5f},
                                   {"ch mix", 0.5f},
                                   {"dl mix", 0.4f},
                                   {"rv mix", 0.4f}})
            prism->set_param(name, value);
    zunt::bench::render_sixteen_held_voices(state, *prism);
}

void BM_Prism16VoicesDefault(benchmark::State& state) {
    render_held_voices(state, false);
}
void BM_Prism16VoicesWideEveryEffect(benchmark::State& state) {
    render_held_voices(state, true);
}

// One fresh build of a shared table per iteration; the goal is the time per iteration.
template <class F>
void build_table(benchmark::State& state, F&& build) {
    for (auto _ : state) {
        auto built = build();
        benchmark::DoNotOptimize(built);
    }
}

void BM_PrismWavetablesBuild(benchmark::State& state) {
    build_table(state, [] { return dsp::prism_wavetables_build(); });
}
void BM_PrismParamTableBuild(benchmark::State& state) {
    build_table(state, [] { return dsp::prism_param_table_build(); });
}
void BM_PrismPresetBankParse(benchmark::State& state) {
    build_table(state, [] { return dsp::prism_preset_bank_parse(dsp::prism_bank_text()); });
}
void BM_PrismGroupsParse(benchmark::State& state) {
    build_table(state, [] { return dsp::prism_group_pairs_parse(dsp::prism_group_text()); });
}

void BM_PrismLoadPreset(benchmark::State& state) {
    auto prism = instrument_create("prism", kRate);
    zunt::bench::load_every_preset(state, *prism);
}

BENCHMARK(BM_Prism16VoicesDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Prism16VoicesWideEveryEffect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrismWavetablesBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrismParamTableBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrismPresetBankParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrismGroupsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrismLoadPreset)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
