// Rendering an engine's song faster than real time, piece by piece, through the same block render
// the sound card hears.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "zunt/daw/project_load.hpp"

namespace zunt::daw {
namespace {

// Also the interval at which a cancel is noticed and progress is stored: about 21 ms of sound at
// 48000 frames a second.
constexpr std::size_t kPieceFrames = 1024;
constexpr double kMaxSeconds = 4 * 3600;
constexpr std::uint64_t kMaxBufferFloats = std::uint64_t{1} << 28;

void release_notes(Project& project) {
    for (Track& t : project.tracks) {
        if (t.instrument) t.instrument->all_notes_off();
        t.held_notes.clear();
    }
}

// Seconds from `start` to `end` through the tempo map.
double seconds_between(const Project& project, double start, double end) {
    // Written as a negation so that a NaN bound gives 0 as well as an empty or backward span.
    if (!(start < end)) return 0;
    double tempo = tempo_at(project, start);
    double position = start;
    double seconds = 0;
    // Needs the points in ascending beat order. With 120 bpm at beat 0 and 60 bpm at beat 4, beats
    // 0 to 8 take 4 * 60 / 120 + 4 * 60 / 60 = 6 s.
    for (const TempoPoint& p : project.tempo_map) {
        if (p.beat > position && p.beat < end) {
            seconds += (p.beat - position) * 60.0 / tempo;
            tempo = p.bpm;
            position = p.beat;
        }
    }
    return seconds + (end - position) * 60.0 / tempo;
}

// With either bound NaN the song part comes out as 0 seconds, and only the tail is rendered.
double render_end(const OfflineRender& job) {
    if (std::isnan(job.start)) return job.end;
    return std::isnan(job.end) ? job.start : std::max(job.end, job.start);
}

// An infinite or NaN length gives 0, not the maximum; only finite lengths are clamped.
double render_seconds(const DawEngine& engine, const OfflineRender& job) {
    const double length = seconds_between(engine.project, job.start, render_end(job)) + job.tail;
    return std::isfinite(length) ? std::clamp(length, 0.0, kMaxSeconds) : 0.0;
}

}  // namespace

std::uint64_t offline_frames(const DawEngine& engine, const OfflineRender& job) {
    const double frames = static_cast<double>(engine.sample_rate) * render_seconds(engine, job);
    if (!(frames > 0)) return 0;
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so it saturates first.
    if (frames >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

bool engine_render_offline_to(DawEngine& engine, const OfflineRender& job,
                              const std::function<void(std::span<const float>)>& sink) {
    // The frame count below measures a straight run from start to end, which a looping transport
    // would not follow.
    engine.project.loop_on = false;
    release_notes(engine.project);
    engine.offline = true;
    engine.song_position = job.start;
    engine.playing = true;
    const std::uint64_t frames = offline_frames(engine, job);
    std::array<float, kPieceFrames * 2> piece{};
    for (std::uint64_t done = 0; done < frames;) {
        if (job.cancel && job.cancel->load(std::memory_order_relaxed)) return false;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceFrames, frames - done));
        const std::span<float> out(piece.data(), n * 2);
        // The array is reused, so without this the block render would start on the previous
        // piece's samples.
        std::ranges::fill(out, 0.0f);
        engine_render_block(engine, out);
        sink(out);
        done += n;
        if (job.progress) {
            // A share of job.scale: half the frames done with a scale of 1000 stores 500.
            const double share = static_cast<double>(done) * job.scale / static_cast<double>(frames);
            job.progress->store(static_cast<std::uint32_t>(share), std::memory_order_relaxed);
        }
    }
    release_notes(engine.project);
    return true;
}

Result<std::vector<float>> engine_render_offline(DawEngine& engine, const OfflineRender& job) {
    const std::uint64_t frames = offline_frames(engine, job);
    // Two floats per frame, so the limit is 2^27 frames, about 2796 s at 48000. The check comes
    // before the engine is touched.
    if (frames > kMaxBufferFloats / 2)
        return fail(fmt::format("render too long: {:.0f} s", render_seconds(engine, job)));
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(frames * 2));
    const bool done = engine_render_offline_to(engine, job, [&](std::span<const float> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    // The pieces gathered so far are dropped; a caller gets the whole render or an error.
    if (!done) return fail("render cancelled");
    return out;
}

}  // namespace zunt::daw
