// The script audio engine's mixer on one core: 10 s of output at 48 kHz in device blocks of 480
// frames, echo and reverb on, waves spread over the five kinds, with half of every source list
// full and with every list full. Goals: half full at least 20x real time, full at least 10x, and
// no allocation once the sources are started (counted). A variant moves the listener every block,
// which makes every placed source take its gains again. And what opening the default output costs
// a run's start: with no device, and on ALSA's null device.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "count_allocations.hpp"
#include "platform/audio/audio_device.hpp"
#include "zunt/audio/output.hpp"
#include "zunt/audio/sources.hpp"

namespace {

using namespace zunt::audio;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 480;
constexpr std::size_t kSeconds = 10;

// A small deterministic spread of positions.
float spread(std::size_t i, float scale) {
    return static_cast<float>(static_cast<int>((i * 7919u) % 41u) - 20) * scale;
}

// Starts every list's limit divided by `half` (1: full, 2: half full); the sources last beyond the
// 10 s rendered.
void start_sources(SharedEngine& se, std::size_t half) {
    const auto part = [half](std::size_t limit) { return limit / half; };
    for (std::size_t i = 0; i < part(kStartToneSlots); ++i)
        audio_tone(se, i, {spread(i, 0.5f), 0, spread(i + 3, 0.5f), 1, 110.0f + 20 * i});
    for (std::size_t i = 0; i < part(kMaxBlips); ++i)
        audio_push_blip(se, 300.0f + 10 * i, 60, static_cast<AudioWave>(i % 5), 0.05f);
    for (std::size_t i = 0; i < part(kMaxSfx); ++i) {
        audio_sfx(se, {spread(i, 0.7f), spread(i + 1, 0.2f), spread(i + 2, 0.7f), 1,
                       200.0f + 15 * i, 0.05f, 60, static_cast<AudioWave>(i % 5)});
    }
    for (std::size_t i = 0; i < part(kMaxMorphNotes); ++i) {
        morph_note(se, {spread(i, 0.6f), 0, spread(i + 5, 0.6f), 80.0f + 30 * i, 0.1f, 60,
                        static_cast<std::uint8_t>(i % 4), static_cast<float>(i % 4) / 3});
    }
    std::vector<float> wave(kRate);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = spread(i, 0.04f);
    const std::uint64_t sample = audio_engine_add_sample(se, wave, kRate / 2);
    for (std::size_t i = 0; i < part(kMaxVoices); ++i) {
        audio_sample_play(se, {sample, spread(i, 0.8f), 0, spread(i + 7, 0.8f), 0.3f, true,
                               0.5f + 0.01f * i, i % 8 != 0});
    }
    audio_fx_delay(se, 0.3f, 0.4f, 0.3f);
    audio_fx_reverb(se, 0.3f);
}

void render(benchmark::State& state, std::size_t half, bool moving_listener) {
    std::vector<float> block(kBlock * 2);
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto se = std::make_unique<SharedEngine>(kRate);
        start_sources(*se, half);
        const std::size_t before = zunt::bench::allocation_count();
        state.ResumeTiming();
        for (std::size_t b = 0; b < kSeconds * kRate / kBlock; ++b) {
            if (moving_listener) audio_set_listener_pos(*se, 0.01f * static_cast<float>(b), 0, 0);
            se->with([&](AudioEngine& e) { audio_output_f32(e, block, 2); });
            benchmark::DoNotOptimize(block.data());
        }
        state.PauseTiming();
        allocations += zunt::bench::allocation_count() - before;
        se->with([](const AudioEngine& e) {
            if (e.sfx.empty() || e.voices.empty() || e.morph_notes.empty())
                std::abort();  // the sources must sound for the whole render
        });
        se.reset();
        state.ResumeTiming();
    }
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(kSeconds * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_MixerHalfFull(benchmark::State& state) {
    render(state, 2, false);
}
void BM_MixerFull(benchmark::State& state) {
    render(state, 1, false);
}
void BM_MixerFullListenerMoving(benchmark::State& state) {
    render(state, 1, true);
}
BENCHMARK(BM_MixerHalfFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerFullListenerMoving)->Unit(benchmark::kMillisecond);

// Opening the default output and dropping it again, under an ALSA configuration of our own.
void open_output(benchmark::State& state, const std::string& config) {
    char dir[] = "/tmp/zunt-audio-bench-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    const std::string path = std::string(dir) + "/asound.conf";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(config.c_str(), f);
        std::fclose(f);
    }
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    // The first open also reads the configuration, as a run's start does.
    const auto t0 = std::chrono::steady_clock::now();
    bool opened = open_audio_output(zunt::platform::alsa_audio()).has_value();
    state.counters["first_us"] =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    for (auto _ : state) {
        auto out = open_audio_output(zunt::platform::alsa_audio());
        opened = out.has_value();
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(opened ? "opened" : "no device");
    unlink(path.c_str());
    rmdir(dir);
}

void BM_OpenOutputNoDevice(benchmark::State& state) {
    open_output(state, "");
}
void BM_OpenOutputNullDevice(benchmark::State& state) {
    open_output(state, "pcm.!default { type null }\n");
}
BENCHMARK(BM_OpenOutputNoDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenOutputNullDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
