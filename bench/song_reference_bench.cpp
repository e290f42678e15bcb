// The song builtins' audio work on one core: the mix measures of 150 seconds of 48 kHz stereo
// (goal: at most 0.5 s, and no slower than ffmpeg's ebur128 filter over the same file in the same
// run), and the analysis of a 240-second reference recording (goal: at most 2 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "effect_peer.hpp"
#include "run_quietly.hpp"
#include "songgen/mix_measure.hpp"
#include "songgen/song_reference.hpp"

namespace {

using namespace zunt;

// A mix-like signal: a kick on every beat at 124 bpm, a chord and a noise bed.
std::vector<float> song_like(double seconds, int rate) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // Samples are interleaved, left then right, so frame j fills slots 2j and 2j + 1; 150 s at 48
    // kHz gives 14,400,000 floats.
    std::vector<float> out(2 * frames);
    std::uint32_t noise = 7;
    for (std::size_t j = 0; j < frames; ++j) {
        const double t = static_cast<double>(j) / rate;
        // Seconds since the last beat. A beat lasts 60 / 124 = 0.484 s, so at t = 1.0 this is
        // about 0.032, inside the third kick.
        const double beat = std::fmod(t, 60.0 / 124);
        // Unsigned arithmetic wraps at 2^32, and the fixed starting value makes the noise the same
        // in every run.
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise) / 4294967296.0 - 0.5) * 0.05;
        const double chord = 0.1 * (std::sin(2 * std::numbers::pi * 220 * t) +
                                    std::sin(2 * std::numbers::pi * 261.6 * t) +
                                    std::sin(2 * std::numbers::pi * 329.6 * t));
        // By the end of a beat the envelope has fallen to about exp(-12.1), so restarting the sine
        // makes no audible step. The peaks add up to less than 0.6 + 0.3 + 0.025 = 0.925, which
        // keeps the sum within full scale.
        const double kick = 0.6 * std::exp(-beat * 25) * std::sin(2 * std::numbers::pi * 50 * beat);
        out[2 * j] = static_cast<float>(kick + chord + hiss);
        // The noise has the opposite sign on the right, so the two channels differ and it cancels
        // in a mono sum.
        out[2 * j + 1] = static_cast<float>(kick + chord - hiss);
    }
    return out;
}

// Built on the first call and then shared, so both mix benchmarks work on identical samples.
const std::vector<float>& mix_audio() {
    static const std::vector<float> audio = song_like(150, 48000);
    return audio;
}

void BM_MixMeasures150s(benchmark::State& state) {
    const std::vector<float>& audio = mix_audio();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = bench::thread_cpu_seconds();
        benchmark::DoNotOptimize(daw::mixai_analyse_tracks(audio, 48000));
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        // Assigned rather than added up, so the counters show the last iteration alone.
        state.counters["cpu_seconds"] = bench::thread_cpu_seconds() - cpu_start;
        state.counters["wall_seconds"] = spent.count();
    }
}

void BM_FfmpegEbur128On150s(benchmark::State& state) {
    const std::string file = bench::write_f32_file("zunt_mix_bench", mix_audio());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // ffmpeg works in a process of its own, whose time this thread's CPU clock would not
        // include.
        const double cpu_start = bench::children_cpu_seconds();
        // The raw input has no header, so the format, rate and channel count before "-i" must
        // match what song_like wrote.
        if (!bench::run_quietly(
                {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1",
                 "-f",     "f32le",    "-ar",          "48000",     "-ac",   "2",        "-i",
                 file,     "-af",      "ebur128",      "-f",        "null",  "-"}))
            return state.SkipWithError("ffmpeg failed");
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.counters["cpu_seconds"] = bench::children_cpu_seconds() - cpu_start;
        state.counters["wall_seconds"] = spent.count();
    }
}

void BM_AnalyseReference240s(benchmark::State& state) {
    // Made before the loop, so the synthesis stays out of the measured time.
    const std::vector<float> audio = song_like(240, 44100);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = bench::thread_cpu_seconds();
        benchmark::DoNotOptimize(daw::analyse_reference(audio, 44100));
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.counters["cpu_seconds"] = bench::thread_cpu_seconds() - cpu_start;
        state.counters["wall_seconds"] = spent.count();
    }
}

}  // namespace

BENCHMARK(BM_MixMeasures150s)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfmpegEbur128On150s)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AnalyseReference240s)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
