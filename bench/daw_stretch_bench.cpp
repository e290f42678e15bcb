// The workstation's offline audio work on one core: `stretch_wsola` of three minutes of 44.1 kHz
// stereo to 0.833 of its length (a clip recorded at 100 bpm played at 120), beside the same
// tempo change by sox (`sox in.wav out.wav tempo 1.2`) and rubberband (`rubberband -T1.2`), run
// as whole programs (their figures include reading and writing the files; `true` is the start
// alone). Goal: at most 1.5 s. And `wave_peaks` of a ten-minute file into the 2,048 bins of a
// waveform overview. Goal: at most 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/peak_cache.hpp"
#include "zunt/daw/time_stretch.hpp"
#include "zunt/music/wav_builder.hpp"

namespace {

using namespace zunt::daw;

constexpr std::uint32_t kRate = 44100;

// Interleaved stereo that changes all the time: two detuned chords, a pulse and a little noise.
std::vector<float> music(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> out(frames * 2);
    std::uint32_t noise = 1;
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double beat = std::fmod(t * 2, 1.0);
        const double pulse = std::exp(-beat * 12) * std::sin(2 * M_PI * 55 * t);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
        const double left = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t);
        const double right = 0.2 * std::sin(2 * M_PI * 330 * t) + 0.15 * std::sin(2 * M_PI * 221.1 * t);
        out[2 * f] = static_cast<float>(left + 0.4 * pulse + hiss);
        out[2 * f + 1] = static_cast<float>(right + 0.4 * pulse - hiss);
    }
    return out;
}

const std::vector<float>& three_minutes() {
    static const std::vector<float> x = music(180);
    return x;
}

// The three minutes as a 16-bit WAV file for the peers.
const std::string& three_minutes_wav() {
    static const std::string path = [] {
        std::vector<std::uint64_t> samples;
        samples.reserve(three_minutes().size());
        for (float x : three_minutes())
            samples.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0f))));
        const auto bytes = zunt::music::testing::wav_file(zunt::music::testing::WavFormat::Pcm, 16,
                                                          2, kRate, samples);
        const std::string p = (zunt::bench::temp_folder("zunt-stretch-bench") / "in.wav").string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

void BM_StretchWsola(benchmark::State& state) {
    const auto& x = three_minutes();
    for (auto _ : state) {
        std::vector<float> y = stretch_wsola(x, 0.833);
        benchmark::DoNotOptimize(y.data());
        state.counters["out_seconds"] = static_cast<double>(y.size() / 2) / kRate;
    }
}

void BM_Program(benchmark::State& state, std::vector<std::string> argv) {
    const std::string out = (zunt::bench::temp_folder("zunt-stretch-bench") / "out.wav").string();
    for (std::string& a : argv) {
        if (a == "IN") a = three_minutes_wav();
        if (a == "OUT") a = out;
    }
    for (auto _ : state)
        if (!zunt::bench::run_quietly(argv)) return state.SkipWithError((argv[0] + " failed").c_str());
}

void BM_StartTrue(benchmark::State& state) {
    for (auto _ : state) zunt::bench::run_quietly({"true"});
}

void BM_WavePeaks(benchmark::State& state) {
    static const std::vector<float> ten_minutes = [] {
        std::vector<float> x = music(60);
        std::vector<float> all;
        all.reserve(x.size() * 10);
        for (int i = 0; i < 10; ++i) all.insert(all.end(), x.begin(), x.end());
        return all;
    }();
    for (auto _ : state) {
        std::vector<float> peaks = wave_peaks(ten_minutes, 2048);
        benchmark::DoNotOptimize(peaks.data());
    }
}

BENCHMARK(BM_StretchWsola)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, sox_tempo, std::vector<std::string>{"sox", "IN", "OUT", "tempo", "1.2"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, rubberband, std::vector<std::string>{"rubberband", "-T1.2", "IN", "OUT"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WavePeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
