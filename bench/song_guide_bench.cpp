// A guide file's analysis when it is not yet cached: the import of a three-minute, eight-track
// Standard MIDI File held in memory and the analysis of its song (no goal; the figure is reported).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cpu_time.hpp"
#include "interchange/music_import.hpp"
#include "songgen/song_guide.hpp"
#include "zunt/music/smf_write.hpp"

namespace {

using namespace zunt;

// 90 bars at 120 bpm: drums in sixteenths on channel 10, a bass in eighths, four-note chords a
// bar, a lead in eighths and four more parts in quarters.
std::vector<std::uint8_t> three_minute_song() {
    constexpr std::uint32_t kTick = 120;  // a sixteenth at 480 ticks a beat
    constexpr int kBars = 90;
    std::vector<music::SmfTrackWriter> tracks(9);
    tracks[0].tempo(0, 500000);
    tracks[0].end_of_track(0);
    const auto line = [&](music::SmfTrackWriter& t, std::uint8_t channel, std::uint8_t program,
                          std::uint32_t step, std::initializer_list<std::uint8_t> keys,
                          std::uint8_t base) {
        t.channel(0, static_cast<std::uint8_t>(0xC0 | channel), program, 0);
        const std::uint32_t per_bar = 16 * kTick / step;
        for (std::uint32_t i = 0; i < kBars * per_bar; ++i) {
            const auto shift = static_cast<std::uint8_t>(base + (i / per_bar) % 4 * 2);
            for (std::uint8_t k : keys) t.channel(0, 0x90 | channel, k + shift, 90);
            bool first = true;
            for (std::uint8_t k : keys) {
                t.channel(first ? step : 0, 0x80 | channel, k + shift, 0);
                first = false;
            }
        }
        t.end_of_track(0);
    };
    line(tracks[1], 9, 0, kTick, {0}, 36);
    line(tracks[2], 0, 38, 2 * kTick, {0}, 33);
    line(tracks[3], 1, 89, 16 * kTick, {0, 3, 7, 10}, 57);
    line(tracks[4], 2, 81, 2 * kTick, {0}, 69);
    for (std::uint8_t p = 0; p < 4; ++p)
        line(tracks[5 + p], static_cast<std::uint8_t>(3 + p), static_cast<std::uint8_t>(p * 8),
             4 * kTick, {0, 4}, static_cast<std::uint8_t>(48 + p * 5));
    return music::smf_file_bytes(1, 480, tracks);
}

void BM_GuideOfThreeMinuteMidi(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = three_minute_song();
    for (auto _ : state) {
        const double cpu_start = bench::thread_cpu_seconds();
        auto song = daw::import_music_file("guide.mid", bytes);
        if (!song) return state.SkipWithError("import failed");
        benchmark::DoNotOptimize(daw::guide_from_song(*song));
        state.counters["cpu_ms"] = (bench::thread_cpu_seconds() - cpu_start) * 1000;
    }
}

}  // namespace

BENCHMARK(BM_GuideOfThreeMinuteMidi)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
