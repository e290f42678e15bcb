// The style description of a 1,000-bar song of 35,000 notes (goal: at most 50 ms on one core),
// and the motif search over a top line of 16,000 notes (goal: at most 30 ms) beside the direct
// scan it must equal; the style refresh's work under the engine lock beside its description.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "api/style_tracks.hpp"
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

// The style refresh of 64 tracks of 50,000 notes in all: what it does under the engine lock
// (the tracks' note events copied out, the two meta entries stored; goal: under 5 ms in all),
// and beside it the description made after the lock is released.
const Project& big_project() {
    static const Project project = [] {
        Project p;
        SeededRng rng = seeded_rng_new(64);
        for (int t = 0; t < 64; ++t) {
            Track track = track_new(fmt::format("T{}", t), TrackKind::Instrument, 0, nullptr);
            track.instrument_kind = t % 16 == 0 ? "drums" : "synth";
            for (int c = 0; c < 8; ++c) {
                Clip clip = clip_new("c", 64.0 * c, 64);
                NoteContent content;
                const int count = t < 16 ? 98 : 97;  // 50,000 notes in all
                for (int n = 0; n < count; ++n) {
                    Note note;
                    note.start = 64.0 * n / count;
                    note.length = 0.5;
                    note.key = static_cast<std::uint8_t>(36 + rng_pick(rng, 60));
                    content.notes.push_back(note);
                }
                clip.content = std::move(content);
                track.clips.push_back(std::move(clip));
            }
            p.tracks.push_back(std::move(track));
        }
        return p;
    }();
    return project;
}

void BM_StyleRefreshUnderLock(benchmark::State& state) {
    Project project;
    project.meta = {{"style_story", ""}};
    std::size_t notes = 0;
    for (auto _ : state) {
        std::vector<StyleTrack> tracks = style_tracks_of(big_project());
        notes = 0;
        for (const StyleTrack& t : tracks) notes += t.notes.size();
        style_meta_store(project, {"story", "fields"});
        benchmark::DoNotOptimize(tracks.data());
    }
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_StyleRefreshUnderLock)->Unit(benchmark::kMillisecond);

void BM_StyleRefreshDescription(benchmark::State& state) {
    const std::vector<StyleTrack> tracks = style_tracks_of(big_project());
    for (auto _ : state) benchmark::DoNotOptimize(describe_style(tracks, 128).story.size());
}
BENCHMARK(BM_StyleRefreshDescription)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
