// The vocal editor's pitch and timing tools: notes pulled onto a scale in the clip's temperament
// (`daw_ve_correct`), and notes matched to a guide track's notes and moved towards them in time
// and pitch (`daw_ve_align`). Both work on the clip state's copy and save it.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "api_arms.hpp"
#include "api_vocal_edit.hpp"
#include "theory/note_events.hpp"
#include "vocal/tune_settings.hpp"

namespace zunt::daw {
namespace {

// Rounds to the nearest whole note, halves away from zero, so 61.5 gives 62. NaN becomes 0 and the
// value is clamped before the cast, because converting a double outside the integer's range is
// undefined.
std::int32_t tool_int32(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::round(x), -2147483648.0, 2147483647.0));
}

// Wraps any integer to 0-11. In C++ the remainder of a negative number is negative, so -11 % 12 is
// -11 and the added 12 turns it into 1; without it the cast would give a huge array index.
std::size_t tool_class(std::int64_t k) {
    return static_cast<std::size_t>(((k % 12) + 12) % 12);
}

// Integer note `k` in the clip's temperament on its root.
double tempered(std::int64_t k, const VocalEditState& s) {
    const TemperamentRow& row =
        temperament_table()[static_cast<std::size_t>(std::min<std::uint64_t>(s.temp, 4))];
    // The table is read by the distance from the clip's root, and its cents become semitones. An
    // entry of -13.69 for degree 4 puts note 64 on root 0 at 63.8631.
    return static_cast<double>(k) + row.cents[tool_class(k - s.troot)] / 100;
}

}  // namespace

// Picks a target note for each selected note and moves its shift towards it by the given amount.
// Replies with the number of notes that really changed, or 0 when the clip has no edit context.
DawResult ve_correct(DawState& state, DawEngine& engine, std::span<const DawValue> args) {
    auto ctx = vocal_edit_context(engine, static_cast<std::size_t>(arg_index(args, 0).index),
                                  static_cast<std::size_t>(arg_index(args, 1).index));
    if (!ctx) return num(0);
    std::vector<VocalEditNote>& notes = ctx->state.notes;
    const std::vector<std::size_t> sel = vocal_edit_selection(arg_str(args, 2), notes.size());
    const double amount = std::clamp(arg_num(args, 3), 0.0, 1.0);
    // Any negative drift means leave the notes' drift alone.
    const double drift = arg_num(args, 4);
    const auto scale =
        static_cast<std::size_t>(std::min(std::trunc(std::max(arg_num(args, 5), 0.0)), 8.0));
    // The clamp keeps the value inside the 64-bit range before the cast, and the wrap then accepts
    // any root, negative ones included.
    const auto root = static_cast<std::int64_t>(tool_class(
        static_cast<std::int64_t>(std::clamp(std::trunc(arg_num(args, 6)), -9.0e18, 9.0e18))));
    std::array<bool, 12> allowed = scale_mask(scale, root);
    // With root and fifth always allowed, the search over seven neighbouring notes cannot come up
    // empty: the widest gap between them holds only six notes.
    allowed[tool_class(root)] = allowed[tool_class(root + 7)] = true;

    // The previous target, kept between notes to stop a melody flickering between two scale notes.
    // It wins over the nearest one while it is at most 0.18 semitones further away.
    std::optional<std::int64_t> prev;
    std::size_t changed = 0;
    for (std::size_t i : sel) {
        VocalEditNote& n = notes[i];
        const double cur = n.pitch + n.shift;
        const std::int64_t r = tool_int32(cur);
        std::int64_t best = r;
        double best_distance = HUGE_VAL;
        // The comparison is strict and runs upwards, so of two equally near notes the lower one is
        // taken: 63.0 in C major finds 62 before 64.
        for (std::int64_t k = r - 3; k <= r + 3; ++k)
            if (allowed[tool_class(k)] && std::fabs(static_cast<double>(k) - cur) < best_distance) {
                best = k;
                best_distance = std::fabs(static_cast<double>(k) - cur);
            }
        // A run of notes keeps its last target while that is nearly as close.
        const std::int64_t target =
            prev && allowed[tool_class(*prev)] &&
                    std::fabs(static_cast<double>(*prev) - cur) <= best_distance + 0.18
                ? *prev
                : best;
        prev = target;
        // Targets are chosen among whole notes, but the move aims at the tempered pitch. At amount
        // 0.5, a note at 61.5 with target 62 in equal temperament gains 0.25.
        const double shift = n.shift + (tempered(target, ctx->state) - cur) * amount;
        // Differences up to 0.0001 are not counted, so repeating the same correction reports 0.
        if (std::fabs(shift - n.shift) > 0.0001 ||
            (drift >= 0 && std::fabs(drift - n.drift) > 0.0001))
            ++changed;
        n.shift = shift;
        if (drift >= 0) n.drift = std::min(drift, 1.0);
    }
    // The context holds a copy, so the changes reach the project only here.
    vocal_edit_save(state, engine, ctx->id, ctx->state);
    return num(static_cast<double>(changed));
}

