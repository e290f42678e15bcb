// The repeating period of 2,048 bars holding 100,000 note starts (goal: at most 20 ms on one
// core): a song of twelve 8-bar phrases in turn with one bar in 32 varied, and the same length
// where every bar differs, which makes every bar compare with every other.
#include <benchmark/benchmark.h>

#include <vector>

#include "program_heap_main.hpp"
#include "structure/bar_fingerprint.hpp"
#include "theory/seeded_rng.hpp"

namespace {

using namespace zunt::daw;

constexpr std::size_t kBars = 2048;
constexpr std::size_t kEvents = 100'000;

std::vector<NoteEvent> song(bool every_bar_differs) {
    SeededRng rng = seeded_rng_new(13);
    std::vector<NoteEvent> events;
    const std::size_t per_bar = kEvents / kBars + 1;
    for (std::size_t bar = 0; bar < kBars && events.size() < kEvents; ++bar) {
        const std::size_t phrase_bar = every_bar_differs ? bar : (bar / 8) % 12 * 8 + bar % 8;
        SeededRng bar_rng = seeded_rng_new(phrase_bar + 1);
        const bool varied = !every_bar_differs && rng_pick(rng, 32) == 0;
        for (std::size_t n = 0; n < per_bar && events.size() < kEvents; ++n) {
            const auto step = static_cast<double>(rng_pick(bar_rng, 16));
            auto key = static_cast<int>(36 + rng_pick(bar_rng, 48));
            if (varied && n == 0) key = static_cast<int>(36 + rng_pick(rng, 48));
            events.push_back({static_cast<double>(bar) * 4 + step * 0.25, 0.25, 0.8f,
                              static_cast<std::uint8_t>(key)});
        }
    }
    return events;
}

void BM_BestSectionPeriodSong(benchmark::State& state) {
    const std::vector<NoteEvent> events = song(false);
    for (auto _ : state) benchmark::DoNotOptimize(best_section_period(events, kBars));
    state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_BestSectionPeriodSong)->Unit(benchmark::kMillisecond);

void BM_BestSectionPeriodEveryBarDiffers(benchmark::State& state) {
    const std::vector<NoteEvent> events = song(true);
    for (auto _ : state) benchmark::DoNotOptimize(best_section_period(events, kBars));
}
BENCHMARK(BM_BestSectionPeriodEveryBarDiffers)->Unit(benchmark::kMillisecond);

}  // namespace

ZUNT_BENCHMARK_MAIN_WITH_PROGRAM_HEAP()
