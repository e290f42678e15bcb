// The "daw_ve_" builtins: see api_vocal_edit.hpp. Arguments 0 and 1 name the clip (track index,
// clip index); a clip that is not a vocal-edit clip gets each builtin's own answer, never an error.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "api_arms.hpp"
#include "api_vocal.hpp"
#include "api_vocal_edit.hpp"
#include "theory/note_events.hpp"
#include "zunt/daw/instrument_hosting.hpp"

namespace zunt::daw {
namespace {

// Checked by the MIDI export, which adds no track once the project has this many or more.
constexpr std::size_t kVeMostTracks = 256;

// A new track takes its colour by the number of tracks before it, modulo the palette's size: with
// 9 tracks, 9 % 7 = 2 picks the third entry.
constexpr std::uint32_t kVePalette[] = {0xED4A37, 0xF7941E, 0xF7D846, 0x45C870,
                                        0x3BAAEB, 0x4A64D8, 0x9A53D6};

// What the handlers share. It holds references and a span, so it must not outlive the dispatch
// call. `args` still contains the two clip indices, so a builtin's own arguments start at 2.
struct VeArgs {
    DawState& state;
    DawEngine& engine;
    std::size_t track = 0;
    std::size_t clip = 0;
    std::span<const DawValue> args;
};

// Where size_t is narrower than 64 bits, a large index is capped instead of wrapping round to a
// small one that might be valid.
std::size_t ve_index(std::uint64_t x) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(x, SIZE_MAX));
}

// The time in milliseconds, modulo 10^8; counted on past ids already in use, so that two clips
// analysed within one millisecond do not share a state.
std::string ve_new_id(const MetaList& meta) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // The views point into the keys of `meta`, so the list must not change while this runs; the
    // caller holds the engine lock for that.
    std::unordered_set<std::string_view> used;
    // "ved.5" yields "5" and "ved.5.src" yields "5.src". Candidates are plain digits, so only the
    // bare key can clash with one.
    for (const auto& entry : meta)
        if (std::string_view key = entry.first; key.starts_with("ved.")) used.insert(key.substr(4));
    // 1,700,000,123,456 ms becomes 123456, with no leading zeros; a clock before the epoch starts
    // from 0.
    long long id = ms > 0 ? ms % 100000000 : 0;
    std::string text = fmt::format("{}", id);
    // Each try moves to the next number, wrapping from 99999999 to 0. With n used entries, n + 1
    // tries are enough to get past all of them.
    for (std::size_t tries = 0; used.contains(text) && tries <= used.size(); ++tries) {
        id = (id + 1) % 100000000;
        text = fmt::format("{}", id);
    }
    return text;
}

DawResult ve_list(DawList items) {
    return DawResult::of(DawValue::list(std::move(items)));
}

