// The section finder on a large song: `bar_activity` over 64 tracks of 2,048 bars holding 131,072
// notes (one clip per 4 bars, four notes each; every eighth track plays drums), then
// `arrange_sections` on its result. Goal: both together at most 20 ms on one core; only
// `bar_activity` needs the engine lock.
// Every builtin of the family on a project of 64 tracks × 500 clips, with the engine lock's
// recorder installed: the longest hold of each builtin over the runs (goal: at most 20 ms each).
// The riff and page analysis on 64 tracks × 512 bars: the longest hold of `daw_arr_struct_scan`
// (goal: at most 50 ms) and of `daw_arr_struct_apply`, with the scan's processor time over all
// threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "structure/arrange.hpp"
#include "api/engine_hold.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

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

// 64 tracks of 500 note clips of 4 beats, four notes each, every fifth clip 0.3 beats off the
// grid; a section map over the song and 16 scenes of session clips.
std::unique_ptr<DawState> clip_grid_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto state = daw_state_new(audio_engine_open({}, std::nullopt, none));
    Project& project = state->output->engine->project;
    for (std::size_t t = 0; t < 64; ++t) {
        Track track =
            track_new("Bass_Track " + std::to_string(t), TrackKind::Instrument, 0, nullptr);
        track.instrument_kind = t % 8 == 0 ? "drums" : "synth";
        for (std::size_t c = 0; c < 500; ++c) {
            Clip clip = clip_new("Pattern " + std::to_string(c % 4),
                                 4.0 * static_cast<double>(c) + (c % 5 == 0 ? 0.3 : 0), 4);
            auto& notes = std::get<NoteContent>(clip.content).notes;
            for (std::size_t n = 0; n < 4; ++n) {
                Note note;
                note.start = static_cast<double>(n);
                note.length = 0.5;
                note.key = static_cast<std::uint8_t>(36 + (t + c + n) % 40);
                notes.push_back(note);
            }
            track.clips.push_back(std::move(clip));
        }
        for (std::size_t c = 0; c < 16; ++c) track.session_clips.push_back(clip_new("s", 0, 16));
        project.tracks.push_back(std::move(track));
    }
    for (std::int32_t scene = 0; scene < 16; ++scene) {
        project.scenes.push_back("s");
        project.slots.emplace_back(64, scene);
    }
    return state;
}

std::string song_map() {
    std::string map;
    for (int s = 0; s < 2000; s += 64)
        map += std::to_string(s) + ":" + std::to_string(s + 64) + ":" +
               (s % 128 == 0 ? "verse" : "chorus") + ";";
    return map;
}

void BM_ArrangeBuiltinsLongestHold(benchmark::State& state) {
    const std::vector<std::pair<std::string, std::vector<DawValue>>> calls = {
        {"daw_arr_sections", {}},
        {"daw_arr_tags_set", {DawValue::str(song_map())}},
        {"daw_arr_tags", {}},
        {"daw_arr_scan", {DawValue::num(15)}},
        {"daw_arr_fix", {DawValue::num(15)}},
        {"daw_arr_name", {DawValue::num(15)}},
    };
    std::vector<LockHoldRecord> records(calls.size());
    for (auto _ : state) {
        state.PauseTiming();
        auto s = clip_grid_state();  // every run fixes and names a project not yet tidied
        state.ResumeTiming();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            record_engine_holds(&records[i]);
            benchmark::DoNotOptimize(daw_call(*s, calls[i].first, calls[i].second).kind);
        }
        record_engine_holds(nullptr);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    for (std::size_t i = 0; i < calls.size(); ++i)
        state.counters[calls[i].first.substr(4) + "_ms"] =
            std::chrono::duration<double, std::milli>(records[i].longest).count();
}
BENCHMARK(BM_ArrangeBuiltinsLongestHold)->Unit(benchmark::kMillisecond)->Iterations(5);

// 64 tracks over 512 bars, eight notes a bar in 8-bar phrases, one bar in eight varied: every
// eighth track drums; of the others, a quarter each hold one 512-bar clip, 16-bar clips, 4-bar
// clips, and a lead line in 8-bar clips with two bars of rest after every fourth.
std::unique_ptr<DawState> riff_song_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto state = daw_state_new(audio_engine_open({}, std::nullopt, none));
    Project& project = state->output->engine->project;
    constexpr std::size_t kBars = 512;
    std::uint32_t seed = 11;
    for (std::size_t t = 0; t < 64; ++t) {
        Track track = track_new("Part " + std::to_string(t), TrackKind::Instrument, 0, nullptr);
        track.instrument_kind = t % 8 == 0 ? "drums" : "synth";
        const std::size_t shape = t % 4;
        const bool lead = shape == 3;
        const std::size_t clip_bars = shape == 0 ? kBars : shape == 1 ? 16 : shape == 2 ? 4 : 8;
        for (std::size_t i = 0;; ++i) {
            const std::size_t b0 = lead ? i * 8 + 2 * (i / 4) : i * clip_bars;
            if (b0 + clip_bars > kBars) break;
            Clip clip =
                clip_new("c", 4.0 * static_cast<double>(b0), 4.0 * static_cast<double>(clip_bars));
            auto& notes = std::get<NoteContent>(clip.content).notes;
            for (std::size_t b = 0; b < clip_bars; ++b) {
                seed = seed * 1664525u + 1013904223u;
                const bool varied = seed >> 29 == 0;
                for (std::size_t n = 0; n < 8; ++n) {
                    Note note;
                    // The lead plays eighths; the others two notes on every beat.
                    note.start = 4.0 * static_cast<double>(b) +
                                 (lead ? 0.5 * static_cast<double>(n) : static_cast<double>(n / 2));
                    note.length = lead ? 0.5 : 1;
                    note.key = static_cast<std::uint8_t>(
                        lead ? 60 + (n * 5 + b % 2) % 12
                             : 40 + (n * 7 + t + b % 8 * 3 + (varied ? n : 0)) % 36);
                    notes.push_back(note);
                }
            }
            track.clips.push_back(std::move(clip));
        }
        project.tracks.push_back(std::move(track));
    }
    return state;
}

void BM_StructLongestHold(benchmark::State& state) {
    const std::vector<DawValue> both = {DawValue::num(3)};  // pages and statements
    LockHoldRecord scan, apply;
    double scan_cpu = 0;
    {
        auto warm = riff_song_state();  // the worker threads started, as a running program has them
        benchmark::DoNotOptimize(daw_call(*warm, "daw_arr_struct_scan", both).kind);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto s = riff_song_state();
        state.ResumeTiming();
        record_engine_holds(&scan);
        const std::clock_t cpu0 =
            std::clock();  // of every thread: the tracks are read side by side
        benchmark::DoNotOptimize(daw_call(*s, "daw_arr_struct_scan", both).kind);
        scan_cpu = std::max(scan_cpu, static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC);
        record_engine_holds(&apply);
        benchmark::DoNotOptimize(daw_call(*s, "daw_arr_struct_apply", both).kind);
        record_engine_holds(nullptr);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["scan_hold_ms"] =
        std::chrono::duration<double, std::milli>(scan.longest).count();
    state.counters["scan_cpu_ms"] = scan_cpu * 1000;
    state.counters["apply_hold_ms"] =
        std::chrono::duration<double, std::milli>(apply.longest).count();
}
BENCHMARK(BM_StructLongestHold)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
