// The engine's construction, its worker arena and the block render: the sub-block loop that
// schedules, automates, renders the tracks wave by wave, runs the master bus and advances time.
// Offline, with no route between tracks, a block is rendered as one batch instead: the transport
// is stepped through all its sub-blocks first, then the tracks render the batch in chunks of a few
// sub-blocks, each track's chunks in order, and a chunk's mix and master bus run (sub-block by
// sub-block, in track order) as soon as every track has rendered it and the chunk before it is
// mixed. The serial master bus of one chunk thus overlaps the tracks' render of the next ones, and
// the samples are those of the sub-block loop.
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "denormals.hpp"
#include "render_parts.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/launcher.hpp"
#include "zunt/daw/pool_share.hpp"

namespace zunt::daw {

using detail::SubBlock;

// The engine's own arena: tracks of a wave are spread over its threads only.
class EnginePool {
  public:
    explicit EnginePool(std::size_t threads)
        : threads_(threads == 0
                       ? static_cast<std::size_t>(std::max(1, tbb::info::default_concurrency()))
                       : threads),
          arena_(static_cast<int>(threads_)) {}

    std::size_t threads() const { return threads_; }

    template <typename Body>
    void for_each(std::size_t count, const Body& body) {
        arena_.execute([&] {
            tbb::this_task_arena::isolate([&] {
                // One task per track: tracks differ widely in cost, so each may be stolen alone.
                tbb::parallel_for(
                    tbb::blocked_range<std::size_t>(0, count, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                        const detail::DenormalsFlushed flushed;
                        for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
                    },
                    tbb::simple_partitioner());
            });
        });
    }

    // Runs `fn` inside the arena (its tasks spread over the arena's threads only), the calling
    // thread taking part.
    template <typename Fn>
    void run(const Fn& fn) {
        arena_.execute([&] { tbb::this_task_arena::isolate(fn); });
    }

  private:
    std::size_t threads_;
    tbb::task_arena arena_;
};

DawEngine::DawEngine(float rate, std::size_t threads)
    : sample_rate(rate), pool(std::make_unique<EnginePool>(threads)) {
    mix.reserve(kSubBlockSamples);
}

DawEngine::~DawEngine() = default;

std::size_t DawEngine::pool_threads() const { return pool->threads(); }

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
        rt.ahead.reserve(detail::kAheadBlocks * kSubBlockSamples);
    }
}

