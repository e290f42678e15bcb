// "Zunt Growl" on one core at 48 kHz, rendered as the engine does it, in sub-blocks of 64 frames:
// one growl on "wobble" and one on "talkbox", each holding key 36. Counters: the real-time factor
// (seconds of sound per second of work; also per second of this thread's processor time, which a
// machine shared with other work leaves closer to the truth) and allocations per sub-block. First,
// the one-time builds of the shared tables (the name table, the preset bank and the wavetables),
// each timed at its first use. Goals: at least 60 times real time for each preset (60 voices per
// core), at most 20 ms for each table build, and no allocation in `render`. Last, `load_preset`
// round the bank and `randomize` over successive seeds: at most 50 us each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "count_allocations.hpp"
#include "dsp/growl_params.hpp"
#include "held_voices.hpp"
#include "zunt/daw/instrument_hosting.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;

template <typename F>
double first_use_ms(F&& build) {
    const auto start = std::chrono::steady_clock::now();
    build();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Registered first and run once: nothing has built the shared tables before it.
void BM_GrowlTableBuilds(benchmark::State& state) {
    double names = 0, bank = 0, waves = 0;
    for (auto _ : state) {
        names = first_use_ms([] { benchmark::DoNotOptimize(dsp::growl_param_names().data()); });
        bank = first_use_ms([] { benchmark::DoNotOptimize(dsp::growl_presets().data()); });
        waves = first_use_ms([] { benchmark::DoNotOptimize(dsp::growl_wave(0, false, 0).data()); });
    }
    state.counters["names_ms"] = names;
    state.counters["bank_ms"] = bank;
    state.counters["wavetables_ms"] = waves;
}

void render_growl(benchmark::State& state, std::string_view preset) {
    auto growl = instrument_create("growl", kRate);
    growl->load_preset(preset);
    growl->note_on(36, 0.9f);
    std::vector<float> sub_block(128);
    growl->render(sub_block);  // its send and dry buffers grow to the sub-block once
    zunt::bench::render_real_time(state, *growl);
}

void BM_GrowlWobble(benchmark::State& state) {
    render_growl(state, "wobble");
}
void BM_GrowlTalkbox(benchmark::State& state) {
    render_growl(state, "talkbox");
}

void BM_GrowlLoadPreset(benchmark::State& state) {
    auto growl = instrument_create("growl", kRate);
    zunt::bench::load_every_preset(state, *growl);
}

void BM_GrowlRandomize(benchmark::State& state) {
    auto growl = instrument_create("growl", kRate);
    std::uint32_t seed = 0;
    for (auto _ : state) benchmark::DoNotOptimize(growl->randomize(seed++));
}

}  // namespace

BENCHMARK(BM_GrowlTableBuilds)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowlWobble)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GrowlTalkbox)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_GrowlLoadPreset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowlRandomize)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
