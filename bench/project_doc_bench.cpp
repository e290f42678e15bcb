// The project document on one core: a document of about 20 MB (64 tracks of note clips, with
// automation and effects) written in the pretty and the compact form and read back from each,
// beside `jq -c .` reading and rewriting the same compact file (a whole process, start included).
// Goal: at least 50 MB/s for each of ours. Then the snapshot an undo point takes under the engine
// lock, on 64 tracks holding 50,000 notes in all: at most 5 ms (the text is written after the
// lock is released, so it is not counted there; the whole push is shown beside it).
#include <benchmark/benchmark.h>

#include <fstream>
#include <mutex>

#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;
constexpr std::size_t kTracks = 64;

// 64 tracks, each with a volume lane, a compressor and one clip of `notes_per_track` notes.
std::unique_ptr<DawEngine> engine_with_notes(std::size_t notes_per_track) {
    auto engine = std::make_unique<DawEngine>(kRate, 1);
    for (std::size_t t = 0; t < kTracks; ++t) {
        testing::add_sine_track(*engine);
        Track& track = engine->project.tracks.back();
        track.instrument_kind = "synth";
        std::vector<Note> notes;
        notes.reserve(notes_per_track);
        for (std::size_t k = 0; k < notes_per_track; ++k)
            notes.push_back(testing::note(static_cast<std::uint8_t>(36 + (t + k) % 48),
                                          static_cast<double>(k) * 0.125, 0.1, 0.8f));
        track.clips.push_back(testing::note_clip(0, static_cast<double>(notes_per_track) / 8,
                                                 std::move(notes)));
        track.clips.back().lyric_text = "la la la";
        track.automation.push_back({"vol", {{0, 0.5f}, {64, 1.0f}, {128, 0.7f}}});
        ensure_track_compressor(track.effects, kRate);
    }
    ensure_master_compressor(engine->project.master_effects, kRate);
    return engine;
}

const ProjectDoc& big_doc() {
    static const ProjectDoc doc = project_to_doc(engine_with_notes(3400)->project);
    return doc;
}

const std::string& text_of(DocForm form) {
    static const std::string pretty = project_doc_to_json(big_doc(), DocForm::Pretty);
    static const std::string compact = project_doc_to_json(big_doc(), DocForm::Compact);
    return form == DocForm::Pretty ? pretty : compact;
}

void write_form(benchmark::State& state, DocForm form) {
    (void)text_of(form);  // the document and its texts are made before the clock starts
    for (auto _ : state) benchmark::DoNotOptimize(project_doc_to_json(big_doc(), form));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_of(form).size()));
    state.counters["MB"] = static_cast<double>(text_of(form).size()) / 1e6;
}

void parse_form(benchmark::State& state, DocForm form) {
    const std::string& text = text_of(form);
    for (auto _ : state) {
        auto doc = project_doc_parse(text);
        if (!doc) state.SkipWithError(doc.error().c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WritePretty(benchmark::State& state) { write_form(state, DocForm::Pretty); }
void BM_WriteCompact(benchmark::State& state) { write_form(state, DocForm::Compact); }
void BM_ParsePretty(benchmark::State& state) { parse_form(state, DocForm::Pretty); }
void BM_ParseCompact(benchmark::State& state) { parse_form(state, DocForm::Compact); }

void BM_JqCompact(benchmark::State& state) {
    const std::string file = (zunt::bench::temp_folder("zunt-doc-bench") / "doc.json").string();
    std::ofstream(file, std::ios::binary) << text_of(DocForm::Compact);
    for (auto _ : state)
        if (!zunt::bench::run_quietly({"jq", "-c", ".", file})) state.SkipWithError("jq failed");
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * text_of(DocForm::Compact).size()));
}

// 64 tracks with 50,000 notes in all.
DawEngine& undo_engine() {
    static const auto engine = engine_with_notes(50000 / kTracks + 1);
    return *engine;
}

void BM_UndoSnapshotUnderLock(benchmark::State& state) {
    DawEngine& engine = undo_engine();
    for (auto _ : state) {
        std::lock_guard<std::mutex> hold(engine.lock);
        benchmark::DoNotOptimize(project_to_doc(engine.project));
    }
}

void BM_UndoPushWhole(benchmark::State& state) {
    DawEngine& engine = undo_engine();
    for (auto _ : state) {
        ProjectDoc doc;
        {
            std::lock_guard<std::mutex> hold(engine.lock);
            doc = project_to_doc(engine.project);
        }
        benchmark::DoNotOptimize(project_doc_to_json(doc, DocForm::Compact));
    }
}

BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParsePretty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JqCompact)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UndoSnapshotUnderLock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoPushWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