// Works in three stages: choose the id and source under the lock, load and analyse unlocked, then
// bind the clip and store fresh notes under the lock. Analysing a bound clip again discards its
// edits and settings but keeps its id and source.
DawResult ve_analyze(VeArgs& a) {
    std::string id, src;
    std::shared_ptr<SharedAudio> unsaved;  // clip audio without a file, written before analysis
    {
        std::lock_guard hold(a.engine.lock);
        const Project& p = a.engine.project;
        if (a.track >= p.tracks.size() || a.clip >= p.tracks[a.track].clips.size()) return num(0);
        const Clip& c = p.tracks[a.track].clips[a.clip];
        const auto* audio = std::get_if<AudioContent>(&c.content);
        const auto bound = vocal_edit_tag_parse(c.tag);
        // A binding counts only if both the id's main entry and its source entry are present;
        // otherwise the clip is treated as new.
        const std::string kept =
            bound && project_meta_get(p.meta, "ved." + *bound)
                ? project_meta_get(p.meta, "ved." + *bound + ".src").value_or("")
                : "";
        // The kept source is preferred to the clip's present audio, which may be an earlier
        // render; analysing that would stack one edit on another.
        if (audio && !kept.empty()) {
            id = *bound;
            src = kept;
        } else if (audio && audio->audio) {
            id = ve_new_id(p.meta);
            src = audio->audio->path;
            // The shared pointer keeps the samples alive after the lock is released, even if the
            // clip is deleted meanwhile.
            if (src.empty()) unsaved = audio->audio;
        } else {
            a.state.status = "Vocal editor: that is not an audio clip";
            return num(0);
        }
    }
    if (unsaved) {
        // Audio that exists only in memory gets a file, so the saved state can find it again.
        auto stored = vocal_render_store(a.state, vocal_edit_folder(a.state),
                                         fmt::format("vocal_src_{}.wav", id), unsaved->samples,
                                         unsaved->rate, unsaved->name);
        if (!stored) return DawResult::fail(stored.error());
        src = (*stored)->path;
    }
    auto source = vocal_edit_analyse(a.state, src);
    if (!source) return DawResult::fail(source.error());
    const auto& [audio, analysis] = *source;
    const std::vector<VocalNote> sung = vocal_notes_from_pitch(analysis->pitch_track);
    // Leaves before the clip or the meta list is touched, so an earlier binding and its edits
    // survive a run that finds nothing.
    if (sung.empty()) {
        a.state.status = "Vocal editor: no sung notes found in that clip";
        return num(0);
    }
    VocalEditState edit;
    edit.src = src;
    edit.notes = vocal_edit_notes_from_vocal(sung, *analysis);
    VocalEditEntries entries = vocal_edit_entries(id, edit);
    {
        std::lock_guard hold(a.engine.lock);
        Project& p = a.engine.project;
        // The project may have changed during the analysis, so the indices are checked again
        // before the clip is written.
        if (a.track < p.tracks.size() && a.clip < p.tracks[a.track].clips.size()) {
            Clip& c = p.tracks[a.track].clips[a.clip];
            c.tag = "ved:" + id;
            // The new state has no render yet, so the clip must play the source its notes were
            // measured from.
            if (auto* content = std::get_if<AudioContent>(&c.content)) content->audio = audio;
        }
        // The render count goes on from the id's earlier state.
        if (auto old = project_meta_get(p.meta, entries[0].first)) {
            edit.rev = vocal_edit_state_from({std::move(old), {}, {}, {}})->rev;
            // The first entry holds the settings text, which was written before `rev` was known,
            // so it is made again here, before the entries are moved away. Continuing the count
            // keeps new renders off the file numbers of earlier ones.
            entries[0].second = vocal_edit_settings_text(edit);
        }
        vocal_edit_entries_set(p.meta, std::move(entries));
    }
    mark(a.state);
    a.state.status = fmt::format("Vocal editor: {} notes", edit.notes.size());
    return num(static_cast<double>(edit.notes.size()));
}

// Answers twelve numbers for an audio clip, whether or not it has been analysed, and an empty list
// for bad indices or other clips. Scripts read the values by position, so their order must stay.
DawResult ve_info(VeArgs& a) {
    double offset = 0, spb = 0, duration = 0;
    VocalEditTexts texts;
    {
        // Only copies under the lock; the notes are counted after it.
        std::lock_guard hold(a.engine.lock);
        const Project& p = a.engine.project;
        if (a.track >= p.tracks.size() || a.clip >= p.tracks[a.track].clips.size())
            return ve_list({});
        const Clip& c = p.tracks[a.track].clips[a.clip];
        const auto* audio = std::get_if<AudioContent>(&c.content);
        if (!audio) return ve_list({});
        offset = audio->offset;
        spb = vocal_edit_spb(p, *audio);
        // 88,200 frames at 44,100 Hz give 2 s. Without audio, or with a zero rate, the duration
        // stays 0 and nothing is divided.
        if (audio->audio && audio->audio->rate > 0)
            duration = static_cast<double>(audio->audio->frames()) / audio->audio->rate;
        if (const auto id = vocal_edit_tag_parse(c.tag)) texts = vocal_edit_texts_get(p.meta, *id);
    }
    const auto edit = vocal_edit_state_from(std::move(texts));
    // A clip without a stored state shows the defaults of a new state; the leading 0 in the answer
    // tells the two cases apart.
    const VocalEditState shown = edit.value_or(VocalEditState{});
    const double n = edit ? static_cast<double>(shown.notes.size()) : 0.0;
    return DawResult::of(list_from_numbers(std::vector<double>{
        edit ? 1.0 : 0.0, n, offset, spb, duration, shown.bypass ? 1.0 : 0.0, shown.vdepth,
        shown.vrate, shown.retune, static_cast<double>(shown.temp),
        static_cast<double>(shown.troot), shown.out.empty() ? 0.0 : 1.0}));
}

