// The section finder on a large song: `bar_activity` over 64 tracks of 2,048 bars holding 131,072
// notes (one clip per 4 bars, four notes each; every eighth track plays drums), then
// `arrange_sections` on its result. Goal: both together at most 20 ms on one core; only
// `bar_activity` needs the engine lock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "src/arrange.hpp"

namespace {

using namespace zunt::daw;

std::vector<Track> big_song() {
    constexpr std::size_t kTracks = 64, kBars = 2048, kNotes = 100000;
    constexpr std::size_t kClipsPerTrack = kBars / 4;
    constexpr std::size_t kPerClip = kNotes / (kTracks * kClipsPerTrack) + 1;
    std::vector<Track> tracks;
    std::uint32_t seed = 7;
    for (std::size_t t = 0; t < kTracks; ++t) {
        Track track = track_new("t", TrackKind::Instrument, 0, nullptr);
        track.instrument_kind = t % 8 == 0 ? "drums" : "synth";
        for (std::size_t c = 0; c < kClipsPerTrack; ++c) {
            Clip clip = clip_new("c", 16.0 * static_cast<double>(c), 16);
            auto& notes = std::get<NoteContent>(clip.content).notes;
            for (std::size_t n = 0; n < kPerClip; ++n) {
                seed = seed * 1664525u + 1013904223u;
                Note note;
                note.start = static_cast<double>(seed >> 8) / 16777216.0 * 16.0;
                note.length = 0.5;
                note.key = static_cast<std::uint8_t>(35 + (seed >> 28));
                notes.push_back(note);
            }
            track.clips.push_back(std::move(clip));
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

void BM_BarActivity(benchmark::State& state) {
    const std::vector<Track> tracks = big_song();
    for (auto _ : state) benchmark::DoNotOptimize(bar_activity(tracks));
}
BENCHMARK(BM_BarActivity)->Unit(benchmark::kMillisecond);

void BM_ArrangeSections(benchmark::State& state) {
    const std::vector<BarActivity> bars = bar_activity(big_song());
    for (auto _ : state) benchmark::DoNotOptimize(arrange_sections(bars));
}
BENCHMARK(BM_ArrangeSections)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
