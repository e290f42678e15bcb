#pragma once
// The vocal editor's model: a sung audio clip seen as a list of editable notes, each remembering
// where it sat in the source audio and where it sits in the edited result, with its transposition,
// its pull onto the note pitch (drift), its gain and its measured level. The state of one clip
// lives in the project's meta list under four "ved." keys (settings, source, last render, notes),
// so it is saved, loaded and undone with the project; the clip finds it through its tag "ved:" +
// id. Everything here is a pure function of its arguments: the analysis of a source (pitch track
// and loudness envelope), the note list's edits and repairs, the texts of the meta keys and their
// lenient readers (stored state is read without failing: unreadable numbers fall back to their
// defaults, unreadable note pieces are dropped), the source-to-result time map and the render of
// the edited audio over the PSOLA resynthesis.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vocal/pitch_track.hpp"
#include "vocal/tune_render.hpp"
#include "zunt/common/result.hpp"
#include "zunt/daw/note_list.hpp"

namespace zunt::daw {

// One editable note; nine fields in the order of the notes text and of `daw_ve_blobs`.
struct VocalEditNote {
    double orig_start = 0;  // seconds in the source audio
    double orig_end = 0;
    double start = 0;  // seconds in the edited result
    double end = 0;
    double pitch = 0;  // sung pitch, MIDI number with fraction
    double shift = 0;  // semitones added on render, -36..36
    double drift = 0;  // 0 keeps the sung pitch curve, 1 flattens it onto `pitch`
    double gain = 1;   // linear, 0..4
    double level = 1;  // peak loudness against the source's loudest moment, 0.05..1
};

// No edit applied: the render would give the source back for this note.
bool vocal_edit_note_unchanged(const VocalEditNote& note);

// The editor state of one clip.
struct VocalEditState {
    std::string src;  // the source audio's path
    std::vector<VocalEditNote> notes;
    std::string out;         // the last rendered file; empty when the source plays unedited
    double vdepth = 0;       // vibrato depth, cents
    double vrate = 5.5;      // vibrato rate, Hz
    double retune = 12;      // glide time constant, ms
    std::uint64_t temp = 0;  // temperament row
    std::uint64_t rev = 0;   // renders made so far; names the render files
    std::int32_t troot = 0;  // temperament root, pitch class
    bool bypass = false;     // the clip plays the source for comparison
};

using MetaList = std::vector<std::pair<std::string, std::string>>;

// The id bound by a tag: the text after "ved:" when it is empty or at most eight decimal digits
// (ids go into file names); none for any other tag.
std::optional<std::string> vocal_edit_tag_parse(std::string_view tag);

// The value of the first pair with `key`, byte for byte; none when missing.
std::optional<std::string> project_meta_get(const MetaList& meta, std::string_view key);
// Replaces the value of the first pair with `key`, else appends the pair.
void project_meta_set(MetaList& meta, std::string_view key, std::string value);

// The number of the first ";"-separated piece whose text before its first "=" is exactly `key`
// and whose value reads as a finite decimal number; `fallback` when none does.
double vocal_edit_setting_number(std::string_view text, std::string_view key, double fallback);

// "vdepth=..;vrate=..;retune=..;temp=..;troot=..;bypass=0|1;rev=..".
std::string vocal_edit_settings_text(const VocalEditState& state);
// The notes text: nine fixed-point fields per note joined by ",", notes joined by "|".
std::string vocal_edit_notes_text(std::span<const VocalEditNote> notes);
// Pieces with at least nine readable numbers give a note from their first nine; others drop.
std::vector<VocalEditNote> vocal_edit_notes_parse(std::string_view text);

// The state of `id`, none when "ved." + id is missing; the other keys may be missing.
std::optional<VocalEditState> vocal_edit_settings_parse(const MetaList& meta, std::string_view id);
// Writes the four keys: settings, ".src", ".out", ".blobs".
void vocal_edit_state_write(MetaList& meta, std::string_view id, const VocalEditState& state);

// The same in two steps each, so that a caller holding a lock around the meta list only copies
// texts under it and reads or writes them outside.
struct VocalEditTexts {
    std::optional<std::string> settings;  // none: no state
    std::string src, out, blobs;
};
VocalEditTexts vocal_edit_texts_get(const MetaList& meta, std::string_view id);
std::optional<VocalEditState> vocal_edit_state_from(VocalEditTexts texts);
using VocalEditEntries = std::array<std::pair<std::string, std::string>, 4>;
VocalEditEntries vocal_edit_entries(std::string_view id, const VocalEditState& state);
void vocal_edit_entries_set(MetaList& meta, VocalEditEntries entries);

// Note indices from "2, 0, 2"-style text, in order with repeats; blank text selects every note.
std::vector<std::size_t> vocal_edit_selection(std::string_view text, std::size_t count);

// Sorts by start and repairs the list: starts at 0 or later, notes at least 30 ms long, no
// overlaps (a note crowding its predecessor is pushed 30 ms past its start).
void vocal_edit_normalise(std::vector<VocalEditNote>& notes);

// The value edits, over a selection (indices below the note count) in its order.
void vocal_notes_set_pitch(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                           double v);
void vocal_notes_shift_pitch(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                             double v);
void vocal_notes_set_drift(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                           double v);
void vocal_notes_set_gain(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                          double v);
void vocal_notes_scale_gain_db(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                               double v);

// The upper median MIDI pitch of the voiced frames between `from` and `to` seconds; `fallback`
// with fewer than three.
double median_pitch_between(const PitchTrack& track, double from, double to, double fallback);

// What the builtins read of a vocal-edit clip in one step.
struct VocalEditContext {
    std::string id;
    VocalEditState state;
    double offset = 0;      // the clip's audio offset, seconds
    double spb = 0.5;       // seconds per beat
    double clip_start = 0;  // beats
    double clip_len = 0;    // beats
};

// MIDI notes for a clip placed where the vocal clip is; notes outside it are left out.
std::vector<Note> vocal_edit_midi_notes(std::span<const VocalEditNote> notes,
                                        const VocalEditContext& context);

// The analysis of one source, shared read-only.
struct VocalEditAnalysis {
    PitchTrack pitch_track;  // of the mono mix
    std::vector<float> rms;  // loudness per pitch-track hop
    float rms_max = 1e-6f;   // the largest `rms`, at least 0.000001
};

// Pitch track and loudness envelope of interleaved stereo samples at `rate` Hz.
VocalEditAnalysis vocal_edit_analysis_of(std::span<const float> stereo, double rate);

// Editable notes from sung notes, their level from the envelope.
std::vector<VocalEditNote> vocal_edit_notes_from_vocal(std::span<const VocalNote> sung,
                                                       const VocalEditAnalysis& analysis);

// (result time, source time) points of notes sorted by start, both coordinates strictly growing.
TimeMap vocal_edit_time_map(std::span<const VocalEditNote> notes);
// Result time to source time through the map (identity when empty); and the reverse.
double time_map_to_source(const TimeMap& map, double t);
double time_map_to_output(const TimeMap& map, double t);

// The edited audio: interleaved stereo at the source's rate, as long as the moved notes need;
// refused past the frames one decode may give.
Result<std::vector<float>> vocal_edit_render_samples(std::span<const float> stereo, double rate,
                                                     const VocalEditAnalysis& analysis,
                                                     const VocalEditState& state);

}  // namespace zunt::daw
