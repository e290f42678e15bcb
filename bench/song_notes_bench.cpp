// Every note of a generated song on one core: nine parts over eight sections of a pop song in
// A minor, seed 7, the sung part beside them, each part shaped, humanised and (with a guide) led
// by the guide's bars (goal: at most 20 ms for the whole song).
#include <benchmark/benchmark.h>

#include <memory>

#include "songgen/section_notes.hpp"
#include "songgen/song_arrange.hpp"
#include "songgen/song_guide.hpp"
#include "structure/arrange.hpp"

namespace {

using namespace zunt::daw;

SongPlan bench_song() {
    SongPlan plan;
    plan.genre = "pop";
    plan.parts = {"drums", "sub bass", "piano", "warm pad", "synth lead",
                  "pluck", "strings",  "riser", "keys"};
    plan.sections = {{"intro", 0.35, 4},  {"verse", 0.55, 8}, {"build", 0.6, 4},
                     {"chorus", 0.85, 8}, {"verse", 0.55, 8}, {"chorus", 0.85, 8},
                     {"bridge", 0.5, 8},  {"outro", 0.3, 4}};
    plan.seed = 7;
    plan.minor = true;
    plan.tonic = 9;
    plan.human = 0.4;
    plan.voice = "kai";
    return plan;
}

std::size_t every_note(const SongPlan& plan) {
    const SongArrangement arrangement = song_plan_arrange(plan);
    const auto [low, high] = voice_range(plan.voice);
    std::size_t notes = 0;
    for (std::size_t s = 0; s < plan.sections.size(); ++s) {
        for (std::size_t p = 0; p < plan.parts.size(); ++p)
            if (arrangement.plays[p][s])
                notes += section_part_notes(plan, p, plan.sections[s], 0).size();
        // The sung part: the first melody part with the voice's range.
        notes += section_part_notes(plan, 4, plan.sections[s], sung_range_word(low, high)).size();
    }
    return notes;
}

void BM_WholeSong(benchmark::State& state) {
    const SongPlan plan = bench_song();
    std::size_t notes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(notes = every_note(plan));
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_WholeSong)->Unit(benchmark::kMillisecond);

// The same song following a 16-bar guide of four parts at strength 0.5.
void BM_WholeSongWithGuide(benchmark::State& state) {
    SongPlan plan = bench_song();
    auto guide = std::make_shared<GuideAnalysis>();
    guide->bars = 16;
    for (PartRole role : {PartRole::Drums, PartRole::Bass, PartRole::Chords, PartRole::Melody}) {
        GuidePart part{"guide", {}, "", role};
        for (int i = 0; i < 16 * 16; ++i)
            part.notes.push_back(
                {i * 0.25, 0.25, 0.7f, static_cast<std::uint8_t>(36 + (i * 7) % 48)});
        guide->parts.push_back(std::move(part));
    }
    plan.guide = guide;
    plan.guide_strength = 0.5;
    std::size_t notes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(notes = every_note(plan));
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_WholeSongWithGuide)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
