// "Zunt Synth X" on one core at 48 kHz, rendered as the engine does it, in sub-blocks of 64
// frames: 16 held voices of "Init Saw", and 16 held voices with every engine and layer on (the
// subtractive pair with noise, 15 additive partials with inharmonicity and damping, FM, the
// plucked string, formant, breath, click and the LFO on cutoff, pitch and level). Counters: the
// real-time factor (seconds of sound per second of work; also per second of this thread's
// processor time, which a machine shared with other work leaves closer to the truth) and
// allocations per sub-block. Beside them, "Init Saw" playing eighth notes one at a time, whose
// cost should follow its one or two sounding voices. Goals:
// at least 20 with every engine, at least 100 for "Init Saw", and no allocation in `render`.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "held_voices.hpp"
#include "zunt/daw/instrument_hosting.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;

void render_held_voices(benchmark::State& state, bool every_engine) {
    auto synth = instrument_create("synth", kRate);
    if (every_engine)
        for (auto [name, value] :
             {std::pair{"noise", 0.2f}, {"add", 0.6f}, {"partials", 1.0f}, {"inharm", 0.3f},
              {"damp", 0.2f}, {"fm", 0.4f}, {"string", 0.5f}, {"formant", 0.5f},
              {"vowel", 0.3f}, {"breath", 0.3f}, {"click", 0.4f}, {"lfo cut", 0.3f},
              {"lfo pitch", 0.2f}, {"lfo amp", 0.2f}, {"pitch env", 0.6f}})
            synth->set_param(name, value);
    zunt::bench::render_sixteen_held_voices(state, *synth);
}

// "Init Saw" playing eighth notes one at a time at 120 beats a minute (each let go after 0.2 s,
// so one or two voices sound), as a song's synthesiser track does: the cost should follow the
// sounding voices, far below that of sixteen.
void BM_SynthXEighthNotes(benchmark::State& state) {
    auto synth = instrument_create("synth", kRate);
    std::vector<float> sub_block(128);
    constexpr std::size_t kSubBlocksPerSecond = 750;
    constexpr std::size_t kNoteBlocks = 188, kHoldBlocks = 150;  // 0.25 s and 0.2 s
    std::size_t block = 0;
    std::uint8_t key = 48;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSubBlocksPerSecond; ++i, ++block) {
            if (block % kNoteBlocks == 0) {
                key = static_cast<std::uint8_t>(48 + (key - 47) % 24);
                synth->note_on(key, 0.8f);
            }
            if (block % kNoteBlocks == kHoldBlocks) synth->note_off(key);
            std::fill(sub_block.begin(), sub_block.end(), 0.0f);
            synth->render(sub_block);
            benchmark::DoNotOptimize(sub_block.data());
        }
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SynthX16VoicesEveryEngine(benchmark::State& state) { render_held_voices(state, true); }
void BM_SynthX16VoicesInitSaw(benchmark::State& state) { render_held_voices(state, false); }

BENCHMARK(BM_SynthX16VoicesEveryEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SynthX16VoicesInitSaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SynthXEighthNotes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