// Nine numbers per note in one flat list, so note 2 starts at position 18. Adding or moving a
// value shifts everything its readers take by position.
DawResult ve_blobs(const VocalEditContext& ctx) {
    std::vector<double> out;
    for (const VocalEditNote& n : ctx.state.notes)
        out.insert(out.end(), {n.orig_start, n.orig_end, n.start, n.end, n.pitch, n.shift, n.drift,
                               n.gain, n.level});
    return DawResult::of(list_from_numbers(out));
}

// Samples one note over its original span and gives a flat list of pitch and level pairs. The
// pitch has the note's shift and drift applied and the level its gain, so edits show up without a
// render.
DawResult ve_curve(VeArgs& a, const VocalEditContext& ctx) {
    const std::size_t i = ve_index(arg_index(a.args, 2).index);
    const std::size_t points =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(arg_index(a.args, 3).index, 2, 400));
    // Checked before the analysis is fetched, so a bad index does not start one.
    if (i >= ctx.state.notes.size()) return ve_list({});
    auto source = vocal_edit_analyse(a.state, ctx.state.src);
    if (!source) return DawResult::fail(source.error());
    const VocalEditAnalysis& an = *source->second;
    const VocalEditNote& n = ctx.state.notes[i];
    const double hop = an.pitch_track.frame_period;
    std::vector<double> out;
    for (std::size_t k = 0; k < points; ++k) {
        // Samples sit in the middle of equal slices: 4 points over 1.0 to 2.0 s fall at 1.125,
        // 1.375, 1.625 and 1.875.
        const double t = n.orig_start + (static_cast<double>(k) + 0.5) /
                                            static_cast<double>(points) *
                                            (n.orig_end - n.orig_start);
        // Takes the nearest pitch frame. Without a positive frame period this is -1, which fails
        // the range test below.
        const double at = hop > 0 ? std::round(t / hop) : -1;
        // -1 stands for no pitch: an unvoiced frame or a time outside the track.
        double pitch = -1;
        if (at >= 0 && at < static_cast<double>(an.pitch_track.frames.size())) {
            const float f0 = an.pitch_track.frames[static_cast<std::size_t>(at)];
            if (f0 > 0) {
                const double m = hz_to_midi(f0);
                // `drift` pulls the sung pitch towards the note's centre: 0 leaves it as sung, 1
                // makes it flat. With 60.4 sung, centre 60, drift 0.5 and shift 2 the result is
                // 62.2.
                pitch = (n.pitch - m) * n.drift + m + n.shift;
            }
        }
        double level = 0;
        if (!an.rms.empty()) {
            const double frame = hop > 0 ? std::floor(t / hop) : 0;
            // The value is capped while still a double, since converting one too large for the
            // integer type is undefined; after that, times past the end use the last frame.
            const std::size_t l =
                frame > 0
                    ? std::min(static_cast<std::size_t>(std::min(frame, 1e18)), an.rms.size() - 1)
                    : 0;
            // An RMS of 0.2 against a maximum of 0.4 with gain 2 gives 1.0; louder results stop at
            // 1.5.
            level = std::clamp(double{an.rms[l]} / double{an.rms_max} * n.gain, 0.0, 1.5);
        }
        out.insert(out.end(), {pitch, level});
    }
    return DawResult::of(list_from_numbers(out));
}

