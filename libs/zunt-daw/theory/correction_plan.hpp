#pragma once
// How to correct the notes of one clip: wrong notes (out of the key, rubbing against the chord on
// a strong beat, weak passing notes), loose timing and overlapping repeats. The plan is a
// corrected copy of the notes with a flag per changed note and a count per kind of change; it
// touches no project. How sure each correction must be falls with the strength asked for, and
// at gentle strengths notes that other tracks back up are left alone. Notes whose start or length
// is not finite are left as they are.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"
#include "zunt/daw/note_list.hpp"

namespace zunt::daw {

// Fix flags, combined by or.
inline constexpr std::uint8_t kFixOutOfKey = 1;
inline constexpr std::uint8_t kFixRubs = 2;
inline constexpr std::uint8_t kFixTiming = 4;
inline constexpr std::uint8_t kFixOverlaps = 8;
inline constexpr std::uint8_t kFixPassing = 16;

struct CorrectionOptions {
    // Per note (a missing entry reads as false), as the clip analysis finds them.
    std::span<const std::uint8_t> doubled, repeated, clashes;
    std::span<const NoteEvent> context;  // the other tracks' notes, ordered by start
    double strength = 1;                 // read within 0..1
};

struct CorrectionPlan {
    std::vector<NoteEvent> notes;  // the corrected copy, in the input's order
    std::vector<bool> changed;
    std::uint32_t out_of_key_fixed = 0;
    std::uint32_t rubs_fixed = 0;
    std::uint32_t timing_fixed = 0;
    std::uint32_t overlaps_fixed = 0;
    std::uint32_t passing_fixed = 0;
};

CorrectionPlan theory_plan_notes(std::span<const NoteEvent> notes,
                                 std::span<const KeyRegion> regions, std::span<const Chord> chords,
                                 std::uint8_t fix_flags, const CorrectionOptions& options);

struct ClipAnalysis;

// The plan of a clip's analysed notes against its keys and chords, with the analysis's per-note
// findings; `options` is the bit set of fix flags (bits past 16 are no fix).
CorrectionPlan plan_clip_corrections(const ClipAnalysis& analysis, std::uint32_t options,
                                     double strength);
// The plan's five counts in the order of the flags 1, 2, 4, 8 and 16.
std::array<std::uint32_t, 5> correction_counts(const CorrectionPlan& plan);

// Removes from the clip the notes that the plan shortened to nothing (same positions); notes past
// the plan's end stay.
void apply_plan_removals(NoteList& clip_notes, std::span<const NoteEvent> plan_notes);
// Writes the plan into the clip it was made from: each changed note that the clip still has takes
// the planned start, length and key (its velocity, pan, filter and lyric stay), then the notes
// planned to nothing are removed as above.
void apply_correction_plan(NoteList& clip_notes, const CorrectionPlan& plan);

}  // namespace zunt::daw
