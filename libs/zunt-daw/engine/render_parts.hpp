#pragma once
// The steps of the block render that live in files of their own: the per-track render, the route
// inputs, the duck triggers, the master bus, automation and the render order. Each takes the
// engine and the sub-block's windows; none allocates once the engine's buffers have grown.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "zunt/daw/engine.hpp"

namespace zunt::daw::detail {

// The time windows and modes of one sub-block.
struct SubBlock {
    std::size_t n = 0;  // samples
    std::size_t f = 0;  // frames
    double pos = 0;     // song position at its start
    double bpf = 0;     // beats per frame at the tempo in force
    double end = 0;     // song window end
    double clock = 0;   // launcher clock at its start
    double clock_end = 0;
    std::uint64_t counter = 0;  // the engine's sample counter at its start
    const TempoTimeline* tempo = nullptr;  // the song's tempo map in frames
    const HeldRenditions* held = nullptr;  // an offline render's renditions; null when live
    bool arrangement = false;  // the arrangement plays
    bool launcher = false;     // the launcher plays
};

// How far before a beat (in frames) a frame or a window's edge still counts as on it: the song
// position is worked out in floating point and may land a rounding error either side of a beat
// that falls on a frame. A clip's frame taken as before its start would be skipped (losing the
// attack on file frame 0), and a note on a sub-block's edge would start a sub-block early.
inline constexpr double kOnEdgeFrames = 1e-6;

// Whole frames of a beat span (NaN and negatives give 0; saturates).
inline std::uint64_t whole_frames(double frames) {
    if (!(frames > 0)) return 0;
    if (frames >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(std::floor(frames));
}

// Rounds halves away from zero into 32 bits, saturating (NaN gives 0).
inline std::int32_t round_away(double x) {
    if (!(x == x)) return 0;
    x = std::round(x);
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

// Samples that are not finite become 0, others are held within +-32 (30 dB over full scale, far
// past any sound a gain could still bring back). Run where sound is made (decoded files,
// instrument outputs) and on what leaves each effect, so that no effect ever sees such a sample:
// it would stay in the effect's state (an envelope, a filter, a tail) and silence or jam it for
// good. Written as selects with no
// branch so that the compiler runs it on whole vectors.
inline void repair_effect_output(std::span<float> samples) {
    for (float& s : samples) {
        const float held = std::min(std::max(s, -32.0f), 32.0f);
        s = std::fabs(s) <= std::numeric_limits<float>::max() ? held : 0.0f;
    }
}

// The largest magnitude of each of `Step` interleaved channels (channel c from sample c on, in
// steps of `Step`), not-a-number samples ignored. A maximum does not round, so running maxima in
// vectors of four lanes, merged at the end, give exactly the one-by-one result; four of them side
// by side, since each waits for its last step.
template <std::size_t Step>
std::array<float, Step> peaks_of(std::span<const float> samples) {
    using Lanes = float __attribute__((vector_size(16)));
    using Bits = std::uint32_t __attribute__((vector_size(16)));
    constexpr std::size_t kWidth = 4, kChains = 4;
    static_assert(kWidth % Step == 0);
    const auto take = [](float& peak, float sample) {
        const float m = std::fabs(sample);
        peak = m > peak ? m : peak;
    };
    const auto larger = [](Lanes& peaks, Lanes m) { peaks = m > peaks ? m : peaks; };
    const auto take_lanes = [&](Lanes& peaks, const float* at) {
        Lanes v;
        std::memcpy(&v, at, sizeof v);
        larger(peaks, std::bit_cast<Lanes>(std::bit_cast<Bits>(v) & 0x7FFFFFFFu));
    };
    std::array<Lanes, kChains> chains{};
    const float* data = samples.data();
    const std::size_t size = samples.size();
    std::size_t i = 0;
    for (; i + kChains * kWidth <= size; i += kChains * kWidth)
        for (std::size_t k = 0; k < kChains; ++k) take_lanes(chains[k], data + i + k * kWidth);
    for (std::size_t k = 1; k < kChains; ++k) larger(chains[0], chains[k]);
    for (; i + kWidth <= size; i += kWidth) take_lanes(chains[0], data + i);
    std::array<float, kWidth> lanes;
    std::memcpy(lanes.data(), &chains[0], sizeof chains[0]);
    for (std::size_t j = i; j < size; ++j) take(lanes[j - i], data[j]);
    std::array<float, Step> peaks{};
    for (std::size_t k = 0; k < lanes.size(); ++k) take(peaks[k % Step], lanes[k]);
    return peaks;
}

// A route acts only between two different valid tracks.
inline bool route_valid(const Route& route, std::size_t tracks) {
    return route.from < tracks && route.to < tracks && route.from != route.to;
}

// An arrangement clip reaches into the song window of the sub-block.
inline bool clip_in_window(const Clip& clip, const SubBlock& sb) {
    return clip.start < sb.end && clip.start + clip.length > sb.pos;
}

// The notes of a clip or repetition (base beat, limit) that start in the window [w0, w1) of the
// sub-block, both edges taken kOnEdgeFrames early, so that windows still tile the song and a note
// on an edge starts in the sub-block that begins there, whichever way the edge rounded.
inline std::span<const std::size_t> notes_starting(const NoteList& notes, double base, double limit,
                                                   double w0, double w1, const SubBlock& sb) {
    const double edge = kOnEdgeFrames * sb.bpf;
    return notes.starting_in(base, limit, w0 - edge, w1 - edge);
}

// Calls fn(base beat, limit) for each pass of an arrangement note clip over the song window
// [pos, end): once from its start with its length as the limit, or, for a looping clip, once per
// repetition that reaches into the window, each limited to the loop or what is left of the clip.
template <typename Fn>
void for_each_clip_pass(const Clip& clip, double pos, double end, Fn&& fn) {
    const auto loop = clip_loop(clip);
    if (!loop) {
        fn(clip.start, clip.length);
        return;
    }
    const double first = std::max(std::floor((pos - clip.start) / *loop), 0.0);
    const double last = std::floor((end - clip.start) / *loop);
    for (double k = first; k <= last; ++k) {
        if (k * *loop >= clip.length) break;
        double limit = std::min(*loop, clip.length - k * *loop);
        if (std::isnan(limit)) limit = *loop;
        fn(clip.start + k * *loop, limit);
    }
}

// "fx<slot>.<param>" with unsigned decimal numbers (a leading "+" allowed); none otherwise.
std::optional<std::pair<std::size_t, std::size_t>> parse_fx_lane(std::string_view name);

void apply_automation(DawEngine& engine, const SubBlock& sb);
// The two halves of `apply_automation` once the touched list is up to date: one track's lanes
// (touching only that track) and the master's.
void apply_track_automation(DawEngine& engine, std::size_t index, const SubBlock& sb);
void apply_master_automation(DawEngine& engine, const SubBlock& sb);
void update_render_order(DawEngine& engine);
void collect_duck_triggers(DawEngine& engine, const SubBlock& sb);
// What the routes into a track hand its effects; sends are added into its scratch, and a
// contributing mod route fills the track's modulator buffer.
struct RouteInputs {
    std::optional<float> key_level;  // the largest sidechain peak times amount, none without one
    bool modulated = false;          // some mod route contributed
};
RouteInputs gather_route_inputs(DawEngine& engine, std::size_t index, const SubBlock& sb);

// The most sub-blocks an instrument renders at once in a batch.
inline constexpr std::size_t kAheadBlocks = 128;
// `following` holds the batch's sub-blocks after this one (empty outside a batch): where nothing
// reaches the instrument in the next ones, it renders them with this one at once, and they take
// their share of that render.
void render_track(DawEngine& engine, std::size_t index, const SubBlock& sb,
                  std::span<const SubBlock> following = {});
void run_master_bus(DawEngine& engine, std::span<float> out, const SubBlock& sb);

}  // namespace zunt::daw::detail
