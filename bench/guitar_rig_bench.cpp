// The guitar rig "Dazevevaz" with Overdrive, Amp (crunch, "channel" 0.5) and Cab over a 5-minute
// 48 kHz stereo recording in 256-frame blocks on one core, beside sox running `overdrive`,
// `equalizer` and `lowpass` over the same file (a reference for the cost of a comparable chain,
// not the same sound). Goal: at least 40 times real time, and no allocation in `process`
// (`allocations` counts them over the whole pass). sox's figures are whole processes, so sox
// reading the file with no effect (`sox_read`) stands beside them. Rates are reported by the wall
// clock and by processor time (effect_peer.hpp).
//
// The recording (a decaying string-like tone every half second) is made at start; its file lives
// in a temporary folder removed at exit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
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

void BM_Sox(benchmark::State& state, const std::vector<std::string>& effect) {
    static const std::string file = zunt::bench::write_f32_file("zunt-rig-bench", recording());
    zunt::bench::time_sox(state, file, 48000, effect, kSeconds);
}

using Args = std::vector<std::string>;

BENCHMARK(BM_Rig)
    ->Name("rig_overdrive_amp_cab")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Sox, sox_overdrive_equalizer_lowpass,
                  Args{"overdrive", "20", "equalizer", "720", "1q", "6", "lowpass", "5000"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Sox, sox_read, Args{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
