// Chords (2-beat steps) and key regions of a 1,000-bar song of 35,000 notes, by the sweep over
// the notes sorted once (goal: at most 20 ms on one core) beside the plain windows × notes loops
// it must equal.
#include <benchmark/benchmark.h>

#include <vector>

#include "theory/note_analysis.hpp"
#include "theory/seeded_rng.hpp"

namespace {

using namespace zunt::daw;

const std::vector<NoteEvent>& song() {
    static const std::vector<NoteEvent> notes = [] {
        std::vector<NoteEvent> out;
        SeededRng rng = seeded_rng_new(35);
        for (int i = 0; i < 35000; ++i) {
            const double start = rng_next_unit(rng) * 4000;
            const double length = rng_pick(rng, 10) == 0 ? 4 + rng_next_unit(rng) * 12
                                                          : 0.25 + rng_next_unit(rng) * 1.5;
            out.push_back({start, length, static_cast<float>(0.5 + 0.5 * rng_next_unit(rng)),
                           static_cast<std::uint8_t>(36 + rng_pick(rng, 48))});
        }
        return out;
    }();
    return notes;
}

void BM_SongSweep(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(chords_of_notes(song(), 4000, 2, 0).size());
        benchmark::DoNotOptimize(regions_from_notes(song(), 4000).size());
    }
}
BENCHMARK(BM_SongSweep)->Unit(benchmark::kMillisecond);

void BM_SongPlainLoops(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(chords_of_notes_plain(song(), 4000, 2, 0).size());
        benchmark::DoNotOptimize(regions_from_notes_plain(song(), 4000).size());
    }
}
BENCHMARK(BM_SongPlainLoops)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