// Turns all note events of a track into plain spans. The event times are used as project beats,
// without adding the clip's start.
std::vector<GuideNote> track_note_spans(const Track& track) {
    std::vector<GuideNote> out;
    for (const Clip& clip : track.clips)
        for (const NoteEvent& ev : clip_note_events(clip))
            out.push_back({ev.start, ev.start + ev.length, static_cast<double>(ev.key)});
    return out;
}

// Keeps the guides that touch the range widened by one beat on each side. For beats 0 to 8, a
// guide starting at 8.9 stays and one starting at 9 is dropped.
std::vector<GuideNote> guide_notes_near(std::span<const GuideNote> guides, double from, double to) {
    std::vector<GuideNote> out;
    for (const GuideNote& g : guides)
        if (g.end > from - 1 && g.start < to + 1) out.push_back(g);
    return out;
}

// Gives each note the index of its guide, or nothing. The greatest overlap decides; only a note
// without any overlap falls back to the nearest start.
std::vector<std::optional<std::size_t>> vocal_edit_match_guides(
    std::span<const VocalEditNote> notes, const VocalEditContext& c,
    std::span<const GuideNote> guides) {
    std::vector<std::optional<std::size_t>> out;
    for (const VocalEditNote& n : notes) {
        // Seconds in the source become project beats: take off the clip's offset, divide by the
        // seconds per beat, add the clip's start.
        const double x = (n.start - c.offset) / c.spb + c.clip_start;
        const double l = (n.end - c.offset) / c.spb + c.clip_start;
        std::optional<std::size_t> match;
        std::size_t best = 0;
        double best_overlap = -1;
        for (std::size_t g = 0; g < guides.size(); ++g) {
            const double overlap =
                std::max(std::min(l, guides[g].end) - std::max(x, guides[g].start), 0.0);
            // On equal overlap the later guide wins. An overlap of 0 can be stored here too, which
            // is why it is tested again after the loop.
            if (overlap >= best_overlap) {
                best = g;
                best_overlap = overlap;
            }
        }
        if (best_overlap > 0) {
            match = best;
        } else {
            // The starts must be less than half a beat apart. A note from beat 2.3 has no overlap
            // with a guide over 2.0-2.2, but their starts are 0.3 apart, so they match.
            double nearest = 0.5;
            for (std::size_t g = 0; g < guides.size(); ++g)
                if (std::fabs(guides[g].start - x) < nearest) {
                    match = g;
                    nearest = std::fabs(guides[g].start - x);
                }
        }
        out.push_back(match);
    }
    return out;
}

namespace {

// The guide notes of track `index`: a MIDI track's note events, or the edited notes of another
// track's vocal-edit clips, in project beats. The caller holds the engine lock.
std::vector<GuideNote> guides_of(const Project& p, std::size_t index) {
    // The index is not checked here; the caller compares it with the number of tracks first.
    const Track& track = p.tracks[index];
    if (track.kind == TrackKind::Instrument) return track_note_spans(track);
    std::vector<GuideNote> out;
    for (const Clip& clip : track.clips) {
        const auto* audio = std::get_if<AudioContent>(&clip.content);
        const auto id = audio ? vocal_edit_tag_parse(clip.tag) : std::nullopt;
        const auto edit = id ? vocal_edit_settings_parse(p.meta, *id) : std::nullopt;
        if (!edit) continue;
        // Each guide clip is converted with its own seconds per beat, which may differ from that
        // of the clip being edited.
        const double spb = vocal_edit_spb(p, *audio);
        for (const VocalEditNote& n : edit->notes) {
            const double s = (n.start - audio->offset) / spb + clip.start;
            const double e = (n.end - audio->offset) / spb + clip.start;
            // Notes that lie wholly outside the part of the audio the clip plays are left out.
            if (e > clip.start && s < clip.start + clip.length)
                out.push_back({s, e, n.pitch + n.shift});
        }
    }
    return out;
}

}  // namespace

