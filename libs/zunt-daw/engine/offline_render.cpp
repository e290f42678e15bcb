// Rendering an engine's song faster than real time, piece by piece, through the same block render
// the sound card hears.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <limits>

#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/project_load.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kPieceFrames = 1024;
// A reader with room for more takes up to sixty-four pieces in one engine render: the tracks of a
// render run ahead of its mix and master bus, which only wait for each other at its end, so longer
// renders keep the pool's threads busier.
constexpr std::size_t kReadFrames = 64 * kPieceFrames;
constexpr double kMaxSeconds = 4 * 3600;
constexpr std::uint64_t kMaxBufferFloats = std::uint64_t{1} << 28;

void release_notes(Project& project) {
    for (Track& t : project.tracks) {
        if (t.instrument) t.instrument->all_notes_off();
        t.held_notes.clear();
    }
}

// An instrument made from its kind word alone (no file or configuration behind it) is made anew
// with the values it would save, as a loaded project would have it: no voice, generator or
// filter of an earlier render sounds on; so is a sampler, from its configuration. Others
// (SoundFonts, scripts) only release.
void renew_instrument(Track& track, float rate) {
    if (!track.instrument || track.instrument_kind == "sf2" || track.instrument_kind == "script")
        return;
    if (auto fresh = track.instrument->at_rest(rate)) {
        track.instrument = std::move(fresh);
        return;
    }
    auto fresh = instrument_create(track.instrument_kind, rate);
    if (!fresh || fresh->name() != track.instrument->name()) return;
    fresh->load_params(track.instrument->save_params());
    track.instrument = std::move(fresh);
}

// Every render starts from the state a freshly loaded project has, so that what it gives depends
// only on the project and the range: no instrument, effect, compressor or limiter keeps the sound
// of an earlier render or of live playback, and no route reads an output from before it.
void start_from_rest(DawEngine& engine) {
    for (Track& t : engine.project.tracks) {
        renew_instrument(t, engine.sample_rate);
        for (FxSlot& slot : t.effects) fx_slot_renew(slot, engine.sample_rate);
        t.meter[0] = t.meter[1] = 0;
    }
    for (FxSlot& slot : engine.project.master_effects) fx_slot_renew(slot, engine.sample_rate);
    engine.project.master_meter[0] = engine.project.master_meter[1] = 0;
    engine.limiter_gain = 1;
    engine.limiter_min = 1;
    engine.tracks.clear();
    // The song's position is counted afresh from where the render starts.
    engine.position_anchor = {};
}

double render_end(const OfflineRender& job) {
    if (std::isnan(job.start)) return job.end;
    return std::isnan(job.end) ? job.start : std::max(job.end, job.start);
}

double render_seconds(const DawEngine& engine, const OfflineRender& job) {
    const double length = seconds_between(engine.project, job.start, render_end(job)) + job.tail;
    return std::isfinite(length) ? std::clamp(length, 0.0, kMaxSeconds) : 0.0;
}

}  // namespace

