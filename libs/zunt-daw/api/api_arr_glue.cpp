// "daw_arr_glue_scan" and "daw_arr_glue_apply": runs of short note clips joined into one clip per
// phrase, identical back-to-back clips first folded into one looped clip.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "api_arms.hpp"
#include "api_fix.hpp"
#include "engine_hold.hpp"

namespace zunt::daw {
namespace {

// Both builtins work from the same plan, made by glue_changes: the scan reports it and the apply
// swaps the new clip lists in. For each track, note clips are set apart from the others and
// ordered by start, then glue_runs folds repeats, glue_phrases joins neighbours, and the result is
// merged back with the untouched clips. The plan is built on copies, so the project does not
// change until the apply assigns a list. The apply computes its own plan, so it needs no scan
// before it and goes by the clips as they are at that moment.
struct GlueOptions {
    double gap = 0;      // beats a clip may start after the phrase's end
    double longest = 0;  // beats a phrase may span; 0: no limit
    bool fold = false;
    std::optional<std::uint64_t> track;  // none: every track
};

GlueOptions glue_options(std::span<const DawValue> args) {
    GlueOptions o;
    o.gap = std::max(arg_num(args, 0), 0.0);
    // Given in bars of four beats: 8 becomes 32 beats, and zero or less becomes 0, which lifts the
    // limit.
    o.longest = 4 * std::max(arg_num(args, 1), 0.0);
    o.fold = arg_num(args, 2) > 0.5;
    const bool absent = args.size() <= 3 || std::holds_alternative<std::monostate>(args[3].v);
    // A negative number means every track, just like a missing or empty argument.
    if (!absent && !(arg_num(args, 3) < 0)) o.track = arg_index(args, 3).index;
    return o;
}

// One clip of the working list, its notes ordered by start (ties by key).
struct GlueRun {
    Clip clip;
    std::vector<Note> notes;
    // True for a loop of at least a quarter beat, and for a run that folding turned into a loop.
    bool looped = false;
    // Tells a loop made here from one already in the project; only the former may take in further
    // repeats.
    bool folded = false;
};

// The clip must hold notes, since std::get throws otherwise; glue_changes passes no other kind.
// Ordering chord notes by key lets same_notes compare two clips index by index, whatever order
// their notes were stored in.
std::vector<Note> sorted_notes(const Clip& clip) {
    std::vector<Note> notes = std::get<NoteContent>(clip.content).notes.list();
    std::ranges::stable_sort(notes, [](const Note& a, const Note& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    return notes;
}

bool same_notes(const std::vector<Note>& a, const std::vector<Note>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i].start - b[i].start) < 0.02) ||
            !(std::fabs(a[i].length - b[i].length) < 0.02) || a[i].key != b[i].key ||
            !(std::fabs(a[i].velocity - b[i].velocity) < 0.02))
            return false;
    return true;
}

// Whether `clip` repeats the run before it, back to back.
bool folds_into(const GlueRun& prev, const Clip& clip, const std::vector<Note>& notes) {
    // The length of one pass. Once folded, the run's length covers all passes while loop_length
    // keeps the single one: clips of 4 beats at 0, 4 and 8 first give length 8 with loop 4, and
    // the third still matches 4.
    const double unit = prev.clip.loop_length >= 0.25 ? prev.clip.loop_length : prev.clip.length;
    return std::fabs(clip.start - (prev.clip.start + prev.clip.length)) < 0.01 &&
           std::fabs(clip.length - unit) < 0.01 && (!prev.looped || prev.folded) &&
           same_notes(prev.notes, notes);
}

std::vector<GlueRun> glue_runs(const std::vector<const Clip*>& clips, bool fold) {
    std::vector<GlueRun> runs;
    for (const Clip* clip : clips) {
        std::vector<Note> notes = sorted_notes(*clip);
        const bool looped = clip->loop_length >= 0.25;
        // Empty clips are kept out because two empty note lists would compare as equal.
        if (fold && !looped && !notes.empty() && !runs.empty() &&
            folds_into(runs.back(), *clip, notes)) {
            GlueRun& prev = runs.back();
            const double unit =
                prev.clip.loop_length >= 0.25 ? prev.clip.loop_length : prev.clip.length;
            // Measured to the real end of the clip instead of adding one unit, so gaps within the
            // tolerance do not add up over many folds.
            prev.clip.length = clip->start + clip->length - prev.clip.start;
            prev.clip.loop_length = unit;
            prev.looped = prev.folded = true;
            continue;
        }
        runs.push_back({*clip, std::move(notes), looped, false});
    }
    return runs;
}