// Replies with the number of matched notes, or -1 when the clip, the guide track or any nearby
// guide is absent.
DawResult ve_align(DawState& state, DawEngine& engine, std::span<const DawValue> args) {
    auto ctx = vocal_edit_context(engine, static_cast<std::size_t>(arg_index(args, 0).index),
                                  static_cast<std::size_t>(arg_index(args, 1).index));
    if (!ctx) return num(-1);
    const std::uint64_t guide_track = arg_index(args, 2).index;
    const bool pitch_on = arg_num(args, 3) > 0.5, timing_on = arg_num(args, 4) > 0.5;
    const double strength = std::clamp(arg_num(args, 5), 0.0, 1.0);
    std::vector<GuideNote> guides;
    {
        // The lock covers only the reading of the project. The guides are copied out, so the
        // matching and moving below run without it.
        std::lock_guard hold(engine.lock);
        if (guide_track >= engine.project.tracks.size()) return num(-1);
        guides = guides_of(engine.project, static_cast<std::size_t>(guide_track));
    }
    // The matches index this shortened list, so it must not change again after the matching.
    guides = guide_notes_near(guides, ctx->clip_start, ctx->clip_start + ctx->clip_len);
    if (guides.empty()) return num(-1);
    std::vector<VocalEditNote>& notes = ctx->state.notes;
    const auto match = vocal_edit_match_guides(notes, *ctx, guides);
    std::size_t count = 0;
    for (std::size_t first = 0; first < notes.size();) {
        if (!match[first]) {
            ++first;
            continue;
        }
        // Neighbouring notes with the same guide form one group, as when a singer splits a held
        // note. The group is fitted to the guide as a whole.
        std::size_t last = first;
        while (last + 1 < notes.size() && match[last + 1] == match[first]) ++last;
        const GuideNote& g = guides[*match[first]];
        if (timing_on) {
            const double a = notes[first].start, b = notes[last].end;
            const double ts = (g.start - ctx->clip_start) * ctx->spb + ctx->offset;
            const double te = (g.end - ctx->clip_start) * ctx->spb + ctx->offset;
            const double na = a + (ts - a) * strength, nb = b + (te - b) * strength;
            // The first test keeps the division below from dividing by zero, and the second leaves
            // the timing alone when the group would shrink to 0.03 s or less.
            if (a < b && na + 0.03 < nb) {
                // Maps the old span linearly onto the new one, so gaps and lengths inside the
                // group keep their proportions.
                const auto place = [&](double x) { return na + (x - a) / (b - a) * (nb - na); };
                for (std::size_t i = first; i <= last; ++i) {
                    notes[i].start = place(notes[i].start);
                    notes[i].end = place(notes[i].end);
                }
            }
        }
        if (pitch_on) {
            for (std::size_t i = first; i <= last; ++i) {
                const double cur = notes[i].pitch + notes[i].shift;
                // Moves the guide by whole octaves to the one nearest the sung pitch. For 61.3
                // against key 50, 11.3 / 12 rounds to 1 and the target is 62.
                double target = g.pitch + 12 * std::round((cur - g.pitch) / 12);
                // MIDI guides name tempered notes; a sung guide's pitch is taken as it is.
                if (std::fabs(g.pitch - std::trunc(g.pitch)) < 0.000001)
                    target = tempered(tool_int32(target), ctx->state);
                notes[i].shift += (target - cur) * strength;
            }
        }
        count += last - first + 1;
        first = last + 1;
    }
    vocal_edit_normalise(notes);
    vocal_edit_save(state, engine, ctx->id, ctx->state);
    return num(static_cast<double>(count));
}

}  // namespace zunt::daw
