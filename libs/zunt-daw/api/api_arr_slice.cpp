// "daw_arr_slice_scan" and "daw_arr_slice_apply": long note clips that repeat themselves, reported
// and cut into pattern clips that loop their block.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <variant>

#include "api_arms.hpp"
#include "api_fix.hpp"
#include "engine_hold.hpp"
#include "structure/clip_slices.hpp"

namespace zunt::daw {
namespace {

constexpr double kSliceEarly = 0.000001;  // a note this much before a bar line starts its bar

// The first argument as a count; anything below 3 means 2.
std::size_t min_bars_arg(std::span<const DawValue> args) {
    const std::uint64_t n = arg_index(args, 0).index;
    return n < 3 ? 2 : static_cast<std::size_t>(n);
}

std::string slice_summary(const Clip& clip, std::span<const PatternSlice> slices) {
    std::set<std::size_t> patterns;
    std::size_t folded = 0;
    for (const PatternSlice& s : slices) {
        patterns.insert(s.pattern);
        if (s.repeats > 1) folded += (s.repeats - 1) * s.length;
    }
    const double bars = std::round(clip.length / 4);
    return fmt::format("{} bars become {} clip(s) of {} pattern(s){}", bars, slices.size(),
                       patterns.size(),
                       folded > 0 ? fmt::format(", {} bars folded into repeats", folded) : "");
}

// The clip of one slice: its notes moved to the slice's start, looped over its block when it
// repeats, else as long as its block or its notes.
Clip pattern_clip(const Clip& old, const NoteList& notes, const PatternSlice& s) {
    const double from = 4.0 * static_cast<double>(s.start_bar);
    const double block = 4.0 * static_cast<double>(s.length);
    std::vector<Note> kept;
    double latest_end = 0;
    for (const Note& n : notes.list()) {
        if (!(n.start >= from - kSliceEarly && n.start < from + block - kSliceEarly)) continue;
        Note moved = n;
        moved.start -= from;
        latest_end = std::max(latest_end, moved.start + moved.length);
        kept.push_back(moved);
    }
    Clip clip = clip_new("Pattern " + pattern_letters(s.pattern), old.start + from, block);
    if (s.repeats > 1) {
        clip.length = static_cast<double>(s.repeats) * block;
        clip.loop_length = block;
    } else {
        const double content = kept.empty() ? 0 : std::ceil(latest_end / 4) * 4;
        clip.length = std::max(block, content);
    }
    clip.content = NoteContent{std::move(kept)};
    return clip;
}

}  // namespace

std::string pattern_letters(std::size_t id) {
    std::string letters;
    for (;;) {
        letters.insert(letters.begin(), static_cast<char>('A' + id % 26));
        if (id < 26) return letters;
        id = id / 26 - 1;
    }
}

DawResult arr_slice_scan(DawState&, DawEngine& e, std::span<const DawValue> args) {
    const std::size_t min_bars = min_bars_arg(args);
    DawList out;
    EngineHold hold(e);
    const auto& tracks = e.project.tracks;
    for (const ClipSlicePlan& plan : clip_pattern_slices(tracks, min_bars)) {
        const Track& track = tracks[plan.track];
        const Clip& clip = track.clips[plan.clip];
        out.push_back(DawValue::num(static_cast<double>(plan.track)));
        out.push_back(DawValue::num(static_cast<double>(plan.clip)));
        out.push_back(DawValue::str(fmt::format("{} / {}", track.name, clip.name)));
        out.push_back(DawValue::num(static_cast<double>(plan.slices.size())));
        out.push_back(DawValue::str(slice_summary(clip, plan.slices)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Plans go from the last track and clip backwards, so an insertion never moves a clip a later
// plan names.
DawResult arr_slice_apply(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::size_t min_bars = min_bars_arg(args);
    std::size_t made = 0;
    {
        EngineHold hold(e);
        auto& tracks = e.project.tracks;
        std::vector<ClipSlicePlan> plans = clip_pattern_slices(tracks, min_bars);
        std::ranges::sort(plans, [](const ClipSlicePlan& a, const ClipSlicePlan& b) {
            return a.track != b.track ? a.track > b.track : a.clip > b.clip;
        });
        for (const ClipSlicePlan& plan : plans) {
            auto& clips = tracks[plan.track].clips;
            const auto at = clips.begin() + static_cast<std::ptrdiff_t>(plan.clip);
            const auto* content = std::get_if<NoteContent>(&at->content);
            if (!content) continue;
            std::vector<Clip> patterns;
            patterns.reserve(plan.slices.size());
            for (const PatternSlice& s : plan.slices)
                patterns.push_back(pattern_clip(*at, content->notes, s));
            const auto place = clips.erase(at);
            clips.insert(place, std::make_move_iterator(patterns.begin()),
                         std::make_move_iterator(patterns.end()));
            made += patterns.size();
        }
    }
    if (made > 0) mark(state);
    return num(static_cast<double>(made));
}

}  // namespace zunt::daw
