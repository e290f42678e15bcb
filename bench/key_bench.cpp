// The key builtins. `daw_key_detect` over a project of 12 ten-minute audio clips (a harmonic line
// in G major at 8 kHz, a new note every half second) and a synth track of 2,000 notes: the first
// call, which analyses every clip (`detect_key` and the pitch tracker; their shares of the call
// are the counters `detect_key_share` and `tracker_share`), and a cached call. `lock_ms` is the
// longest wait of a thread that takes and releases the engine lock every 0.2 ms meanwhile (goal:
// at most 1 ms); it runs apart, since the watcher shares the core. The tuning's own work (segments,
// targets, curve) on the pitch track of a 30-second sung take at 44.1 kHz (goal: at most 1 ms),
// beside the tracker and the renderer on the same take and `aubiopitch -p yin` on its file.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "theory/audio_key.hpp"
#include "theory/key_profiles.hpp"
#include "theory/scale_tuning.hpp"
#include "vocal/pitch_track.hpp"
#include "vocal/tune_render.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

constexpr int kLine[] = {67, 69, 71, 72, 74, 72, 71, 69, 67, 66, 67, 62};

// A harmonic line of `seconds` at `rate`, a note every half second, 20 cents sharp, stereo.
std::vector<float> sung_line(double seconds, double rate) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(2 * frames);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double time = static_cast<double>(i) / rate;
        const auto note = static_cast<std::size_t>(time / 0.5);
        const double midi = kLine[note % std::size(kLine)] + 0.2;
        phase += 2 * std::numbers::pi * 440 * std::exp2((midi - 69) / 12) / rate;
        const bool breath = std::fmod(time, 3.0) > 2.8;
        out[2 * i] = out[2 * i + 1] =
            breath ? 0.0f
                   : static_cast<float>(0.3 * std::sin(phase) + 0.15 * std::sin(2 * phase) +
                                        0.08 * std::sin(3 * phase));
    }
    return out;
}

constexpr std::size_t kClips = 12;
constexpr double kClipSeconds = 600;
constexpr double kClipRate = 8000;

// The project: 12 audio tracks of one clip each (distinct files, one signal) and the notes.
std::unique_ptr<DawState> detect_project() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto daw = daw_state_new(audio_engine_open({}, std::nullopt, none));
    const std::vector<float> line = sung_line(kClipSeconds, kClipRate);
    Project& p = daw->output->engine->project;
    for (std::size_t i = 0; i < kClips; ++i) {
        auto audio = std::make_shared<SharedAudio>();
        audio->name = "take" + std::to_string(i);
        audio->path = "/bench/take" + std::to_string(i) + ".wav";
        audio->rate = static_cast<std::uint32_t>(kClipRate);
        audio->samples = line;
        Track t = track_new(audio->name, TrackKind::Audio, 0, nullptr);
        Clip c = clip_new(audio->name, 0, 1200);
        c.content = AudioContent{.audio = std::move(audio)};
        t.clips.push_back(std::move(c));
        p.tracks.push_back(std::move(t));
    }
    Track keys = track_new("Keys", TrackKind::Instrument, 0, nullptr);
    keys.instrument_kind = "synth";
    Clip c = clip_new("notes", 0, 1000);
    NoteList notes;
    for (int i = 0; i < 2000; ++i) {
        Note n;
        n.start = 0.5 * i;
        n.length = 0.5;
        n.velocity = 0.8f;
        n.key = static_cast<std::uint8_t>(kLine[i % std::size(kLine)]);
        notes.edit().push_back(n);
    }
    c.content = NoteContent{std::move(notes)};
    keys.clips.push_back(std::move(c));
    p.tracks.push_back(std::move(keys));
    return daw;
}

DawState& detect_state() {
    static const std::unique_ptr<DawState> daw = detect_project();
    return *daw;
}

