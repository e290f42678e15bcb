// Zunt Pluck and Zunt Membrane on one core at 48 kHz, rendered as the engine does it, in
// sub-blocks of 64 frames. Each iteration starts its notes again and renders one second, so that
// every voice sounds throughout: 20 pluck voices of "Tanpura Drone" (body and sympathetic strings
// on), then of "Sitar"; 24 drum voices of crashes and rides with the analogue layer at 0.7 (each
// new hit takes over a sounding voice). Counters: the real-time factor (seconds of sound per second
// of work; also per second of this thread's processor time), the voices sounding at the end of
// each second (the fewest seen) and the allocations of note starts and renders per second. Goals:
// at least 20 times real time for the pluck voices (400 voices per core), 30 times for the drum
// voices (720 voices per core), and no allocation. The drums run once more with their lanes held to
// the plain build (four lanes, no AVX).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "count_allocations.hpp"
#include "dsp/drums.hpp"
#include "dsp/pluck.hpp"
#include "dsp/vector_build.hpp"
#include "held_voices.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;

// One second per iteration: `start` plays its notes, then 750 sub-blocks of 64 frames.
void render_seconds(benchmark::State& state, Instrument& inst, const std::function<void()>& start,
                    const std::function<std::size_t()>& sounding) {
    std::vector<float> sub_block(128);
    std::size_t allocations = 0, seconds = 0, fewest = 1000;
    const double cpu_start = zunt::bench::thread_seconds();
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::size_t before = zunt::bench::allocation_count();
        start();
        for (std::size_t i = 0; i < 750; ++i) {
            std::fill(sub_block.begin(), sub_block.end(), 0.0f);
            inst.render(sub_block);
            benchmark::DoNotOptimize(sub_block.data());
        }
        allocations += zunt::bench::allocation_count() - before;
        fewest = std::min(fewest, sounding());
        ++seconds;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
    state.counters["realtime_factor"] = static_cast<double>(seconds) / spent.count();
    state.counters["cpu_realtime_factor"] =
        static_cast<double>(seconds) / (zunt::bench::thread_seconds() - cpu_start);
    state.counters["fewest_sounding"] = static_cast<double>(fewest);
    state.counters["allocs_per_second"] =
        static_cast<double>(allocations) / static_cast<double>(seconds);
}

void pluck_voices(benchmark::State& state, std::string_view preset) {
    dsp::PluckInstrument pluck(dsp::kPluckVoices, kRate);
    pluck.load_preset(preset);
    pluck.set_param("strum", 0.0f);
    render_seconds(
        state, pluck,
        [&] {
            for (std::uint8_t k = 0; k < 20; ++k)
                pluck.note_on(static_cast<std::uint8_t>(40 + 2 * k), 0.8f);
        },
        [&] {
            std::size_t n = 0;
            for (const dsp::PluckVoice& v : pluck.voices()) n += v.active && v.plucked;
            return n;
        });
}

void BM_PluckTwentyDroneVoices(benchmark::State& state) {
    pluck_voices(state, "Tanpura Drone");
}
void BM_PluckTwentySitarVoices(benchmark::State& state) {
    pluck_voices(state, "Sitar");
}

void drum_cymbals(benchmark::State& state, dsp::VectorBuild build) {
    dsp::limit_vector_build(build);
    dsp::DrumInstrument drums(kRate);
    for (std::size_t piece : {dsp::kCrash, dsp::kRide}) {
        drums.set_variant(piece);
        drums.set_param("analog", 0.7f);
    }
    render_seconds(
        state, drums,
        [&] {
            for (int i = 0; i < 24; ++i) drums.note_on(i % 2 ? 51 : 49, 0.9f);
        },
        [&] {
            std::size_t n = 0;
            for (const dsp::DrumVoice& v : drums.voices()) n += v.active;
            return n;
        });
    dsp::limit_vector_build(dsp::VectorBuild::Avx512);
}

void BM_DrumsTwentyFourCymbals(benchmark::State& state) {
    drum_cymbals(state, dsp::VectorBuild::Avx512);
}
// The same with the metals' lanes held to the registers every x86-64 processor has.
void BM_DrumsTwentyFourCymbalsPlainBuild(benchmark::State& state) {
    drum_cymbals(state, dsp::VectorBuild::Plain);
}

}  // namespace

BENCHMARK(BM_PluckTwentyDroneVoices)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PluckTwentySitarVoices)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DrumsTwentyFourCymbals)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DrumsTwentyFourCymbalsPlainBuild)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_MAIN();
