// The vocal tools on a 3-minute sung line at 44.1 kHz (a harmonic voice with 5 Hz vibrato, a new
// note every half second, a breath every two seconds): `track_pitch` of the mono take (goal: at
// most 1 s on one core) beside `aubiopitch -p yin` on the same take, and `vocal_tune_render` of
// the stereo take to one target per note (goal: at most 3 s) beside `rubberband -p 1`. The peers
// run as whole programs (their figures include reading and writing the files; `true` is the start
// alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "run_quietly.hpp"
#include "sung_take.hpp"
#include "temp_folder.hpp"
#include "vocal/pitch_track.hpp"
#include "vocal/tune_render.hpp"
#include "zunt/daw/audio_file.hpp"

namespace {

using namespace zunt::daw;

constexpr double kRate = zunt::bench::kSungRate;
constexpr double kSeconds = 180;
constexpr auto& kKeys = zunt::bench::kSungKeys;

struct Take {
    std::vector<float> mono, stereo;
    std::vector<PitchTarget> targets;
};

const Take& take() {
    static const Take t = [] {
        Take out;
        out.mono = zunt::bench::sung_take_mono(kSeconds);
        const std::size_t frames = out.mono.size();
        out.stereo.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i)
            out.stereo[2 * i] = out.stereo[2 * i + 1] = out.mono[i];
        for (std::size_t n = 0; n < static_cast<std::size_t>(kSeconds / 0.5); ++n) {
            const double start = 0.5 * static_cast<double>(n);
            out.targets.push_back(
                {start, start + 0.5, 440 * std::exp2((kKeys[n % std::size(kKeys)] - 69.0) / 12)});
        }
        return out;
    }();
    return t;
}

// The take as a 2-channel float WAV for the peers (aubio reads it down-mixed: the same signal).
const std::string& take_wav() {
    static const std::string path = [] {
        const std::string p = (zunt::bench::temp_folder("zunt-vocal-bench") / "take.wav").string();
        AudioFileSettings settings;
        settings.sample_rate = static_cast<float>(kRate);
        settings.bit_depth = 32;
        if (!write_audio_file(settings, take().stereo, p)) std::abort();
        return p;
    }();
    return path;
}

void BM_TrackPitch(benchmark::State& state) {
    const Take& t = take();
    for (auto _ : state) {
        const PitchTrack track = track_pitch(t.mono, static_cast<float>(kRate));
        benchmark::DoNotOptimize(track.frames.data());
    }
}

void BM_VocalTuneRender(benchmark::State& state) {
    const Take& t = take();
    VocalTuneSettings settings;
    for (auto _ : state) {
        VocalTuneResult r = vocal_tune_render(t.stereo, kRate, t.targets, settings);
        benchmark::DoNotOptimize(r.samples.data());
        state.counters["cents_before"] = r.cents_before;
        state.counters["cents_after"] = r.cents_after;
    }
}

void BM_Program(benchmark::State& state, std::vector<std::string> argv) {
    const std::string out = (zunt::bench::temp_folder("zunt-vocal-bench") / "out.wav").string();
    for (std::string& a : argv) {
        if (a == "IN") a = take_wav();
        if (a == "OUT") a = out;
    }
    for (auto _ : state)
        if (!zunt::bench::run_quietly(argv))
            return state.SkipWithError((argv[0] + " failed").c_str());
}

void BM_StartTrue(benchmark::State& state) {
    for (auto _ : state) zunt::bench::run_quietly({"true"});
}

BENCHMARK(BM_TrackPitch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, aubiopitch_yin,
                  std::vector<std::string>{"aubiopitch", "-p", "yin", "-i", "IN"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_VocalTuneRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, rubberband_p1,
                  std::vector<std::string>{"rubberband", "-p", "1", "IN", "OUT"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
