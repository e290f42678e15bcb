// The vocal editor on the 3-minute sung take of sung_take.hpp (vocal_bench.cpp's).
// Goal: the analysis (pitch track and loudness envelope) and the render of an edit (every other
// note two semitones up, vibrato on) at most 3 s together on one core; beside them the peers
// `aubiopitch -p yin` and `rubberband -p 1` on the same take as whole programs. BM_VeditBuiltins
// runs the script path (analyse a fresh copy of the file, edit, render, save) while a watcher
// thread on another core (ZUNT_WATCHER_CORE, default 6; the script thread on ZUNT_BENCH_CORE,
// default 5) polls the engine lock and reports the longest stretch it found it held
// (`lock_max_ms`; the goal is under 1 ms).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "api/api_vocal_edit.hpp"
#include "platform/audio/fake_audio.hpp"
#include "run_quietly.hpp"
#include "sung_take.hpp"
#include "temp_folder.hpp"
#include "vocal/vocal_edit.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

constexpr double kRate = zunt::bench::kSungRate;

const std::vector<float>& take() {
    static const std::vector<float> stereo = [] {
        const std::vector<float> mono = zunt::bench::sung_take_mono(180);
        std::vector<float> out(2 * mono.size());
        for (std::size_t i = 0; i < mono.size(); ++i) out[2 * i] = out[2 * i + 1] = mono[i];
        return out;
    }();
    return stereo;
}

std::filesystem::path folder() {
    static const std::filesystem::path f = zunt::bench::temp_folder("zunt-vedit-bench");
    return f;
}

const std::string& take_wav() {
    static const std::string path = [] {
        const std::string p = (folder() / "take.wav").string();
        AudioFileSettings settings;
        settings.sample_rate = static_cast<float>(kRate);
        settings.bit_depth = 32;
        if (!write_audio_file(settings, take(), p)) std::abort();
        return p;
    }();
    return path;
}

VocalEditState edited(const VocalEditAnalysis& analysis) {
    VocalEditState s;
    s.notes = vocal_edit_notes_from_vocal(vocal_notes_from_pitch(analysis.pitch_track), analysis);
    for (std::size_t i = 0; i < s.notes.size(); i += 2) s.notes[i].shift = 2;
    s.vdepth = 20;
    return s;
}

void BM_VeditAnalyseAndRender(benchmark::State& state) {
    benchmark::DoNotOptimize(take().data());  // the take is made before the clock runs
    for (auto _ : state) {
        const VocalEditAnalysis analysis = vocal_edit_analysis_of(take(), kRate);
        const VocalEditState s = edited(analysis);
        auto out = vocal_edit_render_samples(take(), kRate, analysis, s);
        if (!out) return state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out->data());
        state.counters["notes"] = static_cast<double>(s.notes.size());
    }
}

void BM_VeditRenderOnly(benchmark::State& state) {
    const VocalEditAnalysis analysis = vocal_edit_analysis_of(take(), kRate);
    const VocalEditState s = edited(analysis);
    for (auto _ : state) {
        auto out = vocal_edit_render_samples(take(), kRate, analysis, s);
        benchmark::DoNotOptimize(out->data());
    }
}

void pin_to(int cpu) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(cpu, &cpus);
    pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
}

DawResult vcall(DawState& st, std::string_view name, std::vector<DawValue> args) {
    return daw_call(st, name, args);
}

