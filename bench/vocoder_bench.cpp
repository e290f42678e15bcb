// The vocoder and the growl effect over a 5-minute 48 kHz stereo recording in 256-frame blocks on
// one core, as times real time: "Vocoder" with 32 bands singing with its own voice, and
// "Vurorez Uviziredur" under each of its presets. Goals: the vocoder at least 30 times real time,
// the slowest growl preset at least 15 times. Beside them the analysis of a 20-second source (what
// `daw_fx_load` runs before it takes the engine lock), goal under 100 ms, from memory and from a
// WAV file. Every run counts the allocations made inside `process`: the goal is none.
//
// The machine may be shared: each run reports its rate by the wall clock (`times_real_time`) and
// by this thread's processor time (`cpu_times_real_time`). Run it pinned to one core, e.g.
// `taskset -c 2 build/bench/vocoder_bench`.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "count_allocations.hpp"
#include "dsp/vurorez.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/fx_presets.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;
constexpr double kSeconds = 300;
constexpr std::size_t kBlockFrames = 256;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A chord of three sawtooth waves with a little noise, interleaved stereo.
std::vector<float> chord(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> s(frames * 2);
    std::uint32_t noise = 22222;
    const double notes[] = {110.0, 138.59, 164.81};
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
        double x = 0;
        for (double hz : notes) x += 0.15 * (2.0 * (hz * t - std::floor(hz * t)) - 1.0);
        s[2 * i] = static_cast<float>(x) + 0.02f * n;
        s[2 * i + 1] = static_cast<float>(x) - 0.02f * n;
    }
    return s;
}

const std::vector<float>& recording() {
    static const std::vector<float> samples = chord(kSeconds);
    return samples;
}

void run_effect(benchmark::State& state, FxSlot& slot) {
    std::vector<float> work = recording();
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    const std::size_t allocations = zunt::bench::allocation_count();
    for (std::size_t at = 0; at < work.size(); at += 2 * kBlockFrames) {
        const std::size_t n = std::min(2 * kBlockFrames, work.size() - at);
        slot.effect->process(std::span<float>(work.data() + at, n));
    }
    const std::size_t made = zunt::bench::allocation_count() - allocations;
    benchmark::DoNotOptimize(work.data());
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["times_real_time"] = kSeconds / spent.count();
    state.counters["cpu_times_real_time"] = kSeconds / (thread_cpu_seconds() - cpu_start);
    state.counters["allocations"] = static_cast<double>(made);
}

void apply_preset(FxSlot& slot, const FxPreset& preset) {
    for (const FxPresetPair& pair : preset.pairs)
        for (std::size_t i = 0; i < slot.params.size(); ++i)
            if (slot.params[i].name == pair.param) fx_slot_set_param(slot, i, pair.value);
}

void BM_Vocoder32Bands(benchmark::State& state) {
    for (auto _ : state) {
        auto slot = fx_create("Vocoder", kRate);
        if (!slot) return state.SkipWithError("no vocoder");
        fx_slot_set_param(*slot, 1, 1.0f);  // "bands": 32
        run_effect(state, *slot);
    }
}

void BM_GrowlPreset(benchmark::State& state) {
    const auto presets = fx_presets_for("Vurorez Uviziredur");
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= presets.size()) return state.SkipWithError("no such preset");
    state.SetLabel(std::string(presets[index].name));
    for (auto _ : state) {
        auto slot = fx_create("Vurorez Uviziredur", kRate);
        if (!slot) return state.SkipWithError("no growl effect");
        apply_preset(*slot, presets[index]);
        run_effect(state, *slot);
    }
}

// Twenty seconds of the chord, mono.
std::vector<float> twenty_seconds() {
    const std::vector<float> stereo = chord(20.0);
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i];
    return mono;
}

void BM_AnalyseSource20s(benchmark::State& state) {
    const std::vector<float> mono = twenty_seconds();
    for (auto _ : state) {
        auto source = zunt::daw::dsp::vurorez_analyse("chord", mono, kRate);
        benchmark::DoNotOptimize(source.get());
    }
}

// The whole preparation of a 20-second 16-bit stereo WAV at 44.1 kHz: decoded, mixed, resampled
// to 48 kHz and analysed.
void BM_PrepareWavSource20s(benchmark::State& state) {
    const std::string path = (zunt::bench::temp_folder("zunt-vocoder-bench") / "twenty.wav").string();
    {
        const auto frames = static_cast<std::uint32_t>(20 * 44100);
        std::ofstream out(path, std::ios::binary);
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
        };
        out.write("RIFF", 4);
        put(36 + frames * 4, 4);
        out.write("WAVEfmt ", 8);
        put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
        out.write("data", 4);
        put(frames * 4, 4);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const auto s = static_cast<std::int16_t>(8000.0 * std::sin(i * 0.0627));
            put(static_cast<std::uint16_t>(s), 2);
            put(static_cast<std::uint16_t>(s), 2);
        }
    }
    for (auto _ : state) {
        auto source = fx_prepare_source("Vurorez Uviziredur", path, kRate);
        if (!source || !*source) return state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(source->get());
    }
}

}  // namespace

BENCHMARK(BM_Vocoder32Bands)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GrowlPreset)
    ->DenseRange(0, 12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_AnalyseSource20s)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareWavSource20s)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
