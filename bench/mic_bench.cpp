// The microphone's work on the capture thread and on the script's: the data callback on a block
// of 512 stereo frames of 16-bit samples (conversion, the capture's block update and a
// workstation recording), over takes of 5,000 blocks (58 s at 44,100 Hz, inside the reserved
// minute), with allocations counted; and the script's copy of a full window. Goals: under 20 us
// a block with no allocation, under 10 us a copy. No Debian program does this work to compare
// with; the bound is a block's own duration, 11.6 ms at 44,100 Hz.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "count_allocations.hpp"
#include "platform/audio/fake_capture.hpp"
#include "zunt/mic/open.hpp"
#include "zunt/mic/recorder.hpp"

namespace {

using namespace zunt;

constexpr std::size_t kFrames = 512;
constexpr std::size_t kBlocksPerTake = 5000;

void BM_DataCallbackRecording(benchmark::State& state) {
    std::vector<std::int16_t> block(2 * kFrames);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919u) % 65536u) - 32768);
    double seconds = 0;
    std::size_t blocks = 0, allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::FakeCapture fake;
        fake.default_device->ranges = {{2, platform::SampleFormat::I16, 8000, 48000}};
        auto capture = mic::mic_capture_new();
        if (!mic::mic_start_capture(*capture, mic::mic_recorder_new(1), fake)) std::abort();
        fake.feed(block);  // the callback's scratch list takes its size
        const std::size_t before = bench::allocation_count();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < kBlocksPerTake; ++b) fake.feed(block);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        allocations += bench::allocation_count() - before;
        blocks += kBlocksPerTake;
        capture.reset();
        state.ResumeTiming();
    }
    state.counters["us_per_block"] = 1e6 * seconds / static_cast<double>(blocks);
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_DataCallbackRecording)->Unit(benchmark::kMillisecond);

void BM_WindowCopy(benchmark::State& state) {
    auto capture = mic::mic_capture_new();
    const std::vector<float> full(mic::kMicWindow, 0.25f);
    mic::mic_feed_block(*capture->peak, *capture->rms, *capture->samples, full, 1);
    for (auto _ : state) {
        std::vector<float> window = mic::mic_samples_copy(*capture);
        benchmark::DoNotOptimize(window.data());
        benchmark::DoNotOptimize(mic::mic_sample_rate(*capture));
    }
}
BENCHMARK(BM_WindowCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
