// How long the engine lock is held while a project's instruments and effects are rebuilt, with the
// engine lock's recorder installed (the render thread waits on the same lock for every block):
//  - `daw_script_reload` of a DSP script with sixteen delay lines used by eight Script Synth tracks
//    and eight Script FX slots: 72 states of six megabytes each at 48 kHz, made before the lock.
//  - `daw_undo` and `daw_redo` of that project with eight growl effects ("Vurorez Uviziredur")
//    on the master: the whole project built before the lock, only the swap under it.
// Counters: hold_ms (the longest hold; goal at most 5 ms) and call_ms (the whole call's wall time,
// which the lock was held for when the building happened under it).
//  - The heap that 64 slots of each effect take (a full chain), as mallinfo2 counts it: heap_mb.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "api/engine_hold.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;
using Clock = std::chrono::steady_clock;

constexpr int kUsers = 8;

// A script whose every state holds sixteen two-second delay lines.
std::string delay_script(float mix) {
    std::string source = "param mix " + std::to_string(mix) + "\nx = l\n";
    for (int i = 0; i < 16; ++i) source += "x = x + delay(x, 0.01) * 0.01\n";
    return source + "out = x * mix\n";
}

std::unique_ptr<DawState> reload_project() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto state = daw_state_new(audio_engine_open({}, std::nullopt, none));
    const std::vector<DawValue> synth = {DawValue::str("Synth"), DawValue::str(delay_script(0.5f)),
                                         DawValue::str("a.dsp")};
    for (int i = 0; i < kUsers; ++i) {
        (void)daw_call(*state, "daw_script_inst_add", synth);
        const std::vector<DawValue> fx = {DawValue::num(i), DawValue::str("Fx"),
                                          DawValue::str(delay_script(0.5f)), DawValue::str("a.dsp")};
        (void)daw_call(*state, "daw_script_fx_add", fx);
    }
    return state;
}

double ms(std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ScriptReloadLongestHold(benchmark::State& bench) {
    auto state = reload_project();
    LockHoldRecord record;
    Clock::duration call{};
    std::size_t calls = 0;
    double users = 0;
    for (auto _ : bench) {
        const std::vector<DawValue> args = {DawValue::str("a.dsp"),
                                            DawValue::str(delay_script(calls % 2 ? 0.5f : 0.25f))};
        record_engine_holds(&record);
        const auto t0 = Clock::now();
        const DawResult r = daw_call(*state, "daw_script_reload", args);
        call += Clock::now() - t0;
        record_engine_holds(nullptr);
        ++calls;
        users = r.value.as_num() ? *r.value.as_num() : -1;
    }
    bench.counters["users"] = users;
    bench.counters["hold_ms"] = ms(record.longest);
    bench.counters["call_ms"] = ms(call) / static_cast<double>(calls);
}
BENCHMARK(BM_ScriptReloadLongestHold)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UndoRedoLongestHold(benchmark::State& bench) {
    auto state = reload_project();
    const std::vector<DawValue> growl = {DawValue::num(-1), DawValue::str("Vurorez Uviziredur")};
    for (int i = 0; i < kUsers; ++i) (void)daw_call(*state, "daw_fx_add", growl);
    (void)daw_call(*state, "daw_undo_push", {});
    const std::vector<DawValue> bpm = {DawValue::num(100)};
    (void)daw_call(*state, "daw_set_bpm", bpm);
    (void)daw_call(*state, "daw_undo_push", {});
    LockHoldRecord record;
    Clock::duration call{};
    std::size_t calls = 0;
    for (auto _ : bench) {
        record_engine_holds(&record);
        const auto t0 = Clock::now();
        (void)daw_call(*state, calls % 2 ? "daw_redo" : "daw_undo", {});
        call += Clock::now() - t0;
        record_engine_holds(nullptr);
        ++calls;
    }
    bench.counters["hold_ms"] = ms(record.longest);
    bench.counters["call_ms"] = ms(call) / static_cast<double>(calls);
}
BENCHMARK(BM_UndoRedoLongestHold)->Unit(benchmark::kMillisecond)->Iterations(10);

// Bytes the heap holds now, small blocks and mapped ones.
double heap_bytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

void BM_FullChainHeap(benchmark::State& bench) {
    const char* const names[] = {"EQ",         "Compressor", "Drive",      "Delay",
                                 "Reverb",     "Chorus",     "Vox Filter", "Vox Reverb",
                                 "Vocal Halo", "Ducker",     "Vocoder",    "Dazevevaz",
                                 "Vurorez Uviziredur"};
    const char* name = names[bench.range(0)];
    double heap = 0;
    for (auto _ : bench) {
        const double before = heap_bytes();
        FxChain chain;
        for (std::size_t i = 0; i < kMaxChainEffects; ++i)
            if (auto slot = fx_create(name, 48000)) chain.push_back(std::move(*slot));
        heap = heap_bytes() - before;
        benchmark::DoNotOptimize(chain.data());
    }
    bench.SetLabel(name);
    bench.counters["heap_mb"] = heap / (1 << 20);
}
BENCHMARK(BM_FullChainHeap)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