void BM_VeditBuiltins(benchmark::State& state) {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto st = daw_state_new(audio_engine_open({}, std::nullopt, none));
    st->project_path = (folder() / "song.zunt").string();
    DawEngine& engine = *st->output->engine;
    const auto N = [](double x) { return DawValue::num(x); };
    // The script thread on the core given by ZUNT_BENCH_CORE (default 5), apart from the watcher.
    const char* main_core = std::getenv("ZUNT_BENCH_CORE");
    pin_to(main_core ? std::atoi(main_core) : 5);
    double longest = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh path each time, so the analysis is not the cache's.
        const std::string copy = (folder() / ("take" + std::to_string(run++) + ".wav")).string();
        std::filesystem::copy_file(take_wav(), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        auto audio = audio_map_get(copy, st->audio_map);
        {
            std::lock_guard hold(engine.lock);
            engine.project.tracks.clear();
            Track t = track_new("Lead", TrackKind::Audio, 0, nullptr);
            Clip c = clip_new("take", 0, 400);
            c.content = AudioContent{.audio = *audio};
            t.clips.push_back(std::move(c));
            engine.project.tracks.push_back(std::move(t));
        }
        std::atomic<bool> done = false;
        std::thread watcher([&] {
            const char* core = std::getenv("ZUNT_WATCHER_CORE");
            pin_to(core ? std::atoi(core) : 6);
            // Spins on try_lock: a blocked lock() would add the wake-up's latency to the figure.
            using clock = std::chrono::steady_clock;
            while (!done) {
                if (engine.lock.try_lock()) {
                    engine.lock.unlock();
                    continue;
                }
                const auto from = clock::now();
                while (!engine.lock.try_lock()) {
                }
                const auto held = clock::now() - from;
                engine.lock.unlock();
                longest =
                    std::max(longest, std::chrono::duration<double, std::milli>(held).count());
            }
        });
        state.ResumeTiming();
        const DawResult notes = vcall(*st, "daw_ve_analyze", {N(0), N(0)});
        vcall(*st, "daw_ve_set",
              {N(0), N(0), DawValue::str("0,2,4,6,8,10,12,14"), DawValue::str("dshift"), N(2)});
        vcall(*st, "daw_ve_opt", {N(0), N(0), DawValue::str("vdepth"), N(20)});
        const DawResult r = vcall(*st, "daw_ve_render", {N(0), N(0)});
        state.PauseTiming();
        done = true;
        watcher.join();
        if (!r.value.as_list() || r.value.as_list()->front() != DawValue::num(1))
            return state.SkipWithError("render failed");
        state.counters["notes"] = notes.value.as_num() ? *notes.value.as_num() : -1;
        state.ResumeTiming();
    }
    state.counters["lock_max_ms"] = longest;
}

// What every editing builtin does around its edit, on the take's 360 notes: the clip's state read
// out of the meta list and written back (the lock is held only to copy the texts).
void BM_VeditStateRoundTrip(benchmark::State& state) {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto st = daw_state_new(audio_engine_open({}, std::nullopt, none));
    DawEngine& engine = *st->output->engine;
    const VocalEditAnalysis analysis = vocal_edit_analysis_of(take(), kRate);
    VocalEditState s = edited(analysis);
    s.src = take_wav();
    {
        Track t = track_new("Lead", TrackKind::Audio, 0, nullptr);
        Clip c = clip_new("take", 0, 400);
        c.tag = "ved:1";
        c.content = AudioContent{};
        t.clips.push_back(std::move(c));
        engine.project.tracks.push_back(std::move(t));
        vocal_edit_state_write(engine.project.meta, "1", s);
    }
    for (auto _ : state) {
        auto ctx = vocal_edit_context(engine, 0, 0);
        vocal_edit_save(*st, engine, ctx->id, ctx->state);
        benchmark::DoNotOptimize(ctx->state.notes.data());
    }
    state.counters["notes"] = static_cast<double>(s.notes.size());
}

void BM_Program(benchmark::State& state, std::vector<std::string> argv) {
    const std::string out = (folder() / "out.wav").string();
    for (std::string& a : argv) {
        if (a == "IN") a = take_wav();
        if (a == "OUT") a = out;
    }
    for (auto _ : state)
        if (!zunt::bench::run_quietly(argv))
            return state.SkipWithError((argv[0] + " failed").c_str());
}

BENCHMARK(BM_VeditAnalyseAndRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VeditRenderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VeditStateRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VeditBuiltins)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Program, aubiopitch_yin,
                  std::vector<std::string>{"aubiopitch", "-p", "yin", "-i", "IN"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, rubberband_p1,
                  std::vector<std::string>{"rubberband", "-p", "1", "IN", "OUT"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
