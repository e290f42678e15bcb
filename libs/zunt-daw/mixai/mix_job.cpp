// The analysis job: every sounding track rendered alone on a private engine (workers share the
// list of tracks through an atomic position), then the whole mix as it plays, each render
// measured. Nothing here touches the live engine or its lock.

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "mixai/mix_assist.hpp"

namespace zunt::daw {
namespace {

// What the workers share; borrowed from the job thread, which waits for them.
struct WorkerContext {
    explicit WorkerContext(const MixJobInput& in) : input(in) {}
    const MixJobInput& input;
    std::vector<std::size_t> tracks;  // measured, ascending
    std::vector<bool> sounded;        // by track index: heard in the full mix (mute and solo)
    double beats = 0;                 // rendered from beat 0 up to here
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex results_mutex;
    std::vector<TrackMeasure> results;  // in completion order
};

OfflineRender song_render(double beats, const std::atomic<bool>& cancel) {
    return {.start = 0, .end = beats, .tail = 1.0, .scale = 1000, .cancel = &cancel};
}

// The same render as the full mix's, into a worker's own buffer, which keeps its pages from one
// track to the next (a fresh buffer per track spends much of the render faulting pages in). False
// when cancelled, or when the render is longer than the full mix's may be (which then fails).
bool render_into(DawEngine& engine, double beats, const std::atomic<bool>& cancel,
                 std::vector<float>& out) {
    const OfflineRender job = song_render(beats, cancel);
    const std::uint64_t floats = 2 * offline_frames(engine, job);
    if (floats > (std::uint64_t{1} << 28)) return false;
    out.clear();
    out.reserve(static_cast<std::size_t>(floats));
    return engine_render_offline_to(
        engine, job, [&](std::span<const float> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
}

// Leaves only track `t` audible; the tracks that key it (routes into it) keep their clips but
// stay muted, every other track loses its clips. The master passes the sum through unchanged.
void isolate(Project& project, std::size_t t) {
    std::vector<bool> keys(project.tracks.size(), false);
    std::vector<bool> sources(project.tracks.size(), false);
    for (const Route& route : project.routes) {
        if (route.to == t && route.from < keys.size()) keys[route.from] = true;
        if (route.from < sources.size()) sources[route.from] = true;
    }
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        Track& track = project.tracks[i];
        track.muted = i != t;
        track.solo = false;
        if (i != t && !keys[i]) {
            track.clips.clear();
            track.session_clips.clear();
            // Muted and feeding no route, its sound goes nowhere: nothing of it need run.
            if (!sources[i]) {
                track.instrument.reset();
                track.effects.clear();
            }
        }
    }
    project.master_effects.clear();
    project.limiter = false;
    project.master_level = 1.0f;
}

void measure_worker(WorkerContext& ctx) {
    const MixJobInput& input = ctx.input;
    MixJob& job = *input.job;
    const std::size_t n = ctx.tracks.size();
    std::vector<float> samples;
    while (true) {
        const std::size_t p = ctx.next.fetch_add(1);
        if (p >= n || job.cancel.load()) return;
        const std::size_t t = ctx.tracks[p];
        // A single-threaded engine: the workers themselves spread the work over the machine.
        DawEngine engine(input.rate, 1);
        AudioMap audio = input.audio;
        engine_load_project(engine, input.snapshot, input.folder, audio);
        isolate(engine.project, t);
        if (render_into(engine, ctx.beats, job.cancel, samples)) {
            std::lock_guard lock(ctx.results_mutex);
            const std::uint64_t serial = t < input.serials.size() ? input.serials[t] : 0;
            ctx.results.push_back(
                {t, serial, mixai_analyse_tracks(samples, input.rate), ctx.sounded[t]});
        }
        const std::size_t f = ctx.finished.fetch_add(1) + 1;
        job.progress.store(static_cast<std::uint32_t>(900 * f / (n + 1)));
    }
}

void finish(MixJob& job, MixJobState state, std::string error, MixAnalysis analysis = {}) {
    std::lock_guard lock(job.mutex);
    job.state = state;
    job.error = std::move(error);
    job.analysis = std::move(analysis);
}

}  // namespace

void mix_analyse_job(MixJobInput input) {
    MixJob& job = *input.job;
    WorkerContext ctx(input);
    double seconds = 0;
    std::vector<std::string> soloed;
    {
        AudioMap audio = input.audio;
        const auto probe = job_engine_from_doc(input.snapshot, input.folder, input.rate, audio);
        const Project& project = probe->project;
        double content_end = 0;
        ctx.sounded = mix_tracks_audible(project.tracks);
        for (const Track& track : project.tracks)
            if (track.solo) soloed.push_back(track.name);
        for (std::size_t i = 0; i < project.tracks.size(); ++i) {
            const Track& track = project.tracks[i];
            for (const Clip& clip : track.clips)
                content_end = std::max(content_end, clip.start + clip.length);
            if (!track.clips.empty() || (track.instrument && !track.session_clips.empty()))
                ctx.tracks.push_back(i);
        }
        const double most = beats_lasting(project, 0, input.limit_seconds);
        ctx.beats = std::max(4.0, std::min(content_end, most));
        seconds = seconds_between(project, 0, ctx.beats);
    }
    if (ctx.tracks.empty()) {
        finish(job, MixJobState::failed, "there is nothing to analyse: no clips");
        return;
    }

    std::size_t workers = input.max_workers;
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = std::clamp<std::size_t>(workers, 1, ctx.tracks.size());
    std::string no_thread;
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        try {
            for (std::size_t w = 0; w < workers; ++w)
                threads.emplace_back([&ctx] { measure_worker(ctx); });
        } catch (const std::system_error& e) {
            // Fewer workers do the same work; none at all cannot.
            if (threads.empty()) no_thread = e.what();
        }
    }
    if (!no_thread.empty()) {
        finish(job, MixJobState::failed, no_thread);
        return;
    }
    if (job.cancel.load()) {
        finish(job, MixJobState::failed, "cancelled");
        return;
    }

    MixAnalysis analysis;
    {
        AudioMap audio = input.audio;
        const auto engine = job_engine_from_doc(input.snapshot, input.folder, input.rate, audio);
        auto samples = engine_render_offline(*engine, song_render(ctx.beats, job.cancel));
        // A stopped full mix would read as silence and mislead the plan: the run fails instead.
        if (!samples) {
            finish(job, MixJobState::failed, job.cancel.load() ? "cancelled" : samples.error());
            return;
        }
        analysis.master = mixai_analyse_tracks(*samples, input.rate);
    }
    analysis.tracks = std::move(ctx.results);
    std::ranges::sort(analysis.tracks, {}, &TrackMeasure::track);
    analysis.seconds = seconds;
    analysis.soloed = std::move(soloed);
    job.progress.store(1000);
    finish(job, MixJobState::done, {}, std::move(analysis));
}

}  // namespace zunt::daw