// The common delta that moves the selected notes without passing time 0 or an unselected note.
double ve_move_delta(const std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                     double delta) {
    // Selected notes move together, so they must not block each other; only the nearest unselected
    // note on each side sets a limit.
    std::vector<bool> chosen(notes.size(), false);
    for (std::size_t i : sel) chosen[i] = true;
    for (std::size_t i : sel) {
        // A note starting at 0.4 s allows no delta below -0.4.
        delta = std::max(delta, -notes[i].start);
        // The index is tested before it is lowered, so the unsigned count stops at 0 instead of
        // wrapping.
        for (std::size_t p = i; p-- > 0;)
            if (!chosen[p]) {
                delta = std::max(delta, notes[p].end - notes[i].start);
                break;
            }
        for (std::size_t q = i + 1; q < notes.size(); ++q)
            if (!chosen[q]) {
                // For a note from 1.0 to 1.5 s, with unselected neighbours ending at 0.8 and
                // starting at 1.7, the delta stays between -0.2 and 0.2.
                delta = std::min(delta, notes[q].start - notes[i].end);
                break;
            }
    }
    return delta;
}

// Applies one kind of edit to the selected notes and saves them. It changes the stored state only;
// the clip sounds the same until the next render. An unknown kind answers 0 and saves nothing.
DawResult ve_set(VeArgs& a, VocalEditContext& ctx) {
    std::vector<VocalEditNote>& notes = ctx.state.notes;
    const std::vector<std::size_t> sel = vocal_edit_selection(arg_str(a.args, 2), notes.size());
    const std::string what = arg_str(a.args, 3);
    const double v = arg_num(a.args, 4);
    if (what == "on" || what == "off") {
        if (sel.empty()) return num(0);
        // An edge belongs to a single note, so "on" and "off" act on the first selected one only.
        const std::size_t i = sel.front();
        VocalEditNote& n = notes[i];
        // Bounds of hand-edited notes may cross; the upper one then wins.
        if (what == "on") {
            const double low = i > 0 ? notes[i - 1].end : 0.0;
            // A note keeps at least 0.03 s. If the previous note ends at 1.0 and this one at 2.0,
            // asking for 0.5 gives 1.0 and asking for 3 gives 1.97.
            n.start = std::min(std::max(v, low), n.end - 0.03);
        } else {
            // The last note has no neighbour after it, so its end has no upper limit.
            const double high = i + 1 < notes.size() ? notes[i + 1].start : HUGE_VAL;
            n.end = std::min(std::max(v, n.start + 0.03), high);
        }
    } else if (what == "move") {
        // Worked out once, before any note moves, so the whole selection shifts by the same amount
        // and keeps its spacing.
        const double delta = ve_move_delta(notes, sel, v);
        for (std::size_t i : sel) {
            notes[i].start += delta;
            notes[i].end += delta;
        }
    } else if (what == "gain") {
        vocal_notes_set_gain(notes, sel, v);
    } else if (what == "dgain") {
        vocal_notes_scale_gain_db(notes, sel, v);
    } else if (what == "shift") {
        vocal_notes_set_pitch(notes, sel, v);
    } else if (what == "dshift") {
        vocal_notes_shift_pitch(notes, sel, v);
    } else if (what == "drift") {
        vocal_notes_set_drift(notes, sel, v);
    } else {
        return num(0);
    }
    vocal_edit_normalise(notes);
    vocal_edit_save(a.state, a.engine, ctx.id, ctx.state);
    return num(1);
}