bool detected(const DawResult& r) {
    return r.kind == DawResult::Kind::Value && r.value.as_list() && r.value.as_list()->size() == 6;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_KeyDetectFirstCall(benchmark::State& state) {
    DawState& daw = detect_state();
    double total = 0;
    for (auto _ : state) {
        daw.vocal_keys.reset();
        const auto t0 = std::chrono::steady_clock::now();
        if (!detected(daw_call(daw, "daw_key_detect", {})))
            return state.SkipWithError("no key detected");
        total += seconds_since(t0);
    }
    // The two analyses alone, over the same clips.
    const Project& p = daw.output->engine->project;
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kClips; ++i) {
        const SharedAudio& a = *std::get<AudioContent>(p.tracks[i].clips[0].content).audio;
        benchmark::DoNotOptimize(detect_key(a.samples, static_cast<float>(a.rate)));
    }
    const double detect = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kClips; ++i) {
        const SharedAudio& a = *std::get<AudioContent>(p.tracks[i].clips[0].content).audio;
        const std::vector<float> mono = mono_from_stereo(a.samples);
        benchmark::DoNotOptimize(track_pitch(mono, static_cast<float>(a.rate)).frames.data());
    }
    const double tracker = seconds_since(t0);
    const double per_call = total / static_cast<double>(state.iterations());
    state.counters["detect_key_share"] = detect / per_call;
    state.counters["tracker_share"] = tracker / per_call;
}
BENCHMARK(BM_KeyDetectFirstCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_KeyDetectCached(benchmark::State& state) {
    DawState& daw = detect_state();
    if (!detected(daw_call(daw, "daw_key_detect", {}))) return state.SkipWithError("no key");
    for (auto _ : state)
        if (!detected(daw_call(daw, "daw_key_detect", {}))) state.SkipWithError("no key");
}
BENCHMARK(BM_KeyDetectCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest wait for the engine lock while a call runs, first (cold) and cached.
void BM_KeyDetectLock(benchmark::State& state) {
    DawState& daw = detect_state();
    DawEngine& engine = *daw.output->engine;
    double longest = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) daw.vocal_keys.reset();
        std::atomic<bool> done = false;
        double waited = 0;
        std::thread watcher([&] {
            while (!done.load(std::memory_order_relaxed)) {
                const auto t0 = std::chrono::steady_clock::now();
                { std::lock_guard hold(engine.lock); }
                waited = std::max(waited, seconds_since(t0) * 1000);
                // A pause between probes, so the watcher does not take the core's time from
                // the call: each probe is then a waking thread that asks for the lock at once.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const bool ok = detected(daw_call(daw, "daw_key_detect", {}));
        done = true;
        watcher.join();
        if (!ok) return state.SkipWithError("no key");
        longest = std::max(longest, waited);
    }
    state.counters["lock_ms"] = longest;
}
BENCHMARK(BM_KeyDetectLock)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The 30-second take of the tuning benchmarks.
struct Take {
    std::vector<float> stereo, mono;
    PitchTrack track;
    std::vector<double> pitches;
};

const Take& take() {
    static const Take t = [] {
        Take out;
        out.stereo = sung_line(30, 44100);
        out.mono = mono_from_stereo(out.stereo);
        out.track = track_pitch(out.mono, 44100.0f);
        for (float hz : out.track.frames) out.pitches.push_back(hz_to_midi(hz));
        return out;
    }();
    return t;
}

const std::string& take_wav() {
    static const std::string path = [] {
        const std::string p = (zunt::bench::temp_folder("zunt-key-bench") / "take.wav").string();
        AudioFileSettings settings;
        settings.sample_rate = 44100;
        settings.bit_depth = 32;
        if (!write_audio_file(settings, take().stereo, p)) std::abort();
        return p;
    }();
    return path;
}

void BM_TuningPlan(benchmark::State& state) {
    const Take& t = take();
    const ScaleFlags scale = key_scale_mask(false, 7);
    std::size_t notes = 0;
    for (auto _ : state) {
        std::vector<MelodySegment> segments = melody_segments(t.pitches);
        benchmark::DoNotOptimize(plan_scale_targets(segments, scale, 1));
        const std::vector<double> curve =
            correction_curve(segments, t.pitches.size(), t.track.frame_period, 0.05, 0.3, 0.9);
        benchmark::DoNotOptimize(curve.data());
        notes = segments.size();
    }
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_TuningPlan)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TrackPitch30s(benchmark::State& state) {
    const Take& t = take();
    for (auto _ : state) benchmark::DoNotOptimize(track_pitch(t.mono, 44100.0f).frames.data());
}
BENCHMARK(BM_TrackPitch30s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsolaRender30s(benchmark::State& state) {
    const Take& t = take();
    const std::vector<float> ratios(t.track.frames.size() + 2, 1.01f);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            psola_render(t.stereo, t.mono, t.track, 44100, TimeMap{}, ratios, t.mono.size())
                .data());
}
BENCHMARK(BM_PsolaRender30s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AubioPitch30s(benchmark::State& state) {
    const std::vector<std::string> argv = {"aubiopitch", "-p", "yin", "-i", take_wav()};
    for (auto _ : state)
        if (!zunt::bench::run_quietly(argv)) return state.SkipWithError("aubiopitch failed");
}
BENCHMARK(BM_AubioPitch30s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
