// The workstation's live output: the float callback draining 64 frames of stereo from the ring
// into a stereo device buffer (goal 1 us), a render-thread pass of 256 frames of the test tone at
// equal rates and at 44.1 -> 48 kHz (its time against the 5.33 ms the pass plays is the render
// load), and daw_call("daw_bpm") through the bridge from a script call's arguments (goal 1 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "builtins/registry.hpp"
#include "builtins/workstation/daw_record.hpp"
#include "platform/audio/fake_audio.hpp"
#include "runtime/interp.hpp"
#include "zunt/daw/audio_output.hpp"

namespace {

using namespace zunt;

void BM_OutputCallbackF32_64Frames(benchmark::State& state) {
    daw::AudioRing ring;
    daw::RenderStats stats;
    ring.write.store(daw::AudioRing::kSamples - 512);
    std::vector<float> out(64 * 2);
    for (auto _ : state) {
        if (ring.write.load() - ring.read.load() < 128) ring.read.store(0);
        daw::audio_out_callback_f32(out, ring, stats, 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_OutputCallbackF32_64Frames)->Unit(benchmark::kNanosecond);

void render_pass(benchmark::State& state, float engine_rate) {
    auto engine = std::make_shared<daw::DawEngine>(engine_rate, 1);
    auto ring = std::make_shared<daw::AudioRing>();
    auto stats = std::make_shared<daw::RenderStats>();
    daw::RenderLoop loop(engine, ring, stats, 32768, engine_rate, 48000);
    for (auto _ : state) {
        if (engine->test_tone_left < 1024) engine->test_tone_left = 96000;
        loop.pass();
        ring->read.store(ring->write.load());
    }
    state.counters["load_per_mille"] = benchmark::Counter(stats->load_per_mille.load());
}
void BM_RenderPass256EqualRates(benchmark::State& state) { render_pass(state, 48000); }
void BM_RenderPass256From44k1To48k(benchmark::State& state) { render_pass(state, 44100); }
BENCHMARK(BM_RenderPass256EqualRates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPass256From44k1To48k)->Unit(benchmark::kMicrosecond);

void BM_DawCallBpmThroughTheBridge(benchmark::State& state) {
    install_builtins();
    platform::FakeAudio none;
    none.ranges.reset();
    daw_bridge_use_audio(&none);
    auto st = interp_new();
    Args args;
    daw_runtime_call(*st, "daw_bpm", args);  // builds the workstation state
    for (auto _ : state) {
        auto r = daw_runtime_call(*st, "daw_bpm", args);
        benchmark::DoNotOptimize(r);
    }
    record_of<DawRecord>(*st).state.reset();
    daw_bridge_use_audio(nullptr);
}
BENCHMARK(BM_DawCallBpmThroughTheBridge)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