// Stores one setting, limited to its range, without rendering. An unknown key answers 0 and leaves
// the stored state alone.
DawResult ve_opt(VeArgs& a, VocalEditContext& ctx) {
    const std::string key = arg_str(a.args, 2);
    const double v = arg_num(a.args, 3);
    VocalEditState& s = ctx.state;
    if (key == "vdepth") {
        s.vdepth = std::clamp(v, 0.0, 100.0);
    } else if (key == "vrate") {
        s.vrate = std::clamp(v, 2.0, 9.0);
    } else if (key == "retune") {
        s.retune = std::clamp(v, 1.0, 200.0);
    } else if (key == "temp") {
        // Negative values are raised to 0 before the conversion, because converting them to an
        // unsigned type is undefined. The fraction is dropped, so 2.9 becomes 2, and 7 becomes 4.
        s.temp = static_cast<std::uint64_t>(std::min(std::trunc(std::max(v, 0.0)), 4.0));
    } else if (key == "troot") {
        // The limits lie inside the 64-bit range, so the conversion is defined even for huge
        // arguments.
        const auto whole = static_cast<std::int64_t>(std::clamp(std::trunc(v), -9.0e18, 9.0e18));
        // The remainder takes the sign of the dividend in C++, so 12 is added before the second
        // one: -1 gives 11 and 14 gives 2.
        s.troot = static_cast<std::int32_t>(((whole % 12) + 12) % 12);
    } else {
        return num(0);
    }
    vocal_edit_save(a.state, a.engine, ctx.id, s);
    return num(1);
}

// Puts the selected notes back to their original times with neutral edits. `pitch` and `level`
// stay, and since a split or merge rewrites the original times too, those are not undone.
DawResult ve_reset(VeArgs& a, VocalEditContext& ctx) {
    std::vector<VocalEditNote>& notes = ctx.state.notes;
    for (std::size_t i : vocal_edit_selection(arg_str(a.args, 2), notes.size())) {
        VocalEditNote& n = notes[i];
        n.start = n.orig_start;
        n.end = n.orig_end;
        n.shift = 0;
        n.drift = 0;
        n.gain = 1;
    }
    vocal_edit_normalise(notes);
    vocal_edit_save(a.state, a.engine, ctx.id, ctx.state);
    return num(1);
}

// Cuts a note in two at time `t`, given on the edited timeline. Both halves keep the shift, drift,
// gain and level; the original span is cut at the matching place and each half gets its own median
// pitch.
DawResult ve_split(VeArgs& a, VocalEditContext& ctx) {
    std::vector<VocalEditNote>& notes = ctx.state.notes;
    const std::size_t i = ve_index(arg_index(a.args, 2).index);
    const double t = arg_num(a.args, 3);
    // Both halves must last at least 0.03 s, so a note shorter than 0.06 s cannot be split.
    // Negating the whole test also turns away a NaN time.
    if (i >= notes.size() || !(t >= notes[i].start + 0.03 && t <= notes[i].end - 0.03))
        return num(0);
    auto source = vocal_edit_analyse(a.state, ctx.state.src);
    if (!source) return DawResult::fail(source.error());
    const PitchTrack& track = source->second->pitch_track;
    // A copy, because the note is overwritten below while its old values are still needed for the
    // second half.
    const VocalEditNote old = notes[i];
    // Maps the cut linearly back to the source: a note sung from 1.0 to 2.0 s and now placed from
    // 3.0 to 5.0 s, cut at 3.5, is cut at 1.25 in the source. The test above keeps the divisor
    // well above zero.
    const double u =
        old.orig_start + (old.orig_end - old.orig_start) * (t - old.start) / (old.end - old.start);
    VocalEditNote& first = notes[i];
    first.orig_end = u;
    first.end = t;
    first.pitch = median_pitch_between(track, old.orig_start, u, old.pitch);
    VocalEditNote second = old;
    second.orig_start = u;
    second.start = t;
    second.pitch = median_pitch_between(track, u, old.orig_end, old.pitch);
    // The insert may move the vector's storage, so `first` must not be used after this line.
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
    vocal_edit_save(a.state, a.engine, ctx.id, ctx.state);
    return num(1);
}

