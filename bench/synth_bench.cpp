// The script music engine's synthesiser on one core: 32 voices of 4 operators (two carriers, each
// with a modulator) with the filter on, 10 s at 48 kHz in device blocks of 480 frames. Goal: under
// 10 % of one core, that is at least 10x real time, with no allocation once the notes are started
// (counted). No Debian program renders these patches, so the goal stands alone. Variants: the
// notes held still, and with an LFO on pitch and cutoff, which makes every voice take a sine and
// its filter gain anew each frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "count_allocations.hpp"
#include "zunt/music/music_output.hpp"

namespace {

using namespace zunt::music;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 480;
constexpr std::size_t kSeconds = 10;
constexpr int kVoices = 32;

constexpr const char* kPatch =
    "name=Electric Piano\n"
    "op1.ratio=1 op1.adsr=0.005,1.5,0.6,0.4\n"
    "op2.ratio=14 op2.level=0.3 op2.fm=1 op2.adsr=0.001,0.8,0.2,0.3\n"
    "op3.ratio=1 op3.detune=7 op3.wave=tri op3.adsr=0.01,2,0.5,0.5\n"
    "op4.ratio=2 op4.level=0.5 op4.fm=3 op4.adsr=0.01,1,0.4,0.5\n"
    "filter.cutoff=0.5 filter.reso=0.4 filter.env=0.3 filter.adsr=0.01,0.5,0.3,0.4\n"
    "poly=16 amp=0.3\n";

void render(benchmark::State& state, const char* extra) {
    std::vector<float> block(kBlock * 2);
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto se = std::make_unique<SharedMusicEngine>(kRate);
        se->with([&](MusicEngine& e) {
            music_add_patch(e, parse_synth_patch(std::string(kPatch) + extra));
            for (int k = 0; k < kVoices; ++k) synth_note_on(e, 0, 36 + k, 0.8f);
        });
        const std::size_t before = zunt::bench::allocation_count();
        state.ResumeTiming();
        for (std::size_t b = 0; b < kSeconds * kRate / kBlock; ++b) {
            music_fill_f32(*se, block, 2);
            benchmark::DoNotOptimize(block.data());
        }
        state.PauseTiming();
        allocations += zunt::bench::allocation_count() - before;
        se->with([](const MusicEngine& e) {
            if (e.voices.size() != kVoices) std::abort();  // every note sounds to the end
        });
        se.reset();
        state.ResumeTiming();
    }
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(kSeconds * state.iterations()), benchmark::Counter::kIsRate);
    // Percent of one core: the seconds taken per 100 s of sound.
    state.counters["core_percent"] = benchmark::Counter(
        static_cast<double>(kSeconds * state.iterations()) / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_Synth32Voices4OperatorsFilter(benchmark::State& state) {
    render(state, "");
}
void BM_Synth32Voices4OperatorsFilterLfo(benchmark::State& state) {
    render(state, "lfo.rate=5 lfo.pitch=0.1 lfo.cutoff=0.2\n");
}
BENCHMARK(BM_Synth32Voices4OperatorsFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synth32Voices4OperatorsFilterLfo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
