// The song build and the sound catalogue on one core: measuring "Init Saw" (goal 0.3 s), a memo
// hit (goal 1 µs), `list_kind_patches` over 400 patch files with no match (goal 10 ms), a warm
// build of a six-part, five-section song into a fresh project (goal 200 ms; the catalogue has
// measured every patch before) and the build's cost by its count of sections.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>

#include "dsp/synth_x.hpp"
#include "platform/audio/fake_audio.hpp"
#include "songgen/patch_lookup.hpp"
#include "songgen/patch_set.hpp"
#include "songgen/soundcat.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

std::filesystem::path bench_folder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zunt-song-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

void BM_MeasureInitSaw(benchmark::State& state) {
    for (auto _ : state) {
        dsp::SynthX synth(48000);
        synth.load_preset("Init Saw");
        benchmark::DoNotOptimize(measure_instrument(synth));
    }
}
BENCHMARK(BM_MeasureInitSaw)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MemoHit(benchmark::State& state) {
    const std::filesystem::path dir = bench_folder() / "memo";
    std::filesystem::create_directories(dir);
    const std::string patch = (dir / "kit.zunt").string();
    std::ofstream(patch) << "type = drums\n";
    SoundCatalogue catalogue(dir / "soundcat.tsv");
    catalogue.scan(patch);
    for (auto _ : state) benchmark::DoNotOptimize(catalogue.scan(patch));
}
BENCHMARK(BM_MemoHit)->Unit(benchmark::kMicrosecond);

void BM_ListKindPatches400(benchmark::State& state) {
    const std::filesystem::path root = bench_folder() / "list";
    std::filesystem::create_directories(root / "instruments/Prism");
    for (int i = 0; i < 400; ++i) {
        std::ofstream out(root / "instruments/Prism" / ("Patch_" + std::to_string(i) + ".zunt"));
        out << "# Zunt Prism patch\nname = \"Sound " << i << "\"\ntype = prism\n";
        for (int line = 0; line < 20; ++line) out << "a=0.500 b=0.250 c=0.125 d=0.750 e=0.300\n";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(list_kind_patches("prism", "No Such Sound", root));
}
BENCHMARK(BM_ListKindPatches400)->Unit(benchmark::kMillisecond);

std::unique_ptr<DawState> fresh_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    return daw_state_new(audio_engine_open({}, std::nullopt, none));
}

// Times `daw_song_build` of `args` on a fresh workstation state each iteration; making and
// dropping the state is left out.
void time_builds(benchmark::State& state, std::span<const DawValue> args) {
    for (auto _ : state) {
        state.PauseTiming();
        auto project = fresh_state();
        state.ResumeTiming();
        benchmark::DoNotOptimize(daw_call(*project, "daw_song_build", args));
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
}

void BM_WarmSongBuild(benchmark::State& state) {
    const std::filesystem::path root = bench_folder() / "build";
    std::filesystem::create_directories(root);
    if (!write_patch_set(root / "instruments")) std::abort();
    std::filesystem::current_path(root);
    const DawValue args[] = {
        DawValue::str("genre=trance; bpm=138; key=A minor; "
                      "structure=intro 8, build 8, drop 16, breakdown 8, outro 8; "
                      "parts=drums, rolling bass, supersaw lead, warm pad, pluck, arp; voice=none"),
        DawValue::str(""), DawValue::str(""), DawValue::str(""), DawValue::num(7)};
    {
        auto warm = fresh_state();
        daw_call(*warm, "daw_song_build", args);  // measures the patches once
    }
    time_builds(state, args);
}
BENCHMARK(BM_WarmSongBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// A language model's long structure: verse, chorus and bridge of 2 bars each, repeated to the
// argument's count of sections, with drums, a sub bass, chords and a lead. The time per section
// stays flat as the count grows (goal: 2,000 sections within twice the time of 1,000).
void BM_SongBuildBySections(benchmark::State& state) {
    const std::filesystem::path root = bench_folder() / "sections";
    std::filesystem::create_directories(root);
    if (!write_patch_set(root / "instruments")) std::abort();
    std::filesystem::current_path(root);
    const auto count = static_cast<std::size_t>(state.range(0));
    std::string structure;
    for (std::size_t i = 0; i < count; ++i) {
        static constexpr const char* kNames[] = {"verse 2", "chorus 2", "bridge 2"};
        structure += fmt::format("{}{}", i ? ", " : "", kNames[i % 3]);
    }
    const DawValue args[] = {
        DawValue::str(fmt::format("genre=dub; bpm=80; key=C major; structure={}; "
                                  "parts=drums, sub bass, chords, lead; voice=none",
                                  structure)),
        DawValue::str(""), DawValue::str(""), DawValue::str(""), DawValue::num(7)};
    {
        auto warm = fresh_state();
        // Measures the patches once; the summary says what was built.
        const DawResult built = daw_call(*warm, "daw_song_build", args);
        const DawList* values = built.value.as_list();
        const std::string* summary =
            values && values->size() == 5 ? (*values)[4].as_str() : nullptr;
        if (!summary) {
            state.SkipWithError("the song was not built");
            return;
        }
        state.SetLabel(*summary);
    }
    time_builds(state, args);
    // The time per section.
    state.counters["per_section"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SongBuildBySections)
    ->Unit(benchmark::kMillisecond)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
