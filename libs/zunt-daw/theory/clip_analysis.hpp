#pragma once
// One note clip read against everything the other tracks play at the same time: the clip's notes
// and the others' on one time line (clip-relative beats), the key regions of the clip's span and
// its main key, the chords of the harmony, the phrase reading, and per-note findings (doubling
// another track, repeating at the same place in the bar, clashing with another track).
//
// The reading is split in two so that the engine lock is held only while notes are copied:
// `clip_analysis_input` copies what the analysis reads out of the project (under the caller's
// lock), `analyse_clip_input` does the work on the copy. Notes whose start or length is not
// finite stay in `notes` (so positions still name the clip's notes) but are left out of every
// reading: their verdict is a plain scale tone and their flags are false.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"
#include "theory/note_verdicts.hpp"
#include "theory/phrase_reading.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

struct ClipAnalysis {
    std::vector<NoteEvent> notes;        // the clip's notes in stored order, as stored
    std::vector<KeyRegion> key_regions;  // over the analysed span, short regions merged away;
                                         // none for a clip without notes
    std::vector<Chord> chords;           // of the harmony source
    std::vector<NoteVerdict> off_notes;  // one per note
    std::vector<PhraseMark> phrases;
    std::vector<std::uint8_t> doubled;   // per note: another track sounds its pitch class
    std::vector<std::uint8_t> repeated;  // per note: key and sixteenth recur 3+ times in the clip
    std::vector<std::uint8_t> clashes;   // per note: a semitone, major seventh or minor ninth
    std::vector<NoteEvent> context;      // the other tracks' notes, weighted velocities, by start
    double key_score = 0;                // of the key of all notes together
    double clip_start = 0;               // project beats
    double clip_length = 0;
    bool key_minor = true;  // the main key (the longest region; C minor without one)
    std::uint8_t key_tonic = 0;
    bool single_line = false;           // fewer than 1.4 notes per onset
    bool harmony_from_context = false;  // the chords were read from the other tracks alone
};

// What the analysis reads of the project, copied out of it.
struct ClipAnalysisInput {
    std::vector<NoteEvent> notes;  // the clip's own notes
    double clip_start = 0;
    double clip_length = 0;
    // Per other track with notes in the clip's window: the notes, rebased to the clip.
    std::vector<std::vector<NoteEvent>> others;
};

// None for a track or clip out of range, a drum track or an audio clip. Reads the tracks in
// place: the caller holds the engine lock.
std::optional<ClipAnalysisInput> clip_analysis_input(std::span<const Track> tracks,
                                                     std::size_t track, std::size_t clip);
ClipAnalysis analyse_clip_input(ClipAnalysisInput input);
// Both in one (the caller holds the engine lock throughout).
std::optional<ClipAnalysis> analyse_clip(std::span<const Track> tracks, std::size_t track,
                                         std::size_t clip);

// The role a part plays ("empty", "lead", "bass", ...) and how much its notes weigh for the
// harmony.
std::pair<std::string_view, double> part_role_weight(std::span<const NoteEvent> notes);

// One part's notes and how much they weigh for the key.
struct WeightedNotes {
    std::span<const NoteEvent> notes;
    double weight = 0;
};
// Key scores of `bars` bars of 4 beats, each read over the bar and its neighbours (bar b over
// beats 4 (b - 1) .. 4 (b + 2), from 0) from every part that plays enough there; `silent` gets
// one flag per bar (true: no part counted).
std::vector<KeyScores> bar_key_scores(std::span<const WeightedNotes> parts, std::size_t bars,
                                      std::vector<bool>& silent);
// Regions under 20 beats go into their longer neighbour (the earlier on a tie), taking the key
// of the longer of the two (the neighbour's on a tie), and neighbours in one key join, until no
// short region is left or one region remains.
void merge_short_regions(std::vector<KeyRegion>& regions);
// Each region takes the key its notes support over it (one correlation over the pooled notes,
// with `phrases` the bars that open a phrase of four counting more, as a loop of chords is heard
// from where it starts; see `clip_analysis.cpp`), and neighbours in one key join. A region where
// nothing sounds keeps its key.
void read_region_keys(std::vector<KeyRegion>& regions, std::span<const NoteEvent> notes,
                      bool phrases = true);
// Key changes the bar path smoothed over are found and every change is placed on its bar: a
// region whose first and last part (each at least 5 bars) read in different keys, their windows
// of 4 bars fitting two keys clearly better than one (by more without `phrases`, for a line
// alone), is cut in two where the fit is best; then each boundary between two keys moves (by up
// to 2 bars) to where the 4 bars either side fit their own side's key best (bar by bar between
// relative keys). The notes are read bar by bar over `span` beats; the two sides of a cut take
// the keys their windows fit best.
void place_key_changes(std::vector<KeyRegion>& regions, std::span<const NoteEvent> notes,
                       double span, bool phrases = true);
// The longest region, the later of equal ones; null without regions.
const KeyRegion* main_key_region(std::span<const KeyRegion> regions);

// Whether a note (start, length, key) rubs against a note of `context` (ordered by start) by 1,
// 11 or 13 semitones, each sounding at least 0.2 beats and overlapping by 0.25; context notes
// starting more than 8 beats before the note are not looked at. `lookback` (at most 8) may
// narrow that to what can still sound: the longest context note's length and a beat more.
bool context_clash(std::span<const NoteEvent> context, double start, double length, int key,
                   double lookback = 8);

}  // namespace zunt::daw
