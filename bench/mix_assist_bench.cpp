// The mix assistant. The analysis job over 16 Zunt Synth X tracks of a 150-second song (300 beats
// at 120 bpm) with 1, 2 and 4 workers: wall time per run (the goal is that more workers bring it
// down) and the processor time of the whole process. The plan and the apply over 64 analysed
// tracks, the work done under the engine lock (goal: at most 20 ms each); cpu_ms is the calling
// thread's processor time. No peer program does this work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "cpu_time.hpp"
#include "mixai/mix_assist.hpp"

namespace {

using namespace zunt::daw;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

ProjectDoc sixteen_tracks() {
    ProjectDoc doc = project_doc_new();
    doc.tempo_bpm = 120;
    for (int t = 0; t < 16; ++t) {
        TrackDoc track;
        track.name = "Synth";
        track.kind = "instrument";
        track.instrument = "synth";
        track.level = 0.8f;
        ClipDoc clip;
        clip.len = 300;
        for (int beat = 0; beat < 300; ++beat) {
            NoteDoc note;
            note.start = beat + 0.25 * (t % 4);
            note.len = 0.5;
            note.key = static_cast<std::uint8_t>(36 + 3 * t + beat % 5);
            note.vel = 0.7f;
            clip.midi_notes.push_back(note);
        }
        track.clips.push_back(std::move(clip));
        doc.tracks.push_back(std::move(track));
    }
    return doc;
}

void BM_MixAnalyseJob(benchmark::State& bench) {
    const ProjectDoc doc = sixteen_tracks();
    double cpu = 0;
    std::size_t runs = 0;
    for (auto _ : bench) {
        MixJobInput input;
        input.snapshot = doc;
        input.job = std::make_shared<MixJob>();
        input.max_workers = static_cast<std::size_t>(bench.range(0));
        const auto job = input.job;
        const double t0 = process_cpu_seconds();
        mix_analyse_job(std::move(input));
        cpu += process_cpu_seconds() - t0;
        ++runs;
        if (job->state != MixJobState::done || job->analysis.tracks.size() != 16)
            bench.SkipWithError("the job did not measure every track");
    }
    bench.counters["cpu_s"] = runs ? cpu / static_cast<double>(runs) : 0;
}
BENCHMARK(BM_MixAnalyseJob)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

std::vector<MixTrackRow> sixty_four_rows(const Project& project) {
    std::vector<MixTrackRow> rows;
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        MixTrackRow row;
        row.index = i;
        row.serial = project.tracks[i].serial;
        row.name = "Track";
        row.role = static_cast<MixRole>(i % 8);
        row.measure.active_db = -35 + static_cast<float>(i % 20);
        row.measure.rms_db = row.measure.active_db - 3;
        row.measure.activity = 0.8f;
        row.measure.crest_db = 16;
        for (float& band : row.measure.bands) band = -5;
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_MixPlanAndApply64(benchmark::State& bench) {
    double plan_cpu = 0, apply_cpu = 0;
    std::size_t calls = 0, moves = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Project project;
        project.tracks.resize(64);
        const auto rows = sixty_four_rows(project);
        bench.ResumeTiming();
        double t0 = zunt::bench::thread_cpu_seconds();
        const auto plan = mix_plan(rows, MixStyle{}, 0.9f, -20);
        plan_cpu += zunt::bench::thread_cpu_seconds() - t0;
        t0 = zunt::bench::thread_cpu_seconds();
        moves = mix_apply(project, plan, {}, 48000);
        apply_cpu += zunt::bench::thread_cpu_seconds() - t0;
        ++calls;
    }
    bench.counters["moves"] = static_cast<double>(moves);
    bench.counters["plan_cpu_ms"] = calls ? plan_cpu / static_cast<double>(calls) * 1000 : 0;
    bench.counters["apply_cpu_ms"] = calls ? apply_cpu / static_cast<double>(calls) * 1000 : 0;
}
BENCHMARK(BM_MixPlanAndApply64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
