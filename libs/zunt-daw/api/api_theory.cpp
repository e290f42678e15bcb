// The music-theory builtins: the family's table and dispatcher, and the six builtins that lay out
// a clip's analysis for scripts (key, key regions, chords, note roles, figures, next chords).
// Every list is flat, a fixed number of values per record; a clip that cannot be analysed (out of
// range, a drum track, an audio clip) gives the empty list.
#include "api_theory.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api_theory_arms.hpp"
#include "compose/voicing.hpp"
#include "names_by_length.hpp"
#include "theory/analysis_cache.hpp"
#include "theory_values.hpp"

namespace zunt::daw {
namespace {

// Ties a script name to the function that answers it. The names are views of string literals, so
// they stay valid for the whole run.
struct TheoryName {
    std::string_view name;
    TheoryArm arm;
};

constexpr TheoryName kTheoryNames[] = {
    {"daw_th_summary", th_summary},
    {"daw_th_keys", th_keys},
    {"daw_th_chords", th_chords},
    {"daw_th_roles", th_roles},
    {"daw_th_phrases", th_phrases},
    {"daw_th_next", th_next},
    {"daw_th_insert_chord", th_insert_chord},
    {"daw_th_autocorrect", th_autocorrect},
    {"daw_th_retune", th_retune},
    {"daw_th_vocab", th_vocab},
    {"daw_th_spec", th_spec},
    {"daw_th_spec_summary", th_spec_summary},
    {"daw_th_generate", th_generate},
    {"daw_derive_prompt", derive_prompt},
    {"daw_derive_example", derive_example},
    {"daw_derive_local", derive_local},
    {"daw_derive_apply", derive_apply},
    {"daw_style_thumbprint", style_thumbprint},
    {"daw_style_fields", style_fields},
    {"daw_style_edit", style_edit},
    {"daw_style_from_file", style_from_file},
    {"daw_lib_scan", lib_scan},
    {"daw_roll_arp", roll_arp},
    {"daw_th_harmonize", th_harmonize},
    {"daw_th_harm_summary", th_harm_summary},
};
// Adding or removing a table entry stops the build until this count is changed with it.
static_assert(std::size(kTheoryNames) == 25);

using Analysis = std::shared_ptr<const ClipAnalysis>;

// The analysis of the clip named by arguments 0 (track) and 1 (clip).
Analysis analysis_of(DawState& state, std::span<const DawValue> args) {
    // A missing or negative argument reads as 0, so a call without arguments means the first clip
    // of the first track.
    return cached_clip_analysis(state, arg_index(args, 0).index, arg_index(args, 1).index);
}

// The key of the clip as a whole, used where no key region gives a closer one.
Key clip_key(const ClipAnalysis& a) {
    return Key{a.key_tonic, a.key_minor};
}

DawResult list_result(DawList out) {
    return DawResult::of(DawValue::list(std::move(out)));
}

// Every tone of the chord lies in the key's scale, a minor key's raised sixth and seventh
// included.
bool chord_in_key(std::uint8_t quality, std::uint8_t root, Key key) {
    // A quality number outside the table is read as entry 0, which keeps the index in range.
    const ChordQuality& q = chord_qualities()[quality < kChordQualityCount ? quality : 0];
    // One tone outside the scale settles the answer. The tone is the root plus the interval, not
    // reduced to one octave: root 9 with interval 7 is passed on as 16.
    for (std::size_t i = 0; i < q.tones; ++i)
        if (!key_in_scale(key.minor, key.tonic, root + q.intervals[i], true)) return false;
    return true;
}

}  // namespace

// Gives null when there is no output or engine. The slot is made on first use and then stays in
// the state. The revision goes to the cache with the track and clip numbers, so a builtin that
// edits notes has to raise it for the edit to show. The shared pointer keeps the analysis alive
// for as long as the caller holds it.
std::shared_ptr<const ClipAnalysis> cached_clip_analysis(DawState& state, std::size_t track,
                                                         std::size_t clip) {
    if (!state.output || !state.output->engine) return nullptr;
    if (!state.clip_analysis) state.clip_analysis = std::make_shared<ClipAnalysisSlot>();
    return clip_analysis_cache(*state.clip_analysis, *state.output->engine, state.revision, track,
                               clip);
}

// The result points into the project itself, so writing through it edits the clip, and it must not
// be kept once the tracks, the clips or this clip's content may be replaced. It is null for a
// number out of range and for a clip that does not hold notes.
NoteList* note_clip_notes(Project& project, std::size_t track, std::size_t clip) {
    if (track >= project.tracks.size()) return nullptr;
    auto& clips = project.tracks[track].clips;
    if (clip >= clips.size()) return nullptr;
    auto* content = std::get_if<NoteContent>(&clips[clip].content);
    return content ? &content->notes : nullptr;
}

DawResult th_summary(DawState& state, DawEngine&, std::span<const DawValue> args) {
    const Analysis a = analysis_of(state, args);
    if (!a) return list_result({});
    // One counter for each kind from 0 to 4; a higher kind is passed over, since it would write
    // past the array.
    std::size_t counts[5] = {};
    for (const NoteVerdict& v : a->off_notes)
        if (v.kind < 5) ++counts[v.kind];
    const std::size_t regions = a->key_regions.size();
    // Scripts read these eleven values by position, so their order must stay. The counts go out
    // for kinds 4, 3 and 2, in that order. The tenth value is the number of key changes: three
    // regions give 2, and the test for zero keeps the unsigned subtraction from wrapping.
    return list_result({
        DawValue::str(key_text(clip_key(*a))),
        DawValue::num(a->key_tonic),
        DawValue::num(a->key_minor ? 1 : 0),
        DawValue::num(a->key_score),
        DawValue::num(static_cast<double>(a->chords.size())),
        DawValue::num(static_cast<double>(counts[4])),
        DawValue::num(static_cast<double>(counts[3])),
        DawValue::num(static_cast<double>(counts[2])),
        DawValue::num(a->single_line ? 1 : 0),
        DawValue::num(regions > 0 ? static_cast<double>(regions - 1) : 0),
        DawValue::num(a->harmony_from_context ? 1 : 0),
    });
}

DawResult th_keys(DawState& state, DawEngine&, std::span<const DawValue> args) {
    const Analysis a = analysis_of(state, args);
    if (!a) return list_result({});
    // A region's end is cut to the clip's length, but that limit is at least 4 beats: with a clip
    // of 2 beats, an end of 8 becomes 4; with one of 10 beats, 12 becomes 10.
    const double last = std::max(a->clip_length, 4.0);
    DawList out;
    // Five values per region, matching the pushes in the loop.
    out.reserve(5 * a->key_regions.size());
    for (const KeyRegion& r : a->key_regions) {
        out.push_back(DawValue::num(r.start));
        out.push_back(DawValue::num(std::min(r.end, last)));
        out.push_back(DawValue::num(r.tonic));
        out.push_back(DawValue::num(r.minor ? 1 : 0));
        out.push_back(DawValue::str(key_text(Key{r.tonic, r.minor})));
    }
    return list_result(std::move(out));
}

DawResult th_chords(DawState& state, DawEngine&, std::span<const DawValue> args) {
    const Analysis a = analysis_of(state, args);
    if (!a) return list_result({});
    // One key for each chord, at the same index. The name, the numeral and the in-key flag are all
    // worked out from it, so a chord after a key change is judged in the new key and not in the
    // clip's main one.
    const std::vector<Key> keys = chord_keys(a->chords, a->key_regions, clip_key(*a));
    DawList out;
    out.reserve(8 * a->chords.size());
    for (std::size_t i = 0; i < a->chords.size(); ++i) {
        const Chord& c = a->chords[i];
        out.push_back(DawValue::num(c.start));
        out.push_back(DawValue::num(c.length));
        out.push_back(DawValue::num(c.root));
        out.push_back(DawValue::num(c.quality));
        out.push_back(DawValue::str(chord_name(c, keys[i])));
        out.push_back(DawValue::str(roman_numeral(c.quality, c.root, keys[i])));
        out.push_back(DawValue::num(chord_in_key(c.quality, c.root, keys[i]) ? 1 : 0));
        // Scripts learn only whether there is a mark, not its value.
        out.push_back(DawValue::num(c.mark != 0 ? 1 : 0));
    }
    return list_result(std::move(out));
}

// Two values per verdict, in the order of the analysis. The record carries no note number, so a
// script can match verdicts to notes only by position.
DawResult th_roles(DawState& state, DawEngine&, std::span<const DawValue> args) {
    const Analysis a = analysis_of(state, args);
    if (!a) return list_result({});
    DawList out;
    out.reserve(2 * a->off_notes.size());
    for (const NoteVerdict& v : a->off_notes) {
        out.push_back(DawValue::num(v.kind));
        out.push_back(DawValue::num(v.suggestion));
    }
    return list_result(std::move(out));
}

DawResult th_phrases(DawState& state, DawEngine&, std::span<const DawValue> args) {
    const Analysis a = analysis_of(state, args);
    if (!a) return list_result({});
    return list_result(phrase_values(a->phrases));
}

DawResult th_next(DawState& state, DawEngine&, std::span<const DawValue> args) {
    const Analysis a = analysis_of(state, args);
    if (!a) return list_result({});
    // Argument 2 is the beat to continue from; left out, it reads as 0.
    const double beat = arg_num(args, 2);
    const std::vector<Chord> before = chords_before_beat(a->chords, beat);
    // The last chord before the beat, or none at the start of the harmony. The list is tested
    // first because back() on an empty vector is undefined.
    const std::optional<Chord> previous =
        before.empty() ? std::nullopt : std::optional<Chord>(before.back());
    // The key in force at the beat decides the suggestions, with the clip's own key where no
    // region covers it. The region points into the analysis, which the shared pointer above keeps
    // alive.
    const KeyRegion* region = region_at(a->key_regions, region_intervals(a->key_regions), beat);
    const Key key = region ? Key{region->tonic, region->minor} : clip_key(*a);
    return list_result(
        suggestion_values(next_chord_suggestions(key.minor, key.tonic, previous, before), key));
}

DawResult daw_theory_dispatch(DawState& state, std::string_view name,
                              std::span<const DawValue> args) {
    // Built on the first call and shared by all later ones.
    static const NamesByLength<TheoryName> names{kTheoryNames};
    const TheoryName* found = names.find(name);
    // Unknown names are answered before the engine is touched, so only a known name needs the
    // output and its engine to be present.
    if (!found) return unknown_builtin(name);
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    // The arm gets a plain reference, which stays valid because the shared pointer above is held
    // until the arm has returned.
    return found->arm(state, *engine, args);
}

}  // namespace zunt::daw
