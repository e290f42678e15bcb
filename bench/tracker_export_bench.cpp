// Exporting a project as tracker modules: 16 tracks at 48 kHz (8 "Zunt Synth X" lines over two
// octaves, 4 drum kits of 12 sounds, 4 audio tracks of 64 beats whose bars repeat every 4 beats),
// converted for XM, then IT, MOD, S3M and MPTM from one render context, as one `daw_trk_export`
// request does. The pool is held to 2 threads, as on a 2-core machine.
//
// Goals: the first format at most 10 s (`first_s`, the note and track renders are all made
// then), each further one at most 1 s (`further_s`, the slowest of the four: they reuse every
// render). Wall times, since the renders run side by side; `cpu_s` is the process's processor
// time for the whole request, for a loaded machine.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <oneapi/tbb/global_control.h>
#include <time.h>

#include <chrono>
#include <cmath>

#include "interchange/tracker_convert.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void add_track(Project& p, std::string name, std::string kind, std::vector<Note> notes) {
    Track t = track_new(std::move(name), TrackKind::Instrument, 0, instrument_create(kind, kRate));
    t.instrument_kind = std::move(kind);
    t.clips.push_back(testing::note_clip(0, 64, std::move(notes)));
    p.tracks.push_back(std::move(t));
}

// A bar of 4 beats at 120 BPM: a decaying tone on each beat and noise on the off-beats, repeated
// for 64 beats; `seed` varies the pitch per track.
std::vector<float> loop_audio(int seed) {
    const std::size_t bar = 96000;
    std::vector<float> one(2 * bar);
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(seed);
    for (std::size_t i = 0; i < bar; ++i) {
        const double beat_t = static_cast<double>(i % 24000) / kRate;
        const bool off = (i / 12000) % 2 == 1;
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * (off ? 0.3 : 0.0);
        const double tone = std::sin(6.283185307179586 * (110.0 + 20 * seed) * beat_t) * std::exp(-beat_t * 8);
        one[2 * i] = one[2 * i + 1] = static_cast<float>(0.5 * tone + n * std::exp(-beat_t * 30));
    }
    std::vector<float> all;
    for (int b = 0; b < 16; ++b) all.insert(all.end(), one.begin(), one.end());
    return all;
}

std::unique_ptr<DawEngine> song() {
    auto engine = std::make_unique<DawEngine>(kRate, 2);
    Project& p = engine->project;
    for (int t = 0; t < 8; ++t) {
        std::vector<Note> notes;
        for (int step = 0; step < 64; ++step)
            notes.push_back(testing::note(static_cast<std::uint8_t>(48 + (step * (t + 3)) % 25), step, 0.9, 0.8f));
        add_track(p, fmt::format("Lead {}", t + 1), "synth", std::move(notes));
    }
    for (int t = 0; t < 4; ++t) {
        std::vector<Note> notes;
        for (int step = 0; step < 128; ++step)
            notes.push_back(testing::note(static_cast<std::uint8_t>(36 + (step * (t + 5)) % 12), step * 0.5, 0.25, 0.9f));
        add_track(p, fmt::format("Kit {}", t + 1), "drums", std::move(notes));
    }
    for (int t = 0; t < 4; ++t) {
        Track track = track_new(fmt::format("Loop {}", t + 1), TrackKind::Audio, 0, nullptr);
        Clip clip = clip_new("loop", 0, 64);
        AudioContent a;
        a.audio = testing::audio_of(loop_audio(t), static_cast<std::uint32_t>(kRate));
        clip.content = std::move(a);
        track.clips.push_back(std::move(clip));
        p.tracks.push_back(std::move(track));
    }
    return engine;
}

void BM_TrackerExport(benchmark::State& state) {
    oneapi::tbb::global_control two(oneapi::tbb::global_control::max_allowed_parallelism, 2);
    double first = 0, further = 0, cpu = 0;
    std::size_t samples = 0;
    for (auto _ : state) {
        ExportRenderContext context;
        context.engine = song();
        context.rate = kRate;
        const double cpu0 = process_cpu_seconds();
        const TrackerFormat order[] = {TrackerFormat::Xm, TrackerFormat::It, TrackerFormat::Mod,
                                       TrackerFormat::S3m, TrackerFormat::Mptm};
        further = 0;
        for (std::size_t i = 0; i < std::size(order); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const TrackerExportModule m = project_to_tracker_module(context, order[i], {});
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (i == 0) {
                first = s;
                samples = m.samples.size();
            } else {
                further = std::max(further, s);
            }
            benchmark::DoNotOptimize(m.rows.data());
        }
        cpu = process_cpu_seconds() - cpu0;
    }
    state.counters["first_s"] = first;
    state.counters["further_s"] = further;
    state.counters["cpu_s"] = cpu;
    state.counters["xm_samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_TrackerExport)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
