// The engine's construction, its worker arena and the block render: the sub-block loop that
// schedules, automates, renders the tracks wave by wave, runs the master bus and advances time.
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>

#include "render_parts.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

using detail::SubBlock;

// The engine's own arena: tracks of a wave are spread over its threads only.
class EnginePool {
  public:
    // Zero threads means the default concurrency TBB reports, but at least one.
    explicit EnginePool(std::size_t threads)
        : threads_(threads == 0
                       ? static_cast<std::size_t>(std::max(1, tbb::info::default_concurrency()))
                       : threads),
          arena_(static_cast<int>(threads_)) {}

    std::size_t threads() const { return threads_; }

    template <typename Body>
    void for_each(std::size_t count, const Body& body) {
        // The loop runs inside the arena to stay on its threads, and isolation keeps a thread that
        // waits for the loop from picking up outside tasks. The call returns once each body has
        // run.
        arena_.execute([&] {
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { body(i); });
            });
        });
    }

  private:
    // Declared before the arena, because members are initialised in this order and the arena is
    // sized from it.
    std::size_t threads_;
    tbb::task_arena arena_;
};

DawEngine::DawEngine(float rate, std::size_t threads)
    : sample_rate(rate), pool(std::make_unique<EnginePool>(threads)) {
    mix.reserve(kSubBlockSamples);
}

// Defined here, where EnginePool is a complete type, as the owning pointer needs that to delete
// it.
DawEngine::~DawEngine() = default;

std::size_t DawEngine::pool_threads() const { return pool->threads(); }

// Only grows: after tracks are removed, the surplus runtimes stay, so engine.tracks can be longer
// than the project's list. Buffers are reserved here, ahead of the rendering.
void engine_sync_track_state(DawEngine& engine) {
    const std::size_t count = engine.project.tracks.size();
    if (engine.launcher_playing.size() < count) engine.launcher_playing.resize(count);
    if (engine.launcher_queued.size() < count) engine.launcher_queued.resize(count);
    if (engine.session_record.size() < count) engine.session_record.resize(count);
    while (engine.tracks.size() < count) {
        TrackRuntime& rt = engine.tracks.emplace_back();
        rt.scratch.reserve(kSubBlockSamples);
        rt.output.reserve(kSubBlockSamples);
        rt.next.reserve(kSubBlockSamples);
        rt.modulator.reserve(kSubBlockSamples);
    }
}

namespace {

// Here n counts interleaved floats and f stereo frames. The tempo at the start position holds for
// the whole sub-block: at 120 bpm and 48000 Hz a frame is 120 / 60 / 48000 = 1/24000 beat, so 480
// frames move the position by 0.02 beats.
SubBlock sub_block_windows(const DawEngine& engine, std::size_t n) {
    SubBlock sb;
    sb.n = n;
    sb.f = n / 2;
    sb.pos = engine.song_position;
    const double rate = engine.sample_rate;
    sb.bpf = tempo_at(engine.project, sb.pos) / 60.0 / rate;
    sb.bpf0 = engine.project.bpm / 60.0 / rate;
    sb.spb0 = 60.0 / engine.project.bpm;
    sb.end = sb.pos + static_cast<double>(sb.f) * sb.bpf;
    sb.clock = engine.launcher_clock;
    sb.clock_end = sb.clock + static_cast<double>(sb.f) * sb.bpf;
    sb.arrangement = engine.playing && (engine.offline || !engine.project.session_only);
    sb.launcher = engine.playing && !engine.offline;
    return sb;
}

// Mute wins over solo: a track that is both stays silent. Needs a runtime for each project track,
// so the sync has to come first.
void mark_audible(DawEngine& engine) {
    const auto& tracks = engine.project.tracks;
    const bool any_solo = std::any_of(tracks.begin(), tracks.end(), [](auto& t) { return t.solo; });
    for (std::size_t i = 0; i < tracks.size(); ++i)
        engine.tracks[i].audible = !tracks[i].muted && (!any_solo || tracks[i].solo);
}

void render_wave(DawEngine& engine, const std::vector<std::size_t>& wave, const SubBlock& sb) {
    // One or two tracks are rendered on the calling thread, without going through the arena.
    if (wave.size() < 3) {
        for (std::size_t t : wave) detail::render_track(engine, t, sb);
    } else {
        engine.pool->for_each(wave.size(),
                              [&](std::size_t k) { detail::render_track(engine, wave[k], sb); });
    }
    // Mixing waits until the whole wave is rendered and follows the wave's order, so threads never
    // add to the mix at once and the float sum does not depend on their timing. Inaudible tracks
    // still get their peak and output updated.
    for (std::size_t t : wave) {
        TrackRuntime& rt = engine.tracks[t];
        rt.peak = rt.next_peak;
        if (rt.audible) {
            const std::size_t len = std::min(rt.next.size(), engine.mix.size());
            for (std::size_t s = 0; s < len; ++s) engine.mix[s] += rt.next[s];
        }
        std::swap(rt.output, rt.next);
    }
}

// The sample counter runs on while stopped; the song position and launcher clock do not. On
// reaching the loop end the position is set to the loop start itself, so with a loop from 4 to 8
// an end at 8.01 gives 4, not 4.01. The launcher clock does not loop.
void advance(DawEngine& engine, const SubBlock& sb) {
    engine.sample_counter += sb.f;
    if (!engine.playing) return;
    engine.song_position = sb.end;
    engine.launcher_clock = sb.clock_end;
    const Project& p = engine.project;
    if (!engine.offline && p.loop_on && p.loop_end <= engine.song_position)
        engine.song_position = p.loop_start < 0 ? 0 : p.loop_start;
}

}  // namespace

void engine_render_block(DawEngine& engine, std::span<float> stereo) {
    if (stereo.empty()) return;
    std::fill(stereo.begin(), stereo.end(), 0.0f);
    for (std::size_t at = 0; at + 1 < stereo.size(); at += kSubBlockSamples) {
        // The mask keeps n to whole stereo frames; an odd last float keeps the zero filled in
        // above.
        const std::size_t n = std::min(kSubBlockSamples, (stereo.size() - at) & ~std::size_t{1});
        const SubBlock sb = sub_block_windows(engine, n);
        engine_sync_track_state(engine);
        engine.mix.assign(n, 0.0f);
        if (engine.playing) detail::apply_automation(engine, sb);
        detail::update_render_order(engine);
        mark_audible(engine);
        // Cleared before the new triggers are collected, otherwise those of the last sub-block
        // would fire again.
        for (TrackRuntime& rt : engine.tracks) rt.triggers.clear();
        detail::collect_duck_triggers(engine, sb);
        for (const auto& wave : engine.render_waves) render_wave(engine, wave, sb);
        detail::run_master_bus(engine, stereo.subspan(at, n), sb);
        advance(engine, sb);
    }
}

}  // namespace zunt::daw
