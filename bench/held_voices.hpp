#pragma once
// Benchmark helper: an instrument's held notes (sixteen voices, or the caller's own) rendered as
// the engine does it, in sub-blocks of 64 frames at 48 kHz, one second of sound per iteration.
// Counters: the real-time factor (seconds of sound per second of work; also per second of this
// thread's processor time, which a machine shared with other work leaves closer to the truth) and
// allocations per sub-block (the program links count_allocations.cpp).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "count_allocations.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::bench {

// This thread's processor time in seconds.
inline double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The notes the instrument holds already, one second of sound per iteration.
inline void render_real_time(benchmark::State& state, zunt::daw::Instrument& inst) {
    std::vector<float> sub_block(128);
    constexpr std::size_t kSubBlocksPerSecond = 750;  // 48,000 / 64
    std::size_t allocations = 0;
    std::size_t seconds = 0;
    const double cpu_start = thread_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSubBlocksPerSecond; ++i) {
            std::fill(sub_block.begin(), sub_block.end(), 0.0f);
            const std::size_t before = allocation_count();
            inst.render(sub_block);
            allocations += allocation_count() - before;
            benchmark::DoNotOptimize(sub_block.data());
        }
        ++seconds;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["realtime_factor"] = static_cast<double>(seconds) / spent.count();
    state.counters["cpu_realtime_factor"] =
        static_cast<double>(seconds) / (thread_seconds() - cpu_start);
    state.counters["allocs_per_sub_block"] =
        static_cast<double>(allocations) / static_cast<double>(seconds * kSubBlocksPerSecond);
}

inline void render_sixteen_held_voices(benchmark::State& state, zunt::daw::Instrument& inst) {
    for (std::uint8_t k = 0; k < 16; ++k) inst.note_on(static_cast<std::uint8_t>(36 + 3 * k), 0.8f);
    render_real_time(state, inst);
}

// One `load_preset` per iteration, going round the instrument's bank; the goal is the time per
// iteration.
inline void load_every_preset(benchmark::State& state, zunt::daw::Instrument& inst) {
    const auto names = inst.preset_names();
    std::size_t i = 0;
    for (auto _ : state) {
        inst.load_preset(names[i]);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    benchmark::ClobberMemory();
}

}  // namespace zunt::bench