// Joins a note with the one after it. Any gap between them becomes part of the joined note, in
// both its original and its edited span.
DawResult ve_merge(VeArgs& a, VocalEditContext& ctx) {
    std::vector<VocalEditNote>& notes = ctx.state.notes;
    const std::uint64_t i = arg_index(a.args, 2).index;
    // The first test also covers the largest index, for which `i + 1` would wrap to 0 and pass the
    // second.
    if (i >= notes.size() || i + 1 >= notes.size()) return num(0);
    auto source = vocal_edit_analyse(a.state, ctx.state.src);
    if (!source) return DawResult::fail(source.error());
    VocalEditNote& first = notes[i];
    const VocalEditNote second = notes[i + 1];
    // Measured before `first.end` is overwritten; the shift and the gain below depend on the old
    // lengths.
    const double len_a = first.end - first.start, len_b = second.end - second.start;
    first.orig_end = second.orig_end;
    first.end = second.end;
    // The longer note decides the shift, and at equal lengths the first one does.
    if (len_a < len_b) first.shift = second.shift;
    first.drift = std::max(first.drift, second.drift);
    // The gain is weighted by length: 1 s at 1.0 and 3 s at 2.0 give 1.75. The small floor avoids
    // dividing by zero.
    first.gain = (len_b * second.gain + len_a * first.gain) / std::max(len_a + len_b, 0.000001);
    first.level = std::max(first.level, second.level);
    first.pitch = median_pitch_between(source->second->pitch_track, first.orig_start,
                                       second.orig_end, first.pitch);
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    vocal_edit_save(a.state, a.engine, ctx.id, ctx.state);
    return num(1);
}

// Moves the selected notes' starts towards a grid of project beats and keeps their lengths. The
// answer is how many were moved.
DawResult ve_quantize(VeArgs& a, VocalEditContext& ctx) {
    std::vector<VocalEditNote>& notes = ctx.state.notes;
    const std::vector<std::size_t> sel = vocal_edit_selection(arg_str(a.args, 2), notes.size());
    // The smallest grid is 1/64 beat, which also keeps a zero or negative argument out of the
    // division below.
    const double grid = std::max(arg_num(a.args, 3), 1.0 / 64);
    const double strength = std::clamp(arg_num(a.args, 4), 0.0, 1.0);
    std::size_t moved = 0;
    for (std::size_t i : sel) {
        VocalEditNote& n = notes[i];
        // Turns seconds of the file into project beats, and the next steps turn the rounded beat
        // back. With offset 0, 0.5 s per beat and the clip at beat 8, a start of 1.1 s is beat
        // 10.2. Grid 1 makes that 10, or 1.0 s, and strength 0.5 moves the note by -0.05 s.
        const double beat = (n.start - ctx.offset) / ctx.spb + ctx.clip_start;
        const double target = std::round(beat / grid) * grid;
        const double delta =
            ((target - ctx.clip_start) * ctx.spb + ctx.offset - n.start) * strength;
        // Notes already within 0.1 ms of their goal are left alone, so rounding noise neither
        // shifts them nor counts as a move.
        if (std::fabs(delta) > 0.0001) {
            n.start += delta;
            n.end += delta;
            ++moved;
        }
    }
    vocal_edit_normalise(notes);
    vocal_edit_save(a.state, a.engine, ctx.id, ctx.state);
    return num(static_cast<double>(moved));
}

// Lists the tracks that could guide this clip as flat triples of track index, name and kind: 0 for
// an instrument track, 1 for another track with an analysed vocal clip. It needs valid indices but
// no stored state.
DawResult ve_guides(VeArgs& a) {
    // Held to the end, because the tracks' clips and names are read in place, not copied.
    std::lock_guard hold(a.engine.lock);
    const Project& p = a.engine.project;
    if (a.track >= p.tracks.size() || a.clip >= p.tracks[a.track].clips.size()) return ve_list({});
    const Clip& own = p.tracks[a.track].clips[a.clip];
    const double from = own.start, to = own.start + own.length;
    DawList out;
    for (std::size_t t = 0; t < p.tracks.size(); ++t) {
        const Track& track = p.tracks[t];
        // The clip's own track cannot guide it, and drum tracks are passed over.
        if (t == a.track || track.instrument_kind == "drums") continue;
        bool found = false;
        double kind = 0;
        if (track.kind == TrackKind::Instrument) {
            for (const Clip& c : track.clips)
                for (const NoteEvent& ev : clip_note_events(c))
                    found = found || (ev.start < to && from < ev.start + ev.length);
        } else {
            kind = 1;
            // Here the clip's whole span is compared, not its single notes, and only the tag's
            // prefix is looked at.
            found = std::ranges::any_of(track.clips, [&](const Clip& c) {
                return c.start < to && from < c.start + c.length && c.tag.starts_with("ved:");
            });
        }
        if (found)
            out.insert(out.end(), {DawValue::num(static_cast<double>(t)), DawValue::str(track.name),
                                   DawValue::num(kind)});
    }
    return ve_list(std::move(out));
}

