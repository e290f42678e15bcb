// The sampler's zone tools on one core:
// - the pitch estimate of a zone at 48 kHz (goal: at most 3 ms a zone);
// - the outline of a 10-minute stereo sample in 2048 slices (goal: at most 30 ms);
// - listing a sample library of 200,000 files, beside `find DIR -type f` on the same tree in the
//   same run (goal: at most 2 s; counter `list_over_find` for the ratio);
// - what `daw_smp_add` of a one-minute WAV does under the engine lock: the "add" verb with the file
//   decoded and its pitch measured before (goal: at most 1 ms).
// Speeds are CPU times (this thread, the waited-for child), as the machine may be shared.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "dsp/sampler_tools.hpp"
#include "interchange/sample_library.hpp"
#include "temp_folder.hpp"

namespace {

using namespace zunt::daw;
using zunt::bench::children_cpu_seconds;
using zunt::bench::thread_cpu_seconds;

std::shared_ptr<const dsp::SampleData> sine(double hz, std::size_t frames, std::uint32_t rate) {
    auto data = std::make_shared<dsp::SampleData>();
    data->rate = rate;
    data->samples.resize(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto x = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        data->samples[2 * i] = data->samples[2 * i + 1] = x;
    }
    return data;
}

void BM_DetectPitch(benchmark::State& state) {
    dsp::Sampler sampler(48000.0f);
    sampler.add_zone(dsp::sampler_zone_new("tone", "tone.wav"), sine(110, 48000, 48000));
    sampler.zones_changed();
    float hz = 0;
    for (auto _ : state) {
        hz = dsp::sampler_detect_pitch(sampler, 0);
        benchmark::DoNotOptimize(hz);
    }
    state.counters["hz"] = hz;
}

void BM_PeaksOfTenMinutes(benchmark::State& state) {
    const std::vector<std::shared_ptr<const dsp::SampleData>> slots = {
        sine(440, 10 * 60 * 48000, 48000)};
    for (auto _ : state) {
        auto peaks = dsp::sampler_zone_peaks(slots, 0, 2048);
        benchmark::DoNotOptimize(peaks.data());
    }
}

// 200,000 small files in 400 folders of 500.
const std::string& library_tree() {
    static const std::string root = [] {
        const auto dir = zunt::bench::temp_folder("zunt-sampler-tools-bench") / "lib";
        for (int f = 0; f < 400; ++f) {
            const auto sub = dir / fmt::format("pack_{:03}", f);
            std::filesystem::create_directories(sub);
            for (int i = 0; i < 500; ++i)
                std::ofstream(sub / fmt::format("{}_{:03}.wav", i % 2 ? "kick" : "snare", i));
        }
        return dir.string();
    }();
    return root;
}

void BM_ListLibraryBesideFind(benchmark::State& state) {
    const std::string& root = library_tree();
    for (auto _ : state) {
        SampleLibrary library;
        const double start = thread_cpu_seconds();
        const auto& files = library_files(library, root);
        const double ours = thread_cpu_seconds() - start;
        const double before = children_cpu_seconds();
        const int status = std::system(fmt::format("find '{}' -type f >/dev/null", root).c_str());
        const double peer = children_cpu_seconds() - before;
        state.counters["files"] = static_cast<double>(files.size());
        state.counters["list_cpu_s"] = ours;
        if (status != 0) {
            state.SkipWithError("find did not run");
            continue;
        }
        state.counters["find_cpu_s"] = peer;
        state.counters["list_over_find"] = ours / peer;
    }
}

void BM_AddUnderTheLock(benchmark::State& state) {
    const auto minute = sine(445, 60 * 44100, 44100);
    const float pitch = dsp::sample_pitch(*minute, 0, 0);
    const dsp::SamplerFiles ahead{
        .loader = [&](const std::string&) -> zunt::Result<std::shared_ptr<const dsp::SampleData>> {
            return minute;
        },
        .pitch = [&](const dsp::SampleData&, std::uint32_t, std::uint32_t) { return pitch; }};
    double most = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dsp::Sampler sampler(48000.0f);
        for (int i = 0; i < 16; ++i)
            dsp::sampler_command(sampler, "add", {}, "/lib/tone445.wav", ahead);
        state.ResumeTiming();
        const double start = thread_cpu_seconds();
        const auto answer = dsp::sampler_command(sampler, "add", {}, "/lib/tone445.wav", ahead);
        most = std::max(most, thread_cpu_seconds() - start);
        benchmark::DoNotOptimize(answer.data());
    }
    state.counters["most_ms"] = most * 1000;
}

}  // namespace

BENCHMARK(BM_DetectPitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeaksOfTenMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLibraryBesideFind)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AddUnderTheLock)->Unit(benchmark::kMicrosecond)->Iterations(50);

BENCHMARK_MAIN();
