/*
 * Cuts note clips into runs of repeated bars and the stretches between them. Each clip that passes
 * the filters has its notes copied to events, then fingerprinted by bar; a greedy left-to-right
 * walk turns the fingerprints into slices, and a second pass numbers slices that sound alike.
 * Fingerprints may end well before the clip does, and bars beyond them count as silent. Nothing is
 * kept between calls.
 */
#include "structure/clip_slices.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace zunt::daw {
namespace {

constexpr double kAlike = 0.97;                  // blocks this alike repeat each other
constexpr std::size_t kMaxSlicedBars = 1 << 20;  // fingerprints made for one clip at most

// The numbers of the slices' patterns: a slice takes the first pattern met before of its length
// that it is alike, or starts a new one.
void number_patterns(std::span<const BarFingerprint> prints, std::vector<PatternSlice>& slices) {
    // Points into `slices`, which must not grow or move during the loop. A pattern's index here
    // equals its number.
    std::vector<const PatternSlice*> patterns;
    for (PatternSlice& s : slices) {
        const auto known = std::find_if(patterns.begin(), patterns.end(), [&](const auto* p) {
            return p->length == s.length &&
                   block_similarity(prints, p->start_bar, s.start_bar, s.length) >= kAlike;
        });
        if (known != patterns.end()) {
            s.pattern = (*known)->pattern;
        } else {
            s.pattern = patterns.size();
            patterns.push_back(&s);
        }
    }
}

}  // namespace

std::vector<PatternSlice> slice_bars(std::span<const BarFingerprint> prints, std::size_t bars) {
    const auto silent = [&](std::size_t b) { return b >= prints.size() || prints[b].empty(); };
    std::vector<PatternSlice> slices;
    std::size_t u = 0;
    // Each pass ends with `u` past at least one played bar, so the walk terminates. Beyond the
    // fingerprints it jumps straight to `bars`, so a huge silent tail costs nothing.
    while (true) {
        while (u < bars && silent(u)) u = u >= prints.size() ? bars : u + 1;
        if (u >= bars) break;
        std::size_t best_period = 0, best_repeats = 0;
        for (const std::size_t p : {1, 2, 4, 8}) {
            if (u + p > bars) continue;
            std::size_t r = 1;
            // Blocks are compared with the first one at `u`, not with their neighbour, so small
            // changes can't add up along a run.
            while (u + (r + 1) * p <= bars && block_similarity(prints, u, u + r * p, p) >= kAlike)
                ++r;
            // The most bars covered wins and a tie keeps the shorter period: 16 equal bars give 1
            // × 16, since 2 × 8 covers no more.
            if (r >= 2 && (best_period == 0 || r * p > best_repeats * best_period))
                best_period = p, best_repeats = r;
        }
        if (best_period != 0) {
            slices.push_back({u, best_period, best_repeats, 0});
            u += best_period * best_repeats;
            continue;
        }
        std::size_t end = std::min(u + 4, bars);
        for (std::size_t i = u + 1; i < end; ++i)
            if (i + 1 < bars && silent(i) && silent(i + 1)) {
                end = i;
                break;
            }
        while (end - u > 1 && silent(end - 1)) --end;
        slices.push_back({u, end - u, 1, 0});
        u = end;
    }
    number_patterns(prints, slices);
    return slices;
}

std::vector<ClipSlicePlan> clip_pattern_slices(std::span<const Track> tracks,
                                               std::size_t min_bars) {
    std::vector<ClipSlicePlan> plans;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (tracks[t].kind == TrackKind::Audio) continue;
        for (std::size_t c = 0; c < tracks[t].clips.size(); ++c) {
            const Clip& clip = tracks[t].clips[c];
            const auto* content = std::get_if<NoteContent>(&clip.content);
            if (!content || !(clip.loop_length < 0.25) || content->notes.size() < 8) continue;
            const double bar_count = std::ceil(clip.length / 4);
            // Written as negations so that a NaN length fails too. The upper bound keeps the cast
            // to an integer exact.
            if (!(bar_count >= static_cast<double>(min_bars)) || !(bar_count >= 1) ||
                !(bar_count < 9.0e15))
                continue;
            const auto bars = static_cast<std::size_t>(bar_count);
            std::vector<NoteEvent> events;
            events.reserve(content->notes.size());
            double last_start = 0;
            for (const Note& n : content->notes.list()) {
                events.push_back({n.start, n.length, n.velocity, n.key});
                // A non-finite start would spoil the bar count below.
                if (std::isfinite(n.start)) last_start = std::max(last_start, n.start);
            }
            // Bars after the last note's are silent: fingerprints stop there.
            const double last_bar = std::floor(last_start / 4) + 2;
            // The 2 covers a note just before a bar line, which counts in the next bar: start
            // 3.9999995 gives floor 0, so bars 0 and 1 are made. Comparing as doubles first avoids
            // casting a value too large for the integer.
            const std::size_t made =
                last_bar < static_cast<double>(bars) ? static_cast<std::size_t>(last_bar) : bars;
            if (made > kMaxSlicedBars) continue;
            const std::vector<BarFingerprint> prints = bar_fingerprints(events, made);
            std::vector<PatternSlice> slices = slice_bars(prints, bars);
            if (slices.size() >= 2 || (slices.size() == 1 && slices[0].repeats >= 2))
                plans.push_back({t, c, std::move(slices)});
        }
    }
    return plans;
}

}  // namespace zunt::daw
