// `daw_mix_plan` and `daw_mix_apply` on 64 measured tracks whose measures call for every kind of
// move (faders, EQ, compressors, panning, the master), with the engine lock's recorder installed:
// the longest hold of each (goal: at most 20 ms, since the render thread waits on the same lock
// for every block). Every apply starts from chains without an "EQ" or "Compressor" slot, so it
// makes 128 effect slots under the lock. The processor time of the calling thread is reported as
// cpu_ms; no peer program does this work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "mixai/mix_assist.hpp"
#include "platform/audio/fake_audio.hpp"
#include "api/engine_hold.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

constexpr const char* kNames[] = {"Kick", "Bass", "Vocal", "Lead", "Keys", "Pad", "Riser", "Other"};

// 64 tracks, centred, without effects, each measured loud, busy in the low and mid bands, airy and
// peaky; the master well below the target.
std::unique_ptr<DawState> mix_project() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto state = daw_state_new(audio_engine_open({}, std::nullopt, none));
    Project& project = state->output->engine->project;
    MixAnalysis analysis;
    for (std::size_t t = 0; t < 64; ++t) {
        Track track = track_new(std::string(kNames[t % 8]) + " " + std::to_string(t),
                                TrackKind::Instrument, 0, nullptr);
        track.instrument_kind = "synth";
        TrackMeasure m{t, track.serial, {}};
        m.measure.active_db = -8;
        m.measure.rms_db = -12;
        m.measure.crest_db = 18;
        m.measure.activity = 0.8f;
        m.measure.centroid_hz = 1500;
        for (float& band : m.measure.bands) band = -5;
        analysis.tracks.push_back(m);
        project.tracks.push_back(std::move(track));
    }
    analysis.master.loudness = -24;
    analysis.seconds = 150;
    (void)daw_call(*state, "daw_mix_poll", {});  // makes the mix state
    state->mix->analysis = std::move(analysis);
    return state;
}

void BM_MixPlanAndApplyLongestHold(benchmark::State& bench) {
    auto state = mix_project();
    Project& project = state->output->engine->project;
    LockHoldRecord plan_record, apply_record;
    double cpu = 0, actions = 0, applied = 0;
    std::size_t calls = 0;
    const std::vector<DawValue> keep_all = {DawValue::str("")};
    for (auto _ : bench) {
        bench.PauseTiming();
        for (Track& t : project.tracks) {
            t.effects.clear();
            t.level = 0.8f;
            t.pan = 0;
        }
        bench.ResumeTiming();
        const double t0 = zunt::bench::thread_cpu_seconds();
        record_engine_holds(&plan_record);
        const DawResult plan = daw_call(*state, "daw_mix_plan", {});
        record_engine_holds(&apply_record);
        const DawResult apply = daw_call(*state, "daw_mix_apply", keep_all);
        record_engine_holds(nullptr);
        cpu += zunt::bench::thread_cpu_seconds() - t0;
        ++calls;
        actions = plan.value.as_list() ? static_cast<double>(plan.value.as_list()->size() / 6) : -1;
        applied = apply.value.as_num() ? *apply.value.as_num() : -1;
    }
    bench.counters["actions"] = actions;
    bench.counters["applied"] = applied;
    bench.counters["plan_hold_ms"] =
        std::chrono::duration<double, std::milli>(plan_record.longest).count();
    bench.counters["apply_hold_ms"] =
        std::chrono::duration<double, std::milli>(apply_record.longest).count();
    bench.counters["cpu_ms"] = calls ? cpu / static_cast<double>(calls) * 1000 : 0;
}
BENCHMARK(BM_MixPlanAndApplyLongestHold)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