// The render changes `rev`, `out` and `bypass` in the copied state, so the save must follow it; a
// failed render returns before anything is saved. The time reported includes the analysis if it
// was not cached.
DawResult ve_render(VeArgs& a, VocalEditContext& ctx) {
    const auto began = std::chrono::steady_clock::now();
    auto rendered = vocal_edit_render(a.state, a.engine, a.track, a.clip, ctx.id, ctx.state);
    if (!rendered) return vocal_failure(fmt::format("could not render ({})", rendered.error()));
    vocal_edit_save(a.state, a.engine, ctx.id, ctx.state);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - began)
                        .count();
    a.state.status = fmt::format("Vocal editor: rendered {} notes in {} ms", *rendered, ms);
    return ve_list({DawValue::num(1), DawValue::num(static_cast<double>(*rendered)),
                    DawValue::num(static_cast<double>(ms))});
}

// Switches the clip between its source and its edited sound. `out` is kept while the source plays,
// so switching back can reuse the existing render.
DawResult ve_compare(VeArgs& a, VocalEditContext& ctx) {
    VocalEditState& s = ctx.state;
    if (arg_num(a.args, 2) > 0.5) {
        auto source = vocal_edit_analyse(a.state, s.src);
        if (!source) return DawResult::fail(source.error());
        clip_set_audio(a.engine, a.track, a.clip, source->first);
        s.bypass = true;
    } else {
        // Without a recorded render, or when its file can no longer be loaded, the edited sound is
        // rendered anew below.
        auto edited = s.out.empty() ? Result<std::shared_ptr<SharedAudio>>(fail("no render"))
                                    : audio_map_get(s.out, a.state.audio_map);
        if (edited)
            clip_set_audio(a.engine, a.track, a.clip, *edited);
        else
            (void)vocal_edit_render(a.state, a.engine, a.track, a.clip, ctx.id, s);
        // Needed for a render taken from the audio map, since that way does not touch the flag.
        s.bypass = false;
    }
    vocal_edit_save(a.state, a.engine, ctx.id, s);
    return num(1);
}

