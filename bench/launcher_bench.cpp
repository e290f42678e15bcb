// The clip launcher and automation edits on one core. Goals: firing the requests of 256 tracks
// within one block at most 20 us (the requests are filed again inside the timed loop, so the
// figure bounds the firing from above); the scene builder on 64 tracks of 200 clips under 20 ms;
// a 6,000-point `daw_auto_shape` under 1 ms.
#include <benchmark/benchmark.h>

#include <mutex>

#include "platform/audio/fake_audio.hpp"
#include "zunt/daw/launcher.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace {

using namespace zunt::daw;

void BM_FireRequests(benchmark::State& state) {
    auto engine = testing::plain_engine();
    for (int t = 0; t < 256; ++t) {
        testing::add_sine_track(*engine);
        engine->project.tracks.back().session_clips.push_back(clip_new("Pattern", 0, 4));
    }
    engine_sync_track_state(*engine);
    for (auto _ : state) {
        for (auto& q : engine->launcher_queued) q = {LauncherAction::Launch, 0, 0, 0};
        engine_fire_launcher(*engine, 1);
        benchmark::DoNotOptimize(engine->launcher_playing.data());
    }
}
BENCHMARK(BM_FireRequests)->Unit(benchmark::kMicrosecond);

// 64 tracks of 200 four-beat clips of eight notes, cut every 4 beats (200 scenes) or at the clip
// boundaries.
void BM_AutoScenes(benchmark::State& state) {
    auto engine = testing::plain_engine();
    for (int t = 0; t < 64; ++t) {
        testing::add_sine_track(*engine);
        for (int c = 0; c < 200; ++c) {
            std::vector<Note> notes;
            for (int k = 0; k < 8; ++k) notes.push_back(testing::note(60, k * 0.5, 0.4));
            engine->project.tracks.back().clips.push_back(
                testing::note_clip(c * 4.0, 4, std::move(notes)));
        }
    }
    const auto mode = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) perf_auto_scenes(*engine, mode);
    state.counters["scenes"] = static_cast<double>(engine->project.scenes.size());
}
BENCHMARK(BM_AutoScenes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// 6,000 "sine" points (period 0.125 beats) replacing a range of a lane of 10,000 points, through
// the builtin as a script calls it.
void BM_AutoShape(benchmark::State& state) {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto daw = daw_state_new(audio_engine_open({}, std::nullopt, none));
    const std::vector<DawValue> track = {DawValue::str("synth")};
    daw_call(*daw, "daw_track_add", track);
    const std::vector<DawValue> lane = {DawValue::num(0), DawValue::str("vol")};
    daw_call(*daw, "daw_auto_lane_add", lane);
    DawList points;
    for (int i = 0; i < 10000; ++i) {
        points.push_back(DawValue::num(i * 0.25));
        points.push_back(DawValue::num(0.5));
    }
    const std::vector<DawValue> set = {DawValue::num(0), DawValue::num(0), DawValue::list(points)};
    daw_call(*daw, "daw_auto_set_points", set);
    const std::vector<DawValue> shape = {
        DawValue::num(0),   DawValue::num(0),   DawValue::str("sine"),
        DawValue::num(100), DawValue::num(200), DawValue::num(0.125),
        DawValue::num(0),   DawValue::num(1),   DawValue::num(0)};
    for (auto _ : state) benchmark::DoNotOptimize(daw_call(*daw, "daw_auto_shape", shape));
}
BENCHMARK(BM_AutoShape)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
