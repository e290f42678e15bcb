// The memory the undo history holds after a long editing session: a project of one track with
// 100 notes, then `steps` rounds of one edit followed by `daw_undo` (which fills the redo list)
// or by `daw_redo` (which records the edit as an undo step). Both lists keep the newest hundred
// states, so what they hold stops growing: counters history_mb (the texts the lists hold) and
// heap_mb (the heap in use at the end, as mallinfo2 counts it), beside entries (undo + redo).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

std::unique_ptr<DawState> history_project() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto state = daw_state_new(audio_engine_open({}, std::nullopt, none));
    auto call = [&](const char* name, std::vector<DawValue> args) {
        (void)daw_call(*state, name, args);
    };
    call("daw_track_add", {DawValue::str("synth"), DawValue::str("")});
    call("daw_clip_add_midi", {DawValue::num(0), DawValue::num(0), DawValue::num(64)});
    for (int i = 0; i < 100; ++i)
        call("daw_note_add", {DawValue::num(0), DawValue::num(0), DawValue::num(i * 0.5),
                              DawValue::num(0.5), DawValue::num(48 + i % 24), DawValue::num(0.8)});
    call("daw_undo_push", {});
    return state;
}

void history_rounds(benchmark::State& bench, const char* step) {
    const auto steps = static_cast<int>(bench.range(0));
    std::size_t entries = 0, bytes = 0;
    double heap_mb = 0;
    for (auto _ : bench) {
        auto state = history_project();
        for (int i = 0; i < steps; ++i) {
            // Never the project's own 120, so that every round is an edit.
            const std::vector<DawValue> bpm = {DawValue::num(60 + i % 50)};
            (void)daw_call(*state, "daw_set_bpm", bpm);
            (void)daw_call(*state, step, {});
        }
        entries = state->undo.size() + state->redo.size();
        bytes = 0;
        for (const auto* list : {&state->undo, &state->redo})
            for (const HistoryStep& s : *list) bytes += s.text.size();
        heap_mb = static_cast<double>(mallinfo2().uordblks) / (1 << 20);
    }
    bench.counters["entries"] = static_cast<double>(entries);
    bench.counters["history_mb"] = static_cast<double>(bytes) / (1 << 20);
    bench.counters["heap_mb"] = heap_mb;
}

void BM_EditThenUndo(benchmark::State& bench) {
    history_rounds(bench, "daw_undo");
}
void BM_EditThenRedo(benchmark::State& bench) {
    history_rounds(bench, "daw_redo");
}

BENCHMARK(BM_EditThenUndo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EditThenRedo)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