// Writes the notes inside the clip to a new synth track, in a clip with the same start and length.
// The answer is the number of notes, or -1 when there are none or the project is full.
DawResult ve_to_midi(VeArgs& a, const VocalEditContext& ctx) {
    std::vector<Note> notes = vocal_edit_midi_notes(ctx.state.notes, ctx);
    if (notes.empty()) {
        a.state.status = "Vocal editor: no notes inside the clip";
        return num(-1);
    }
    float rate = 0;
    {
        std::lock_guard hold(a.engine.lock);
        rate = a.engine.sample_rate;
    }
    // Made before the lock is taken again: an instrument's set-up is no work for the audio thread
    // to wait on.
    std::unique_ptr<Instrument> synth = instrument_create("synth", rate);
    // Taken now, because the notes are moved into the clip below and the status text needs the
    // number afterwards.
    const std::size_t count = notes.size();
    {
        std::lock_guard hold(a.engine.lock);
        Project& p = a.engine.project;
        // Tested in the same locked section that adds the track, so the count cannot change
        // between the two.
        if (p.tracks.size() >= kVeMostTracks) {
            a.state.status = "Vocal editor: no room for another track";
            return num(-1);
        }
        // The names are read afresh, as the clip or its track may have gone since the notes were
        // taken; a missing one leaves just " notes".
        const bool here = a.track < p.tracks.size() && a.clip < p.tracks[a.track].clips.size();
        const std::string track_name = a.track < p.tracks.size() ? p.tracks[a.track].name : "";
        const std::string clip_name = here ? p.tracks[a.track].clips[a.clip].name : "";
        Track track =
            track_new(track_name + " notes", TrackKind::Instrument,
                      kVePalette[p.tracks.size() % std::size(kVePalette)], std::move(synth));
        track.instrument_kind = "synth";
        Clip clip = clip_new(clip_name + " notes", ctx.clip_start, ctx.clip_len);
        clip.content = NoteContent{std::move(notes)};
        track.clips.push_back(std::move(clip));
        // Added at the end, so the indices of the existing tracks stay valid.
        p.tracks.push_back(std::move(track));
    }
    mark(a.state);
    a.state.status = fmt::format("Vocal editor: {} notes written to a new MIDI track", count);
    return num(static_cast<double>(count));
}

// The answer of each builtin for a clip that is not a vocal-edit clip.
DawResult ve_unbound(std::string_view name) {
    if (name == "daw_ve_blobs" || name == "daw_ve_curve") return ve_list({});
    if (name == "daw_ve_align" || name == "daw_ve_to_midi") return num(-1);
    if (name == "daw_ve_render") return vocal_failure("analyse the vocal first");
    return num(0);
}

}  // namespace

DawResult daw_ve_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    VeArgs a{state, *engine, ve_index(arg_index(args, 0).index), ve_index(arg_index(args, 1).index),
             args};
    // These five come before the context lookup, because it would turn away a clip that has not
    // been analysed yet; they get the raw indices or arguments instead.
    if (name == "daw_ve_analyze") return ve_analyze(a);
    if (name == "daw_ve_info") return ve_info(a);
    if (name == "daw_ve_guides") return ve_guides(a);
    if (name == "daw_ve_correct") return ve_correct(state, *engine, args);
    if (name == "daw_ve_align") return ve_align(state, *engine, args);
    static constexpr std::string_view kOnClip[] = {
        "daw_ve_blobs",  "daw_ve_curve",   "daw_ve_set",    "daw_ve_opt",
        "daw_ve_reset",  "daw_ve_split",   "daw_ve_merge",  "daw_ve_quantize",
        "daw_ve_render", "daw_ve_compare", "daw_ve_to_midi"};
    // Checked before the clip is looked up, so an unknown name is reported as such whatever clip
    // the arguments point at.
    if (std::ranges::find(kOnClip, name) == std::end(kOnClip)) return unknown_builtin(name);
    // A copy of the stored state: a handler that changes it must save it, or the change is lost
    // when the call returns.
    auto ctx = vocal_edit_context(*engine, a.track, a.clip);
    if (!ctx) return ve_unbound(name);
    if (name == "daw_ve_blobs") return ve_blobs(*ctx);
    if (name == "daw_ve_curve") return ve_curve(a, *ctx);
    if (name == "daw_ve_set") return ve_set(a, *ctx);
    if (name == "daw_ve_opt") return ve_opt(a, *ctx);
    if (name == "daw_ve_reset") return ve_reset(a, *ctx);
    if (name == "daw_ve_split") return ve_split(a, *ctx);
    if (name == "daw_ve_merge") return ve_merge(a, *ctx);
    if (name == "daw_ve_quantize") return ve_quantize(a, *ctx);
    if (name == "daw_ve_render") return ve_render(a, *ctx);
    if (name == "daw_ve_compare") return ve_compare(a, *ctx);
    // The one name left in the list. A name added to `kOnClip` needs its own line above, or it
    // would end up here and write a MIDI track.
    return ve_to_midi(a, *ctx);
}

}  // namespace zunt::daw
