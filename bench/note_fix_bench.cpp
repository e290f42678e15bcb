// `daw_fix_run` over 64 tracks × 50 note clips of 100 notes (every clip 16 beats, the clips of all
// tracks side by side, some notes outside the key), with the engine lock's recorder installed:
// the run's time and its longest hold of the lock (goal: no hold above 5 ms, since the render
// thread waits on the same lock for every block). `daw_fix_scan` beside it plans the same clips
// without writing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "api/engine_hold.hpp"
#include "theory/clip_analysis.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

std::unique_ptr<DawState> fix_project() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto state = daw_state_new(audio_engine_open({}, std::nullopt, none));
    Project& project = state->output->engine->project;
    constexpr int kScale[] = {0, 2, 4, 5, 7, 9, 11};
    std::uint32_t seed = 11;
    for (std::size_t t = 0; t < 64; ++t) {
        Track track = track_new("t" + std::to_string(t), TrackKind::Instrument, 0, nullptr);
        track.instrument_kind = "synth";
        for (std::size_t c = 0; c < 50; ++c) {
            Clip clip = clip_new("c", 16.0 * static_cast<double>(c), 16);
            auto& notes = std::get<NoteContent>(clip.content).notes.edit();
            for (std::size_t n = 0; n < 100; ++n) {
                seed = seed * 1664525u + 1013904223u;
                Note note;
                note.start = 0.16 * static_cast<double>(n) + (seed >> 30) * 0.01;
                note.length = 0.3;
                const int octave = 36 + 12 * static_cast<int>(t % 4);
                note.key = static_cast<std::uint8_t>(
                    octave + (seed % 23 == 0 ? 6 : kScale[(seed >> 8) % 7]));
                notes.push_back(note);
            }
            track.clips.push_back(std::move(clip));
        }
        project.tracks.push_back(std::move(track));
    }
    return state;
}

void fix_bench(benchmark::State& state, const char* name, std::vector<DawValue> args) {
    LockHoldRecord record;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = fix_project();
        state.ResumeTiming();
        record_engine_holds(&record);
        benchmark::DoNotOptimize(daw_call(*s, name, args).kind);
        record_engine_holds(nullptr);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["longest_hold_ms"] =
        std::chrono::duration<double, std::milli>(record.longest).count();
    state.counters["holds"] = static_cast<double>(record.holds);
}

void BM_FixRunLongestHold(benchmark::State& state) {
    fix_bench(state, "daw_fix_run", {DawValue::num(17), DawValue::num(1)});
}
BENCHMARK(BM_FixRunLongestHold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FixScanLongestHold(benchmark::State& state) {
    fix_bench(state, "daw_fix_scan", {DawValue::num(17)});
}
BENCHMARK(BM_FixScanLongestHold)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the first hold of each clip does (copying the clip and what overlaps it), timed clip by
// clip: on a loaded machine the longest hold above also catches the thread being put aside while
// it holds the lock, which the median and the 99th percentile here do not.
void BM_FixCopyPerClip(benchmark::State& state) {
    auto s = fix_project();
    DawEngine& engine = *s->output->engine;
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (std::size_t t = 0; t < 64; ++t)
            for (std::size_t c = 0; c < 50; ++c) {
                std::lock_guard<std::mutex> hold(engine.lock);
                const auto from = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(clip_analysis_input(engine.project.tracks, t, c));
                ms.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - from)
                                 .count());
            }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_FixCopyPerClip)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
