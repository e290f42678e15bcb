// The six basic effects of the workstation at their defaults, each over a 5-minute 48 kHz stereo
// recording in 256-frame blocks on one core, beside sox running its nearest effects over the same
// file: equalizer, overdrive, chorus, echo, reverb and compand (`sox -t f32 ... FILE -n EFFECT`,
// output discarded). Goals, as times real time: at least 500 for EQ, Drive, Chorus and Delay, 200
// for Reverb and Compressor. sox's figures are wall times of whole processes, so the same sox
// reading the file with no effect (`sox_read`) is measured beside them as its baseline. The
// machine may be shared, so each run reports its rate twice: by the clock on the wall
// (`times_real_time`) and by the processor time it used (`cpu_times_real_time`: this thread's for
// the effects, the child's user and system time for sox).
//
// The file (a two-tone chord with a little noise, 32-bit float samples without a header) is made
// at start in a temporary folder and removed at exit. One run of each is enough: each pass is
// minutes of sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effect_peer.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;
constexpr double kSeconds = 300;
constexpr std::size_t kBlockFrames = 256;

// The recording, interleaved stereo.
const std::vector<float>& recording() {
    static const std::vector<float> samples = [] {
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        std::vector<float> s(frames * 2);
        std::uint32_t noise = 22222;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            noise = noise * 1664525u + 1013904223u;
            const float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
            s[2 * i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t)) + 0.05f * n;
            s[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 554 * t)) - 0.05f * n;
        }
        return s;
    }();
    return samples;
}

// The same recording as a file for sox.
const std::string& recording_file() {
    static const std::string path = zunt::bench::write_f32_file("zunt-fx-bench", recording());
    return path;
}

void BM_Effect(benchmark::State& state, const char* name, float gain = 1.0f) {
    std::vector<float> work = recording();
    for (float& s : work) s *= gain;
    for (auto _ : state) {
        auto slot = fx_create(name, kRate);
        if (!slot || !slot->effect) return state.SkipWithError("no such effect");
        zunt::bench::time_effect(state, *slot->effect, work, kBlockFrames, kSeconds);
    }
}

void BM_Sox(benchmark::State& state, const std::vector<std::string>& effect) {
    zunt::bench::time_sox(state, recording_file(), 48000, effect, kSeconds);
}

using Args = std::vector<std::string>;

#define ZUNT_FX(label, name)                  \
    BENCHMARK_CAPTURE(BM_Effect, label, name) \
        ->Unit(benchmark::kMillisecond)       \
        ->UseRealTime()                       \
        ->Iterations(1)
#define ZUNT_SOX(label, ...)                            \
    BENCHMARK_CAPTURE(BM_Sox, label, Args{__VA_ARGS__}) \
        ->Unit(benchmark::kMillisecond)                 \
        ->UseRealTime()                                 \
        ->Iterations(1)

ZUNT_FX(eq, "EQ");
ZUNT_SOX(sox_equalizer, "equalizer", "1000", "1q", "3");
ZUNT_FX(drive, "Drive");
ZUNT_SOX(sox_overdrive, "overdrive", "20");
ZUNT_FX(chorus, "Chorus");
ZUNT_SOX(sox_chorus, "chorus", "0.7", "0.9", "55", "0.4", "0.25", "2", "-t");
ZUNT_FX(delay, "Delay");
ZUNT_SOX(sox_echo, "echo", "0.8", "0.9", "320", "0.3");
ZUNT_FX(reverb, "Reverb");
ZUNT_SOX(sox_reverb, "reverb");
ZUNT_FX(compressor, "Compressor");
// The recording 12 dB down (peaks near -22 dB), under the compressor's threshold: the envelope
// alone, no gains worked out. The bounce's tracks are over the threshold about 60 % of the time,
// between this line and the one above.
BENCHMARK_CAPTURE(BM_Effect, compressor_quiet, "Compressor", 0.25f)->Apply(zunt::bench::one_pass);
// Attack 5 ms, release 120 ms, 4:1 above -18 dB, 3 dB of makeup: the compressor's defaults.
ZUNT_SOX(sox_compand, "compand", "0.005,0.12", "-18,-18,0,-13.5", "3");
ZUNT_SOX(sox_read);

}  // namespace

BENCHMARK_MAIN();