std::uint64_t offline_frames(const DawEngine& engine, const OfflineRender& job) {
    const double frames = static_cast<double>(engine.sample_rate) * render_seconds(engine, job);
    if (!(frames > 0)) return 0;
    if (frames >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

OfflineSource::OfflineSource(DawEngine& engine, const OfflineRender& job)
    : engine_(engine), job_(job) {
    engine.project.loop_on = false;
    release_notes(engine.project);
    start_from_rest(engine);
    engine.offline = true;
    engine.song_position = job.start;
    engine.playing = true;
    frames_ = offline_frames(engine, job);
    // Every offline render plays its clips' stretched audio as it will sound, never the
    // unprocessed audio live playback falls back on while a rendition is being made.
    const double last = render_end(job) + beats_lasting(engine.project, render_end(job), job.tail);
    renditions_ = hold_offline_renditions(engine.project, job.start,
                                          std::isnan(last) ? INFINITY : last, job.cancel,
                                          job.rendition_floats);
    engine.held_renditions = &renditions_.table();
    for (const std::string& problem : renditions_.problems())
        fmt::print(stderr, "render: {}\n", problem);
}

OfflineSource::~OfflineSource() {
    if (rendering_.valid()) rendering_.wait();
    if (engine_.held_renditions == &renditions_.table()) engine_.held_renditions = nullptr;
}

void OfflineSource::wait() {
    if (rendering_.valid()) rendering_.get();
}

bool OfflineSource::cancel_asked() const {
    return job_.cancel && job_.cancel->load(std::memory_order_relaxed);
}

void OfflineSource::render_piece(std::span<float> piece) {
    std::ranges::fill(piece, 0.0f);
    engine_render_block(engine_, piece);
    done_ += piece.size() / 2;
    if (job_.progress) {
        const double share = static_cast<double>(done_) * job_.scale / static_cast<double>(frames_);
        job_.progress->store(static_cast<std::uint32_t>(share), std::memory_order_relaxed);
    }
}

Result<std::size_t> OfflineSource::read(std::span<float> out) {
    wait();
    // What was rendered ahead first, then pieces rendered here; the cancel is looked at before
    // each.
    std::size_t filled = 0;
    while (out.size() - filled >= 2 && (ahead_at_ < ahead_end_ || done_ < frames_)) {
        if (cancel_asked()) {
            cancelled_ = true;
            return fail("cancelled");
        }
        if (ahead_at_ < ahead_end_) {
            const std::size_t n =
                std::min((out.size() - filled) & ~std::size_t{1}, ahead_end_ - ahead_at_);
            std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(ahead_at_), n,
                        out.begin() + static_cast<std::ptrdiff_t>(filled));
            ahead_at_ += n;
            filled += n;
            continue;
        }
        const std::size_t room = std::min((out.size() - filled) / 2, kReadFrames);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(room, frames_ - done_));
        render_piece(out.subspan(filled, n * 2));
        filled += n * 2;
    }
    // A reader of whole renders gets its next one rendered while it writes this one.
    if (out.size() / 2 >= kReadFrames && ahead_at_ == ahead_end_ && done_ < frames_ &&
        !cancel_asked()) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kReadFrames, frames_ - done_));
        ahead_.resize(2 * kReadFrames);
        ahead_at_ = 0;
        ahead_end_ = 2 * n;
        rendering_ = std::async(std::launch::async,
                                [this] { render_piece(std::span(ahead_).first(ahead_end_)); });
    }
    return filled;
}

bool engine_render_offline_to(DawEngine& engine, const OfflineRender& job,
                              const std::function<void(std::span<const float>)>& sink) {
    OfflineSource source(engine, job);
    std::array<float, kPieceFrames * 2> piece{};
    for (;;) {
        auto n = source.read(piece);
        if (!n) return false;
        if (*n == 0) break;
        sink(std::span<const float>(piece.data(), *n));
    }
    release_notes(engine.project);
    return true;
}

Result<void> engine_render_range(DawEngine& engine, double from, double to, double tail,
                                 const std::function<Result<void>(AudioSource&)>& consume,
                                 std::vector<std::string>* problems) {
    const bool playing = engine.playing;
    const double position = engine.song_position;
    const double clock = engine.launcher_clock;
    const bool loop = engine.project.loop_on;
    OfflineRender job;
    job.start = from;
    job.end = to;
    job.tail = std::max(0.0, tail);
    OfflineSource source(engine, job);
    if (problems) *problems = source.problems();
    Result<void> written = consume(source);
    source.wait();
    release_notes(engine.project);
    engine.offline = false;
    engine.playing = playing;
    engine.song_position = position;
    engine.launcher_clock = clock;
    engine.project.loop_on = loop;
    return written;
}

Result<std::vector<float>> engine_render_offline(DawEngine& engine, const OfflineRender& job) {
    const std::uint64_t frames = offline_frames(engine, job);
    if (frames > kMaxBufferFloats / 2)
        return fail(fmt::format("render too long: {:.0f} s", render_seconds(engine, job)));
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(frames * 2));
    const bool done = engine_render_offline_to(engine, job, [&](std::span<const float> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    if (!done) return fail("render cancelled");
    return out;
}

}  // namespace zunt::daw
