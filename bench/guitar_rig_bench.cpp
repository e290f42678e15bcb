// The guitar rig "Dazevevaz" over a 5-minute 48 kHz stereo recording in 256-frame blocks on one
// core, beside sox over the same file: Overdrive, Amp (crunch, "channel" 0.5) and Cab beside
// sox's `overdrive`, `equalizer` and `lowpass` (a reference for the cost of a comparable chain,
// not the same sound; goal at least 40 times real time); each equaliser, modulation, time and
// dynamics kind alone at its defaults (goals: at least 150 times real time, Delay and Reverb at
// least 60) beside sox's `tremolo`, `phaser`, `flanger`, `chorus`, `echo`, `reverb`, `compand`
// and `equalizer`; and the preset "Worship Ambient" (six nodes with delay, chorus and a hall;
// goal at least 20 times). `allocations` counts the allocations in `process` over the whole pass
// (goal none). sox's figures are whole processes, so sox reading the file with no effect
// (`sox_read`) stands beside them. Rates are reported by the wall clock and by processor time
// (effect_peer.hpp).
//
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "count_allocations.hpp"
#include "effect_peer.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;
constexpr double kSeconds = 300;
constexpr std::size_t kBlockFrames = 256;

const std::vector<float>& recording() {
    static const std::vector<float> samples = [] {
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        std::vector<float> s(frames * 2);
        const double notes[] = {82.41, 110.0, 146.83, 196.0};
        for (std::size_t i = 0; i < frames; ++i) {
            const double hz = notes[(i / 24000) % 4];
            const double t = static_cast<double>(i % 24000) / kRate;
            double v = 0;
            for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * hz * h * t) / h;
            s[2 * i] = s[2 * i + 1] = static_cast<float>(0.4 * v * std::exp(-3.0 * t));
        }
        return s;
    }();
    return samples;
}

void BM_Rig(benchmark::State& state) {
    std::vector<float> work = recording();
    for (auto _ : state) {
        auto slot = fx_create("Dazevevaz", kRate);
        if (!slot || !slot->effect) return state.SkipWithError("no rig");
        Effect& rig = *slot->effect;
        for (std::string_view kind : {"Overdrive", "Amp", "Cab"}) rig.command("add", {}, kind);
        const double channel[] = {1.0, 0.5};
        rig.command("param", channel, "channel");
        zunt::bench::time_effect(state, rig, work, kBlockFrames, kSeconds,
                                 [] { return zunt::bench::allocation_count(); });
    }
}

// A rig built by one command: "add" with a kind (one node alone at its defaults) or
// "load_preset" with a preset's name.
void BM_Built(benchmark::State& state, std::string_view verb, std::string_view text) {
    std::vector<float> work = recording();
    for (auto _ : state) {
        auto slot = fx_create("Dazevevaz", kRate);
        if (!slot || !slot->effect) return state.SkipWithError("no rig");
        if (slot->effect->command(verb, {}, text).empty()) return state.SkipWithError("no rig");
        zunt::bench::time_effect(state, *slot->effect, work, kBlockFrames, kSeconds,
                                 [] { return zunt::bench::allocation_count(); });
    }
}

const bool kKindsRegistered = [] {
    for (std::string_view kind :
         {"EQ", "Wah", "Chorus", "Flanger", "Phaser", "Tremolo", "Vibrato", "Slicer", "Delay",
          "Reverb", "Noise Gate", "Compressor", "Volume", "Octaver"}) {
        std::string name = "rig_" + std::string(kind);
        std::replace(name.begin(), name.end(), ' ', '_');
        benchmark::RegisterBenchmark(name.c_str(), BM_Built, "add", kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("rig_preset_worship_ambient", BM_Built, "load_preset",
                                 "Worship Ambient")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    return true;
}();

void BM_Sox(benchmark::State& state, const std::vector<std::string>& effect) {
    static const std::string file = zunt::bench::write_f32_file("zunt-rig-bench", recording());
    zunt::bench::time_sox(state, file, 48000, effect, kSeconds);
}

using Args = std::vector<std::string>;

BENCHMARK(BM_Rig)->Name("rig_overdrive_amp_cab")->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_overdrive_equalizer_lowpass,
                  Args{"overdrive", "20", "equalizer", "720", "1q", "6", "lowpass", "5000"})
    ->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_tremolo, Args{"tremolo", "5", "60"})->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_phaser, Args{"phaser", "0.8", "0.74", "3", "0.4", "0.5", "-t"})
    ->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_flanger, Args{"flanger"})->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_chorus, Args{"chorus", "0.7", "0.9", "55", "0.4", "0.25", "2", "-t"})
    ->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_echo, Args{"echo", "0.8", "0.88", "60", "0.4"})
    ->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_reverb, Args{"reverb"})->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_compand,
                  Args{"compand", "0.3,1", "6:-70,-60,-20", "-5", "-90", "0.2"})
    ->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_equalizer, Args{"equalizer", "1000", "1q", "6"})
    ->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_read, Args{})->Apply(zunt::bench::one_pass);

}  // namespace

BENCHMARK_MAIN();