namespace {

// Whether the live loop sends the song back from its end.
bool looping(const DawEngine& engine) {
    return !engine.offline && engine.project.loop_on;
}

SubBlock sub_block_windows(DawEngine& engine, std::size_t n) {
    SubBlock sb;
    sb.n = n;
    sb.f = n / 2;
    sb.pos = engine.song_position;
    sb.tempo = &engine.tempo_timeline;
    sb.held = engine.offline ? engine.held_renditions : nullptr;
    sb.bpf = sb.tempo->beats_per_frame(sb.pos);
    // The window's end is the beat the song reaches in all the frames played since its position
    // was last set (a tempo point inside the sub-block takes effect at its beat). A position set
    // from outside, or a new tempo map, starts the count again there.
    auto& anchor = engine.position_anchor;
    if (anchor.written != sb.pos || anchor.tempo != sb.tempo->changes()) {
        anchor.beat = sb.pos;
        anchor.frames = 0;
        anchor.tempo = sb.tempo->changes();
    }
    const auto frames = static_cast<double>(anchor.frames + sb.f);
    sb.end = anchor.beat + sb.tempo->beats_over(anchor.beat, frames);
    // A loop's end inside the window closes it: nothing at or after the end starts before the
    // song goes back.
    const Project& p = engine.project;
    if (looping(engine) && p.loop_end > sb.pos && p.loop_end < sb.end) sb.end = p.loop_end;
    // The launcher clock never loops or seeks: it moves on by the sub-block's beats.
    sb.clock = engine.launcher_clock;
    sb.clock_end = sb.clock + sb.tempo->beats_over(sb.pos, static_cast<double>(sb.f));
    sb.counter = engine.sample_counter;
    sb.arrangement = engine.playing && (engine.offline || !engine.project.session_only);
    sb.launcher = engine.playing && !engine.offline;
    return sb;
}

void mark_audible(DawEngine& engine) {
    const auto& tracks = engine.project.tracks;
    const bool any_solo = std::any_of(tracks.begin(), tracks.end(), [](auto& t) { return t.solo; });
    for (std::size_t i = 0; i < tracks.size(); ++i)
        engine.tracks[i].audible = !tracks[i].muted && (!any_solo || tracks[i].solo);
}

void render_wave(DawEngine& engine, const std::vector<std::size_t>& wave, const SubBlock& sb) {
    if (wave.size() < 3) {
        for (std::size_t t : wave) detail::render_track(engine, t, sb);
    } else {
        engine.pool->for_each(wave.size(),
                              [&](std::size_t k) { detail::render_track(engine, wave[k], sb); });
    }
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

void advance(DawEngine& engine, const SubBlock& sb) {
    engine.sample_counter += sb.f;
    if (!engine.playing) return;
    engine.song_position = sb.end;
    engine.position_anchor.frames += sb.f;  // from the anchor the window was worked out from
    engine.launcher_clock = sb.clock_end;
    const Project& p = engine.project;
    // A loop's end on the sub-block's edge counts as reached, whichever way the position rounds.
    auto& anchor = engine.position_anchor;
    if (looping(engine) && p.loop_end - detail::kOnEdgeFrames * sb.bpf <= engine.song_position) {
        engine.song_position = p.loop_start < 0 ? 0 : p.loop_start;
        anchor.beat = engine.song_position;
        anchor.frames = 0;
    }
    anchor.written = engine.song_position;
}

// The most samples one batch takes: whole sub-blocks, so a longer block is cut where the sub-block
// loop cuts it anyway. Long, since the pool's threads wait for each other at a batch's end; each
// track's batch buffer then takes half a megabyte.
constexpr std::size_t kBatchSamples = 1024 * kSubBlockSamples;
// Sub-blocks per chunk of the batch pipeline: small enough that the last chunk's master bus, which
// nothing overlaps, is a small part of the batch; large enough that a task outweighs its launch.
constexpr std::size_t kChunkBlocks = 8;

// The sub-blocks of a block, as the sub-block loop cuts it.
std::size_t sub_block_size(std::size_t samples, std::size_t at) {
    return std::min(kSubBlockSamples, (samples - at) & ~std::size_t{1});
}

// A batch needs tracks that read nothing of each other (no valid route) and automation that no
// hand change holds back (the touched list only shrinks with the sample counter).
bool batch_allowed(const DawEngine& engine) {
    if (!engine.offline || !engine.playing || !engine.offline_batches || !engine.touched.empty())
        return false;
    const std::size_t count = engine.project.tracks.size();
    return std::none_of(engine.project.routes.begin(), engine.project.routes.end(),
                        [&](const Route& r) { return detail::route_valid(r, count); });
}

// One batch of sub-blocks cut into chunks. Every sub-block but the last is whole, so sub-block i
// starts at sample i * kSubBlockSamples of the block and of each track's batch buffer.
struct Batch {
    DawEngine& engine;
    std::span<float> stereo;
    std::vector<SubBlock> blocks;
    std::vector<std::size_t> tracks;  // in render order: the order of the mix

    std::size_t chunks() const { return (blocks.size() + kChunkBlocks - 1) / kChunkBlocks; }

    // Track t through the sub-blocks of chunk c, its outputs kept one after another.
    void render_chunk(std::size_t t, std::size_t c) const {
        TrackRuntime& rt = engine.tracks[t];
        for_chunk_tracks(t, c, [&](std::size_t i, const SubBlock& sb) {
            std::copy_n(rt.next.begin(), sb.n,
                        rt.batch.begin() + static_cast<std::ptrdiff_t>(i * kSubBlockSamples));
        });
    }

    // The same, its outputs added at once (when audible) into `sum`, the mix of the sub-blocks
    // from `first` on: tracks rendered in mix order give the mix's sums in its order, read while
    // the outputs are in the cache.
    void render_chunk_summed(std::size_t t, std::size_t c, std::span<float> sum,
                             std::size_t first) const {
        const TrackRuntime& rt = engine.tracks[t];
        for_chunk_tracks(t, c, [&](std::size_t i, const SubBlock& sb) {
            if (!rt.audible) return;
            float* to = sum.data() + (i - first) * kSubBlockSamples;
            for (std::size_t s = 0; s < sb.n; ++s) to[s] += rt.next[s];
        });
    }

    // The mix and master bus of chunk c's sub-blocks, once every track has rendered them.
    void mix_chunk(std::size_t c) const {
        master_chunk(c, [&](std::size_t i, const SubBlock& sb) {
            engine.mix.assign(sb.n, 0.0f);
            for (std::size_t t : tracks) {
                const TrackRuntime& rt = engine.tracks[t];
                if (!rt.audible) continue;
                const float* from = rt.batch.data() + i * kSubBlockSamples;
                for (std::size_t s = 0; s < sb.n; ++s) engine.mix[s] += from[s];
            }
        });
    }

    // The master bus of chunk c's sub-blocks on their mix in `sum` (from sub-block `first` on).
    void mix_chunk_summed(std::size_t c, std::span<const float> sum, std::size_t first) const {
        master_chunk(c, [&](std::size_t i, const SubBlock& sb) {
            const float* from = sum.data() + (i - first) * kSubBlockSamples;
            engine.mix.assign(from, from + sb.n);
        });
    }

  private:
    // Renders track t through chunk c's sub-blocks, calling keep(i, sub-block) after each.
    template <class Keep>
    void for_chunk_tracks(std::size_t t, std::size_t c, const Keep& keep) const {
        const std::size_t last = std::min(blocks.size(), (c + 1) * kChunkBlocks);
        for (std::size_t i = c * kChunkBlocks; i < last; ++i) {
            const SubBlock& sb = blocks[i];
            detail::apply_track_automation(engine, t, sb);
            detail::render_track(engine, t, sb, std::span(blocks).subspan(i + 1));
            keep(i, sb);
        }
    }

    // Runs the master bus through chunk c's sub-blocks, fill(i, sub-block) making each one's mix.
    template <class Fill>
    void master_chunk(std::size_t c, const Fill& fill) const {
        const std::size_t last = std::min(blocks.size(), (c + 1) * kChunkBlocks);
        for (std::size_t i = c * kChunkBlocks; i < last; ++i) {
            const SubBlock& sb = blocks[i];
            fill(i, sb);
            detail::apply_master_automation(engine, sb);
            detail::run_master_bus(engine, stereo.subspan(i * kSubBlockSamples, sb.n), sb);
        }
    }
};

// The batch on the pool, one chunk of one track at a time. Each runner (one per thread) renders
// the next chunk of a track: it keeps its own track while that track is at most `kSlack` chunks
// ahead of the furthest-behind track nobody holds, else it hands it back and takes that one (the
// costliest of the last batch among equals). The tracks thus move through the batch together, so
// the mix follows close behind them and no thread idles while another renders a long track to its
// end alone; the slack lets a track stay a few chunks on one thread, its state in that core's
// cache. Each chunk counts what it still waits for (its tracks and the previous chunk's mix), and
// whoever brings a count to zero hands back its track and mixes that chunk and the ready ones after
// it at once: the mix and master bus are the batch's one serial path. Nothing waits on a lock, so
// a runner the system pauses holds up only its own track. A track's holder flag, taken with an
// acquiring exchange and given back with a releasing store, hands its state from thread to thread;
// the counts' acquire-release order hands the tracks' buffers and the master state to the mixer.
class BatchPipeline {
  public:
    explicit BatchPipeline(const Batch& batch)
        : batch_(batch), lanes_(batch.tracks.size()),
          waiting_(new std::atomic<std::size_t>[batch.chunks()]) {
        for (std::size_t k = 0; k < lanes_.size(); ++k)
            lanes_[k].cost = batch.engine.tracks[batch.tracks[k]].batch_seconds;
        for (std::size_t c = 0; c < batch.chunks(); ++c)
            waiting_[c].store(lanes_.size() + (c == 0 ? 0 : 1), std::memory_order_relaxed);
    }

    // One runner: returns when no track is left that it could take.
    void run() {
        const PoolShareScope sharing;  // a long render may hand a part to an idle runner
        std::optional<std::size_t> own;  // the lane this runner holds
        while ((own = pick(own))) {
            Lane& lane = lanes_[*own];
            const std::size_t c = lane.next.load(std::memory_order_relaxed);
            const auto began = std::chrono::steady_clock::now();
            batch_.render_chunk(batch_.tracks[*own], c);
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
            lane.seconds += spent.count();
            lane.next.store(c + 1, std::memory_order_relaxed);
            const bool finished = c + 1 == batch_.chunks();
            const bool mix = ready_after(c);
            if (finished || mix) {
                lane.held.store(false, std::memory_order_release);
                own.reset();
            }
            if (mix) mix_from(c);
            pool_share_help();
        }
    }

    // Each track's render time in this batch, for the next batch's ties.
    void record_costs() const {
        for (std::size_t k = 0; k < lanes_.size(); ++k)
            batch_.engine.tracks[batch_.tracks[k]].batch_seconds = lanes_[k].seconds;
    }

  private:
    static constexpr std::size_t kSlack = 4;

    struct Lane {
        std::atomic<bool> held{false};     // a runner renders it or keeps it for its next chunk
        std::atomic<std::size_t> next{0};  // the next chunk; written by the holder only
        double cost = 0;                   // the last batch's render time
        double seconds = 0;                // this batch's so far, kept by the holder
    };

    // The lane the runner holding `own` (if any) renders next, held by it; none when every lane
    // with chunks left is held by another runner.
    std::optional<std::size_t> pick(std::optional<std::size_t> own) {
        const std::size_t chunks = batch_.chunks();
        for (;;) {
            std::optional<std::size_t> behind;
            std::size_t behind_next = chunks;
            for (std::size_t k = 0; k < lanes_.size(); ++k) {
                const Lane& l = lanes_[k];
                if (own == k || l.held.load(std::memory_order_relaxed)) continue;
                const std::size_t n = l.next.load(std::memory_order_relaxed);
                if (n < behind_next || (behind && n == behind_next && n < chunks &&
                                        l.cost > lanes_[*behind].cost)) {
                    behind = k;
                    behind_next = n;
                }
            }
            if (own && (!behind ||
                        lanes_[*own].next.load(std::memory_order_relaxed) <= behind_next + kSlack))
                return own;
            if (!behind) return std::nullopt;
            Lane& taken = lanes_[*behind];
            if (taken.held.exchange(true, std::memory_order_acquire)) continue;
            if (taken.next.load(std::memory_order_relaxed) == chunks) {
                // Finished between the look and the exchange: look again.
                taken.held.store(false, std::memory_order_release);
                continue;
            }
            if (own) lanes_[*own].held.store(false, std::memory_order_release);
            return behind;
        }
    }

    // One more thing chunk c waited for is done: true when it was the last.
    bool ready_after(std::size_t c) {
        return waiting_[c].fetch_sub(1, std::memory_order_acq_rel) == 1;
    }

    void mix_from(std::size_t c) {
        do {
            batch_.mix_chunk(c);
            ++c;
        } while (c < batch_.chunks() && ready_after(c));
    }

    const Batch& batch_;
    std::vector<Lane> lanes_;  // per entry of the batch's track list
    std::unique_ptr<std::atomic<std::size_t>[]> waiting_;
};

void render_batch(DawEngine& engine, std::span<float> stereo) {
    engine_sync_track_state(engine);
    detail::update_render_order(engine);
    mark_audible(engine);
    Batch batch{engine, stereo, {}, {}};
    for (std::size_t at = 0; at + 1 < stereo.size(); at += kSubBlockSamples) {
        batch.blocks.push_back(sub_block_windows(engine, sub_block_size(stereo.size(), at)));
        advance(engine, batch.blocks.back());
    }
    for (const auto& wave : engine.render_waves)
        batch.tracks.insert(batch.tracks.end(), wave.begin(), wave.end());
    for (std::size_t t : batch.tracks) engine.tracks[t].triggers.clear();
    if (batch.tracks.size() < 2 || engine.pool->threads() < 2) {
        // One thread: each track through a stretch of chunks keeps its instrument's data in
        // cache, and adds its outputs to the stretch's mix (128 kilobytes) as it goes, so the
        // mix never reads 16 tracks' outputs back from memory.
        constexpr std::size_t kStretch = 32;
        for (std::size_t from = 0; from < batch.chunks(); from += kStretch) {
            const std::size_t to = std::min(batch.chunks(), from + kStretch);
            const std::size_t first = from * kChunkBlocks;
            const std::size_t blocks = std::min(batch.blocks.size(), to * kChunkBlocks) - first;
            engine.stretch_mix.assign(blocks * kSubBlockSamples, 0.0f);
            for (std::size_t t : batch.tracks)
                for (std::size_t c = from; c < to; ++c)
                    batch.render_chunk_summed(t, c, engine.stretch_mix, first);
            for (std::size_t c = from; c < to; ++c)
                batch.mix_chunk_summed(c, engine.stretch_mix, first);
        }
    } else {
        for (std::size_t t : batch.tracks) engine.tracks[t].batch.resize(stereo.size());
        BatchPipeline pipeline(batch);
        engine.pool->run([&] {
            tbb::task_group group;
            const std::size_t runners = std::min(engine.pool->threads(), batch.tracks.size());
            for (std::size_t r = 0; r < runners; ++r)
                group.run([&] {
                    const detail::DenormalsFlushed flushed;
                    pipeline.run();
                });
            group.wait();
        });
        pipeline.record_costs();
    }
    for (std::size_t t : batch.tracks) {
        TrackRuntime& rt = engine.tracks[t];
        rt.peak = rt.next_peak;
        std::swap(rt.output, rt.next);
    }
}

}  // namespace

void engine_render_block(DawEngine& engine, std::span<float> stereo) {
    if (stereo.empty()) return;
    const detail::DenormalsFlushed flushed;
    std::fill(stereo.begin(), stereo.end(), 0.0f);
    engine.tempo_timeline.follow(engine.project, engine.sample_rate);
    if (batch_allowed(engine)) {
        for (std::size_t at = 0; at + 1 < stereo.size(); at += kBatchSamples)
            render_batch(engine, stereo.subspan(at, std::min(kBatchSamples, stereo.size() - at)));
        return;
    }
    for (std::size_t at = 0; at + 1 < stereo.size(); at += kSubBlockSamples) {
        const std::size_t n = sub_block_size(stereo.size(), at);
        const SubBlock sb = sub_block_windows(engine, n);
        engine_sync_track_state(engine);
        engine.mix.assign(n, 0.0f);
        if (engine.playing) detail::apply_automation(engine, sb);
        if (sb.launcher) engine_fire_launcher(engine, sb.clock_end);
        detail::update_render_order(engine);
        mark_audible(engine);
        for (TrackRuntime& rt : engine.tracks) rt.triggers.clear();
        detail::collect_duck_triggers(engine, sb);
        for (const auto& wave : engine.render_waves) render_wave(engine, wave, sb);
        detail::run_master_bus(engine, stereo.subspan(at, n), sb);
        advance(engine, sb);
    }
}

}  // namespace zunt::daw
