#pragma once
// What the effect benchmarks share: a recording written once as raw 32-bit float stereo for sox,
// an effect run over it in fixed blocks, and sox run over the same file. Each run reports its
// rate twice, by the wall clock (`times_real_time`) and by the processor time it used
// (`cpu_times_real_time`: this thread's for our effect, the child's for sox), since the machine
// may be shared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/effect.hpp"

namespace zunt::bench {

// One timed pass over the whole recording, in milliseconds of wall time: registered as
// `BENCHMARK_CAPTURE(...)->Apply(one_pass)`.
inline void one_pass(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

inline void report_rates(benchmark::State& state, double seconds, double wall, double cpu) {
    state.counters["times_real_time"] = seconds / wall;
    state.counters["cpu_times_real_time"] = seconds / cpu;
}

// The samples as a headerless f32 file in this process's temporary folder.
inline std::string write_f32_file(const char* prefix, const std::vector<float>& samples) {
    const std::string path = (temp_folder(prefix) / "recording.f32").string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return path;
}

// One pass of the effect over `work` (interleaved stereo) in blocks of `block_frames`. With
// `allocations` (a count of every allocation so far), the pass's own allocations are reported
// too, counted around the blocks alone.
inline void time_effect(benchmark::State& state, daw::Effect& effect, std::vector<float>& work,
                        std::size_t block_frames, double seconds,
                        std::size_t (*allocations)() = nullptr) {
    const std::size_t allocated = allocations ? allocations() : 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    for (std::size_t at = 0; at < work.size(); at += 2 * block_frames) {
        const std::size_t n = std::min(2 * block_frames, work.size() - at);
        effect.process(std::span<float>(work.data() + at, n));
    }
    benchmark::DoNotOptimize(work.data());
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double cpu = thread_cpu_seconds() - cpu_start;
    if (allocations) state.counters["allocations"] = static_cast<double>(allocations() - allocated);
    report_rates(state, seconds, spent.count(), cpu);
}

// sox reading the stereo f32 file at `rate` through `effect`, output discarded.
inline void time_sox(benchmark::State& state, const std::string& file, int rate,
                     const std::vector<std::string>& effect, double seconds) {
    std::vector<std::string> argv = {"sox", "-q", "-t", "f32", "-r", std::to_string(rate),
                                     "-c",  "2",  file, "-n"};
    argv.insert(argv.end(), effect.begin(), effect.end());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = children_cpu_seconds();
        if (!run_quietly(argv)) return state.SkipWithError("sox failed");
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        report_rates(state, seconds, spent.count(), children_cpu_seconds() - cpu_start);
    }
}

}  // namespace zunt::bench
