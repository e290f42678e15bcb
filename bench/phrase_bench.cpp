// The style description of a 1,000-bar song of 35,000 notes (goal: at most 50 ms on one core),
// and the motif search over a top line of 16,000 notes (goal: at most 30 ms) beside the direct
// scan it must equal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "theory/phrase_reading.hpp"
#include "theory/seeded_rng.hpp"
#include "theory/style_description.hpp"

namespace {

using namespace zunt::daw;

NoteEvent bench_note(double start, double length, int key) {
    return {start, length, 0.8f, static_cast<std::uint8_t>(key)};
}

// Drums (kicks on the beats, hats on the eighths), a bass in eighths, a pad of triads, a lead of
// eighths with a recurring two-bar figure and an arpeggio in quarters: 35,000 notes in all.
const std::vector<StyleTrack>& song() {
    static const std::vector<StyleTrack> tracks = [] {
        SeededRng rng = seeded_rng_new(92);
        std::vector<StyleTrack> out(5);
        out[0].drums = true;
        const int roots[4] = {9, 5, 0, 7};
        std::vector<int> figure;
        for (int i = 0; i < 16; ++i) figure.push_back(static_cast<int>(rng_pick(rng, 5)) - 2);
        for (int bar = 0; bar < 1000; ++bar) {
            const int root = roots[bar % 4];
            for (int beat = 0; beat < 4; ++beat)
                out[0].notes.push_back(bench_note(4 * bar + beat, 0.25, 36));
            for (int e = 0; e < 8; ++e) {
                const double at = 4 * bar + 0.5 * e;
                out[0].notes.push_back(bench_note(at, 0.25, 42));
                out[1].notes.push_back(bench_note(at, 0.5, 36 + root));
                const int step = bar % 8 < 6 ? figure[(bar % 2) * 8 + e]
                                             : static_cast<int>(rng_pick(rng, 7)) - 3;
                out[3].notes.push_back(bench_note(at, 0.5, 72 + root % 5 + step));
            }
            for (int t : {0, 3, 7}) out[2].notes.push_back(bench_note(4 * bar, 4, 57 + root + t));
            for (int q = 0; q < 4; ++q)
                out[4].notes.push_back(bench_note(4 * bar + q, 0.25, 64 + root + (q % 3) * 4));
        }
        return out;
    }();
    return tracks;
}

void BM_DescribeStyleThousandBars(benchmark::State& state) {
    std::size_t notes = 0;
    for (const StyleTrack& t : song()) notes += t.notes.size();
    for (auto _ : state) benchmark::DoNotOptimize(describe_style(song(), 138).fields.size());
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_DescribeStyleThousandBars)->Unit(benchmark::kMillisecond);

// A wandering line of 16,000 eighths and quarters, steps of up to two semitones.
const std::vector<NoteEvent>& long_line() {
    static const std::vector<NoteEvent> line = [] {
        SeededRng rng = seeded_rng_new(16);
        std::vector<NoteEvent> out;
        int key = 66;
        double start = 0;
        for (int i = 0; i < 16000; ++i) {
            key = std::clamp(key + static_cast<int>(rng_pick(rng, 5)) - 2, 48, 84);
            const double length = rng_pick(rng, 4) == 0 ? 1 : 0.5;
            out.push_back(bench_note(start, length, key));
            start += length;
        }
        return out;
    }();
    return line;
}

void BM_MotifSearch16000(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(motif_marks(long_line()).size());
}
BENCHMARK(BM_MotifSearch16000)->Unit(benchmark::kMillisecond);

void BM_MotifSearchDirectScan16000(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(motif_marks_plain(long_line()).size());
}
BENCHMARK(BM_MotifSearchDirectScan16000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