// The note clips the runs become: looped runs and lone clips as they are, each phrase of
// neighbours joined into one clip.
std::vector<Clip> glue_phrases(std::vector<GlueRun>& runs, const GlueOptions& o) {
    std::vector<Clip> out;
    std::size_t phrase = 0;
    for (std::size_t i = 0; i < runs.size();) {
        GlueRun& first = runs[i];
        if (first.looped) {
            out.push_back(std::move(first.clip));
            ++i;
            continue;
        }
        const double s = first.clip.start;
        double e = s + first.clip.length;
        std::vector<Note> notes = first.notes;
        std::string lyric = first.clip.lyric_text, lang = first.clip.lyric_lang;
        std::size_t j = i + 1;
        for (; j < runs.size(); ++j) {
            const Clip& next = runs[j].clip;
            // The gap counts from the furthest end so far, the span from the phrase's start. With
            // a gap of 1 and a phrase ending at beat 4, a clip at 5 joins and one at 5.5 starts a
            // new phrase; overlapping clips pass the gap test too. The small addend absorbs
            // rounding.
            if (runs[j].looped || !(next.start - e <= o.gap + 1e-6) ||
                (o.longest != 0 && !(next.start + next.length - s <= o.longest + 1e-6)))
                break;
            for (Note n : runs[j].notes) {
                // Note starts are relative to their clip, so they shift by the distance between
                // the clips: a note at 1.5 in a clip at beat 4 lands at 5.5 in a phrase starting
                // at 0.
                n.start += next.start - s;
                notes.push_back(n);
            }
            if (!next.lyric_text.empty()) {
                if (!lyric.empty()) lyric += '\n';
                lyric += next.lyric_text;
            }
            // The first language found in the phrase wins.
            if (lang.empty()) lang = next.lyric_lang;
            e = std::max(e, next.start + next.length);
        }
        const std::size_t joined = j - i - 1;
        if (joined == 0) {
            out.push_back(std::move(first.clip));
        } else {
            ++phrase;
            // Only name, span, lyrics and notes carry over; the rest is what clip_new sets. A
            // first clip "Verse" with two joined to it becomes "Verse +2". The phrase number also
            // counts named phrases, so "Phrase" numbers can skip.
            Clip glued =
                clip_new(first.clip.name.empty() ? fmt::format("Phrase {}", phrase)
                                                 : fmt::format("{} +{}", first.clip.name, joined),
                         s, e - s);
            glued.lyric_text = std::move(lyric);
            glued.lyric_lang = std::move(lang);
            glued.content = NoteContent{std::move(notes)};
            out.push_back(std::move(glued));
        }
        // The next phrase begins at the run that broke this one; j is at least i + 1, so the loop
        // always advances.
        i = j;
    }
    return out;
}

// The tracks that change: their records (index, name, clips before, after) and new clip lists.
struct GlueChange {
    std::size_t track;
    // The complete new list of the track, including the clips without notes.
    std::vector<Clip> clips;
};

std::vector<GlueChange> glue_changes(const std::vector<Track>& tracks, const GlueOptions& o) {
    std::vector<GlueChange> changes;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (o.track && *o.track != t) continue;
        // Points into the track's own clip list, so that list must not change until the runs have
        // been copied out.
        std::vector<const Clip*> notes;
        std::vector<Clip> kept;
        for (const Clip& clip : tracks[t].clips) {
            if (std::holds_alternative<NoteContent>(clip.content))
                notes.push_back(&clip);
            else
                kept.push_back(clip);
        }
        if (notes.size() < 2) continue;
        // Folding and joining look only at the run before, so the clips must be in start order.
        std::ranges::stable_sort(notes, {}, [](const Clip* c) { return c->start; });
        std::vector<GlueRun> runs = glue_runs(notes, o.fold);
        std::vector<Clip> glued = glue_phrases(runs, o);
        // The count can only shrink; when it is equal nothing was joined, and the track is left
        // out of the plan.
        if (glued.size() >= notes.size()) continue;
        for (Clip& clip : glued) kept.push_back(std::move(clip));
        // The sort is stable and the other clips were added first, so they stay ahead of a glued
        // clip with the same start.
        std::ranges::stable_sort(kept, {}, [](const Clip& c) { return c.start; });
        changes.push_back({t, std::move(kept)});
    }
    return changes;
}

}  // namespace

DawResult arr_glue_scan(DawState&, DawEngine& e, std::span<const DawValue> args) {
    const GlueOptions o = glue_options(args);
    EngineHold hold(e);
    DawList out;
    // Four values per changed track in one flat list, for example 2, "Lead", 8, 3. The counts
    // include clips without notes, and the list is empty when nothing would change.
    for (const GlueChange& c : glue_changes(e.project.tracks, o)) {
        const Track& track = e.project.tracks[c.track];
        out.push_back(DawValue::num(static_cast<double>(c.track)));
        out.push_back(DawValue::str(track.name));
        out.push_back(DawValue::num(static_cast<double>(track.clips.size())));
        out.push_back(DawValue::num(static_cast<double>(c.clips.size())));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult arr_glue_apply(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const GlueOptions o = glue_options(args);
    std::size_t removed = 0;
    {
        EngineHold hold(e);
        // The whole plan is finished before the first assignment, and each entry owns its clips
        // and names a different track, so replacing one list does not disturb the next.
        for (GlueChange& c : glue_changes(e.project.tracks, o)) {
            auto& clips = e.project.tracks[c.track].clips;
            // Has to come before the move empties the new list. The subtraction cannot wrap,
            // because a change is planned only when clips become fewer.
            removed += clips.size() - c.clips.size();
            clips = std::move(c.clips);
        }
    }
    // Without any removed clip the project stays unmarked and the script gets 0.
    if (removed > 0) mark(state);
    return num(static_cast<double>(removed));
}

}  // namespace zunt::daw
