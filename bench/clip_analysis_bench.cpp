// One clip of 2,000 notes read against 20 other tracks of 2,000 notes each (500 beats): the whole
// analysis (goal: at most 10 ms; it shares its readings out to the pool, and the one-thread
// figure is given beside it), the copy taken under the engine lock (at most 1 ms), a cached
// answer (under 1 µs); then the correction plan and a four-voice harmony of the clip's 2,000
// notes (at most 2 ms each).
#include <benchmark/benchmark.h>

#include <mutex>

#include <tbb/global_control.h>

#include "api/api_theory_arms.hpp"
#include "platform/audio/fake_audio.hpp"
#include "program_heap_main.hpp"
#include "theory/analysis_cache.hpp"
#include "theory/clip_analysis.hpp"
#include "theory/correction_plan.hpp"
#include "theory/harmoniser.hpp"
#include "theory/note_analysis.hpp"
#include "theory/seeded_rng.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace {

using namespace zunt::daw;

constexpr double kBeats = 500;

Track busy_track(std::uint64_t seed, int low) {
    SeededRng rng = seeded_rng_new(seed);
    std::vector<Note> notes;
    constexpr std::uint8_t kScale[] = {0, 2, 4, 5, 7, 9, 11};
    for (int i = 0; i < 2000; ++i) {
        const double start = std::floor(rng_next_unit(rng) * kBeats * 4) / 4;
        const int key = low + 12 * static_cast<int>(rng_pick(rng, 2)) + kScale[rng_pick(rng, 7)] +
                        (rng_pick(rng, 12) == 0 ? 1 : 0);
        notes.push_back(zunt::daw::testing::note(
            static_cast<std::uint8_t>(key), start, 0.25 + rng_next_unit(rng) * 1.5,
            static_cast<float>(0.4 + 0.6 * rng_next_unit(rng))));
    }
    Track t = track_new("t", TrackKind::Instrument, 0, nullptr);
    t.instrument_kind = "synth";
    t.clips.push_back(zunt::daw::testing::note_clip(0, kBeats, std::move(notes)));
    return t;
}

std::vector<Track>& tracks() {
    static std::vector<Track> all = [] {
        std::vector<Track> out;
        for (std::uint64_t i = 0; i < 21; ++i)
            out.push_back(busy_track(i + 1, 36 + 2 * static_cast<int>(i)));
        return out;
    }();
    return all;
}

const ClipAnalysis& analysis() {
    static const ClipAnalysis a = *analyse_clip(tracks(), 0, 0);
    return a;
}

void BM_AnalyseClip(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(analyse_clip(tracks(), 0, 0)->chords.size());
}
BENCHMARK(BM_AnalyseClip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyseClipOneThread(benchmark::State& state) {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state) benchmark::DoNotOptimize(analyse_clip(tracks(), 0, 0)->chords.size());
}
BENCHMARK(BM_AnalyseClipOneThread)->Unit(benchmark::kMillisecond);

// The part of the analysis that is the key finding's own: the chords and key of all 42,000 notes
// and the order of the other tracks' notes.
void BM_AnalysisKeyFindingShare(benchmark::State& state) {
    const ClipAnalysis& a = analysis();
    std::vector<NoteEvent> all = a.notes;
    all.insert(all.end(), a.context.begin(), a.context.end());
    for (auto _ : state) {
        benchmark::DoNotOptimize(chords_of_notes(all, kBeats, 2, 0).size());
        benchmark::DoNotOptimize(key_from_notes(all, kBeats).score);
        std::vector<NoteEvent> context = a.context;
        sort_note_events(context);
        benchmark::DoNotOptimize(context.data());
    }
}
BENCHMARK(BM_AnalysisKeyFindingShare)->Unit(benchmark::kMillisecond);

void BM_AnalysisCopyUnderLock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(clip_analysis_input(tracks(), 0, 0)->others.size());
}
BENCHMARK(BM_AnalysisCopyUnderLock)->Unit(benchmark::kMicrosecond);

void BM_CachedAnalysis(benchmark::State& state) {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto daw = daw_state_new(audio_engine_open({}, std::nullopt, none));
    {
        DawEngine& engine = *daw->output->engine;
        std::lock_guard<std::mutex> hold(engine.lock);
        for (int i = 0; i < 3; ++i) engine.project.tracks.push_back(busy_track(40 + i, 48));
    }
    cached_clip_analysis(*daw, 0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(cached_clip_analysis(*daw, 0, 0).get());
    if (daw->clip_analysis->analyses != 1) state.SkipWithError("the cache analysed again");
}
BENCHMARK(BM_CachedAnalysis)->Unit(benchmark::kNanosecond);

void BM_PlanNotes(benchmark::State& state) {
    const ClipAnalysis& a = analysis();
    const CorrectionOptions options{a.doubled, a.repeated, a.clashes, a.context, 0.75};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            theory_plan_notes(a.notes, a.key_regions, a.chords, 31, options).timing_fixed);
}
BENCHMARK(BM_PlanNotes)->Unit(benchmark::kMillisecond);

void BM_HarmoniseFourVoices(benchmark::State& state) {
    const ClipAnalysis& a = analysis();
    const HarmonyRequest request = harmony_request_parse("four voices");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            harmonise(a.notes, a.chords, a.key_regions, a.key_minor, a.key_tonic, request).size());
}
BENCHMARK(BM_HarmoniseFourVoices)->Unit(benchmark::kMillisecond);

}  // namespace

ZUNT_BENCHMARK_MAIN_WITH_PROGRAM_HEAP()
