// The mix assistant's analysis job over 16 Zunt Synth X tracks of a 150-second song (300 beats at
// 120 bpm) with 1, 2 and 4 workers: wall time per run (more workers should bring it down on an
// idle machine) and cpu_s, the processor time of the whole process. No peer program does this
// work. The plan and the apply under the engine lock: mix_bench.cpp.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
