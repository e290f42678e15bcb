// The tracker view and sheets. A project of 16 tracks holding 100,000 notes in chords and runs
// (several lanes a track): the whole view rebuild (goal: at most 15 ms) and the copy taken under
// the engine lock (at most 1 ms); a page of 256 rows x 64 channels through `daw_trk_page` with the
// view kept (at most 1 ms). 16 one-lane tracks over 1,600 beats drawn as 100 landscape sheet
// pages of 16 channels and wrapped as the printable document (at most 200 ms; the first run also
// pays the page faults of its 55 MB of markup, so read the median). All on one core; the figures
// are this thread's processor time.
#include <benchmark/benchmark.h>

#include <mutex>

#include "interchange/page_markup.hpp"
#include "notation/tracker_sheet.hpp"
#include "interchange/tracker_view.hpp"
#include "platform/audio/fake_audio.hpp"
#include "program_heap_main.hpp"
#include "api/api_trk.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace {

using namespace zunt::daw;
using zunt::daw::testing::note;

constexpr int kTracks = 16;
constexpr int kNotesPerTrack = 6250;

// Chords of one to four notes every half beat, lengths a quarter to two beats.
Project busy_project() {
    Project p;
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int t = 0; t < kTracks; ++t) {
        std::vector<Note> notes;
        double beat = 0;
        while (notes.size() < kNotesPerTrack) {
            const std::uint32_t chord = 1 + next() % 4;
            for (std::uint32_t k = 0; k < chord && notes.size() < kNotesPerTrack; ++k)
                notes.push_back(note(static_cast<std::uint8_t>(36 + t * 2 + next() % 24), beat,
                                     0.25 * (1 + next() % 8), 0.3f + 0.1f * (next() % 7)));
            beat += 0.5;
        }
        Track track =
            track_new("Track " + std::to_string(t), TrackKind::Instrument, 0x4A64D8, nullptr);
        track.clips.push_back(zunt::daw::testing::note_clip(0, beat + 4, std::move(notes)));
        p.tracks.push_back(std::move(track));
    }
    return p;
}

const Project& busy() {
    static const Project p = busy_project();
    return p;
}

void BM_TrackerViewRebuild(benchmark::State& state) {
    std::mutex lock;
    std::size_t channels = 0;
    for (auto _ : state) {
        TrackerViewSource source;
        {
            std::lock_guard hold(lock);
            source = tracker_view_source(busy());
        }
        channels = tracker_view_build(source).channels.size();
        benchmark::DoNotOptimize(channels);
    }
    state.counters["channels"] = static_cast<double>(channels);
    state.SetItemsProcessed(state.iterations() * kTracks * kNotesPerTrack);
}
BENCHMARK(BM_TrackerViewRebuild)->Unit(benchmark::kMillisecond);

void BM_TrackerViewCopyUnderLock(benchmark::State& state) {
    std::mutex lock;
    for (auto _ : state) {
        std::lock_guard hold(lock);
        benchmark::DoNotOptimize(tracker_view_source(busy()).notes.data());
    }
}
BENCHMARK(BM_TrackerViewCopyUnderLock)->Unit(benchmark::kMicrosecond);

void BM_TrackerPage256x64(benchmark::State& state) {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto daw = daw_state_new(audio_engine_open({}, std::nullopt, none));
    {
        DawEngine& engine = *daw->output->engine;
        std::lock_guard hold(engine.lock);
        engine.project = busy_project();
    }
    ++daw->revision;
    const std::vector<DawValue> args{DawValue::num(400), DawValue::num(256), DawValue::num(4),
                                     DawValue::num(0), DawValue::num(64)};
    if (tracker_view_current(*daw)->channels.size() < 64)
        state.SkipWithError("fewer than 64 channels");
    std::size_t values = 0;
    for (auto _ : state) {
        const DawResult r = daw_call(*daw, "daw_trk_page", args);
        values = r.value.as_list() ? r.value.as_list()->size() : 0;
        benchmark::DoNotOptimize(values);
    }
    if (values != 256 * 64 * 3) state.SkipWithError("not a full page");
}
BENCHMARK(BM_TrackerPage256x64)->Unit(benchmark::kMicrosecond);

// 16 one-lane tracks of eighth notes over 1,600 beats: 100 pattern pages of 64 rows.
Project sheet_project() {
    Project p;
    p.name = "Bench";
    for (int t = 0; t < 16; ++t) {
        std::vector<Note> notes;
        for (int i = 0; i < 3200; ++i)
            if ((i + t) % 5 != 0)
                notes.push_back(note(static_cast<std::uint8_t>(40 + (i * 7 + t) % 40), i * 0.5, 0.5,
                                     0.5f + 0.05f * static_cast<float>(i % 10)));
        Track track =
            track_new("Part " + std::to_string(t), TrackKind::Instrument, 0x3366CC, nullptr);
        track.clips.push_back(zunt::daw::testing::note_clip(0, 1600, std::move(notes)));
        p.tracks.push_back(std::move(track));
    }
    return p;
}

void BM_TrackerSheet100Pages(benchmark::State& state) {
    const Project p = sheet_project();
    const TrackerView view = tracker_view_of(p);
    const TrackerSheetSong song = tracker_sheet_song(p);
    const TrackerSheetOptions options = parse_tracker_sheet_options("");
    std::size_t pages = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const TrackerSheet sheet = draw_tracker_sheet(song, view, options);
        const std::string html = print_pages_html("Bench", sheet.pages, true, "");
        pages = sheet.pages.size();
        bytes = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["html_bytes"] = static_cast<double>(bytes);
    if (pages != 100) state.SkipWithError("not 100 pages");
}
BENCHMARK(BM_TrackerSheet100Pages)->Unit(benchmark::kMillisecond);

}  // namespace

ZUNT_BENCHMARK_MAIN_WITH_PROGRAM_HEAP()
