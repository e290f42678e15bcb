#pragma once
// The part generator: the notes of a melody, chords, pad, bass, arpeggio or drum part over the
// chord plan of its settings. One `SeededRng`, seeded from the settings, serves the plan and then
// the role's generator in a fixed order, so the same settings always give the same notes. Keys are
// worked out as signed numbers; a key outside 0..127 (a bass octave over a very high range, an
// arpeggio window reaching past the top) is left out of the result.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "compose/chord_plan.hpp"
#include "theory/note_events.hpp"
#include "theory/part_settings.hpp"
#include "theory/seeded_rng.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {

// The notes of the settings' part, in the order they are made (chord by chord for the chord, pad,
// bass and arpeggio roles). Never fails; an empty list is a valid answer.
std::vector<NoteEvent> generate_part(const PartSpec& wanted);

// The bass role: one of the figures "sub", "root", "octave", "offbeat", "rolling", "walking" and
// "synco" (the settings' pattern, else chosen by density) over each chord of the plan.
std::vector<NoteEvent> bass_line_notes(const PartSpec& wanted, std::span<const PlannedChord> plan,
                                       SeededRng& rng);

// The melody role: two rhythm cells with their scale steps (motifs A and B) repeated in groups
// of `motif` bars, pulled towards the contour, rests at low density, strong notes fitted to the
// chord, at most one immediate repeat of a key, a cadence bar and a final note on the last
// chord's root.
std::vector<NoteEvent> melody_notes(const PartSpec& wanted, std::span<const PlannedChord> plan,
                                    SeededRng& rng);

// At most this many beats, hits or steps are played over one chord: timed chords come from
// callers, and a chord of 10^12 beats must not fill memory.
inline constexpr std::uint64_t kMaxChordCount = std::uint64_t{1} << 20;

// A count over one chord: cut toward zero, negative and NaN give 0, at most kMaxChordCount.
inline std::uint64_t chord_count(double x) {
    return std::min(spec_whole(x), kMaxChordCount);
}

// The chord's quality row; an index beyond the table (a caller's timed chord) reads as major.
inline const ChordQuality& chord_quality_of(const Chord& chord) {
    return chord_qualities()[chord.quality < kChordQualityCount ? chord.quality : 0];
}

// Appends a note when `key` is a MIDI key (0..127).
inline void push_midi_note(std::vector<NoteEvent>& out, double start, double length, float velocity,
                           int key) {
    if (key >= 0 && key <= 127)
        out.push_back({start, length, velocity, static_cast<std::uint8_t>(key)});
}

}  // namespace zunt::daw
