// `daw_artic_apply` of one group of 10 parameters on a track whose section spans 2,048 beats and
// holds 1,800 note onsets, once with the empty answer (the tool chooses every pattern) and once
// with a model's answer that asks for the busiest patterns (a gate on every note, a fast wobble,
// a pump). Goal: at most 5 ms a call. The processor time of the calling thread is reported as
// cpu_ms; no peer program does this work.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cpu_time.hpp"
#include "platform/audio/fake_audio.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace {

using namespace zunt::daw;

std::unique_ptr<DawState> artic_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto state = daw_state_new(audio_engine_open({}, std::nullopt, none));
    Project& project = state->output->engine->project;
    std::vector<SavedParam> params = {{"cutoff", 0.6f},    {"reso", 0.3f},     {"drive", 0.2f},
                                      {"fine tune", 0.5f}, {"fx mix", 0.4f},   {"room size", 0.5f},
                                      {"mod depth", 0.3f}, {"lfo rate", 0.4f}, {"wave", 0.5f}};
    project.tracks.push_back(
        track_new("Lead", TrackKind::Instrument, 0,
                  std::make_unique<testing::KnobInstrument>(std::move(params))));
    Clip clip = clip_new("c", 0, 2048);
    auto& notes = std::get<NoteContent>(clip.content).notes;
    for (int i = 0; i < 1800; ++i) {
        Note n;
        n.start = i * (2048.0 / 1800.0);
        n.length = 0.5;
        n.key = static_cast<std::uint8_t>(48 + i % 24);
        n.velocity = 0.8f;
        notes.push_back(n);
    }
    project.tracks.back().clips.push_back(std::move(clip));
    const std::vector<DawValue> begin = {DawValue::str("single"), DawValue::num(0),
                                         DawValue::num(0),        DawValue::num(9),
                                         DawValue::num(0.6),      DawValue::str("pump it")};
    (void)daw_call(*state, "daw_artic_begin", begin);
    return state;
}

void run_apply(benchmark::State& bench, const std::string& answer) {
    auto state = artic_state();
    const std::vector<DawValue> args = {DawValue::num(0), DawValue::str(answer)};
    double lanes = 0, cpu = 0;
    std::size_t calls = 0;
    for (auto _ : bench) {
        const double t0 = zunt::bench::thread_cpu_seconds();
        const DawResult r = daw_call(*state, "daw_artic_apply", args);
        cpu += zunt::bench::thread_cpu_seconds() - t0;
        ++calls;
        lanes = r.value.as_num() ? *r.value.as_num() : -1;
    }
    double points = 0;
    for (const AutoLane& lane : state->output->engine->project.tracks[0].automation)
        points += static_cast<double>(lane.points.size());
    bench.counters["lanes"] = lanes;
    bench.counters["points"] = points;
    bench.counters["cpu_ms"] = calls ? cpu / static_cast<double>(calls) * 1000 : 0;
}

void BM_ArticApplyToolChoice(benchmark::State& bench) {
    run_apply(bench, "");
}
BENCHMARK(BM_ArticApplyToolChoice)->Unit(benchmark::kMillisecond);

void BM_ArticApplyBusyAnswer(benchmark::State& bench) {
    run_apply(bench,
              R"([{"p":0,"pattern":"gate","rate":1},{"p":1,"pattern":"sweep","rate":0.25},
{"p":2,"pattern":"pump","rate":1},{"p":3,"pattern":"drift","rate":0.25},
{"p":4,"pattern":"swell","rate":1},{"p":5,"pattern":"breathe","rate":0.25},
{"p":6,"pattern":"steps","rate":0.25},{"p":7,"pattern":"steps","rate":0.5},
{"p":8,"pattern":"random","rate":0.25},{"p":9,"pattern":"wobble","rate":0.25}])");
}
BENCHMARK(BM_ArticApplyBusyAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
