// The ducker and the three vocal effects over a 5-minute 48 kHz stereo recording in 256-frame
// blocks on one core, beside sox running `reverb` and `highpass`/`lowpass` over the same file (a
// reference for the cost of comparable processing, not the same sound). Goals: "Ducker" at least
// 1,000 times real time (ducking under a trigger every half second, handed in per block as the
// engine does), "Vocal Halo", "Vox Reverb" and "Vox Filter" at least 100 times, and no
// allocation in `process` (`allocations` counts them over the whole pass). sox's figures are
// whole processes, so sox reading the file with no effect (`sox_read`) stands beside them. Rates
// are reported by the wall clock and by processor time (effect_peer.hpp). Run it pinned to one
// core, e.g. `taskset -c 3 build/bench/vocal_fx_bench`.
//
// The recording (a sung-like harmonic tone moving every half second, with a breath of noise and
// a stereo difference) is made at start; its file lives in a temporary folder removed at exit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "count_allocations.hpp"
#include "cpu_time.hpp"
#include "effect_peer.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;
constexpr double kSeconds = 300;
constexpr std::size_t kBlockFrames = 256;
constexpr std::size_t kBeatFrames = 24000;

const std::vector<float>& recording() {
    static const std::vector<float> samples = [] {
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        std::vector<float> s(frames * 2);
        const double notes[] = {196.0, 220.0, 246.94, 293.66};
        std::uint32_t noise = 4711;
        for (std::size_t i = 0; i < frames; ++i) {
            const double hz = notes[(i / kBeatFrames) % 4];
            const double t = static_cast<double>(i) / kRate;
            double v = 0;
            for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * hz * h * t) / (h * h);
            noise = noise * 1664525u + 1013904223u;
            const double n = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
            s[2 * i] = static_cast<float>(0.3 * v + 0.02 * n);
            s[2 * i + 1] = static_cast<float>(0.28 * v - 0.02 * n);
        }
        return s;
    }();
    return samples;
}

void BM_Effect(benchmark::State& state, const char* name) {
    std::vector<float> work = recording();
    for (auto _ : state) {
        auto slot = fx_create(name, kRate);
        if (!slot || !slot->effect) return state.SkipWithError("no such effect");
        zunt::bench::time_effect(state, *slot->effect, work, kBlockFrames, kSeconds,
                                 [] { return zunt::bench::allocation_count(); });
    }
}

// The ducker with a full-strength trigger at every beat, handed in before each block's
// `process` like the engine's duck triggers.
void BM_Ducker(benchmark::State& state) {
    std::vector<float> work = recording();
    for (auto _ : state) {
        auto slot = fx_create("Ducker", kRate);
        if (!slot || !slot->effect) return state.SkipWithError("no ducker");
        Effect& fx = *slot->effect;
        const std::size_t allocated = zunt::bench::allocation_count();
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = zunt::bench::thread_cpu_seconds();
        for (std::size_t at = 0, frame = 0; at < work.size();
             at += 2 * kBlockFrames, frame += kBlockFrames) {
            const std::size_t n = std::min(2 * kBlockFrames, work.size() - at);
            const std::size_t into = frame % kBeatFrames;
            DuckTrigger beat{0, 1.0f};
            const bool hit = into == 0 || into + n / 2 > kBeatFrames;
            if (hit) beat.frame = static_cast<std::uint32_t>(into == 0 ? 0 : kBeatFrames - into);
            fx.set_triggers(hit ? std::span<const DuckTrigger>(&beat, 1)
                                : std::span<const DuckTrigger>());
            fx.process(std::span<float>(work.data() + at, n));
        }
        benchmark::DoNotOptimize(work.data());
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        const double cpu = zunt::bench::thread_cpu_seconds() - cpu_start;
        state.counters["allocations"] =
            static_cast<double>(zunt::bench::allocation_count() - allocated);
        zunt::bench::report_rates(state, kSeconds, spent.count(), cpu);
    }
}

void BM_Sox(benchmark::State& state, const std::vector<std::string>& effect) {
    static const std::string file = zunt::bench::write_f32_file("zunt-vocal-bench", recording());
    zunt::bench::time_sox(state, file, 48000, effect, kSeconds);
}

using Args = std::vector<std::string>;

BENCHMARK(BM_Ducker)->Name("ducker")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Effect, vocal_halo, "Vocal Halo")->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Effect, vox_reverb, "Vox Reverb")->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Effect, vox_filter, "Vox Filter")->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_reverb, Args{"reverb"})->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_highpass_lowpass, Args{"highpass", "87.5", "lowpass", "12000"})
    ->Apply(zunt::bench::one_pass);
BENCHMARK_CAPTURE(BM_Sox, sox_read, Args{})->Apply(zunt::bench::one_pass);

}  // namespace

BENCHMARK_MAIN();
