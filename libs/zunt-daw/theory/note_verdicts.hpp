#pragma once
// What each note of a melody is against the key and the chord in force: a chord tone, another
// scale tone, a chromatic passing note, a strong-beat rub against the chord, or a note out of the
// key with the scale key to put in its place. The clip analysis keeps these verdicts and the
// correction plan turns them into corrections. Notes whose start or length is not finite are
// left out: their verdict is a plain scale tone, and no other note's neighbours include them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "theory/interval_find.hpp"
#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"

namespace zunt::daw {

struct NoteVerdict {
    // 0 chord tone, 1 other scale tone (or no chord), 2 chromatic passing or neighbour note,
    // 3 strong-beat rub against the chord, 4 out of the key.
    std::uint8_t kind = 1;
    std::int32_t suggestion = -1;  // kind 3: a semitone lower; kind 4: the scale key; else -1
    bool operator==(const NoteVerdict&) const = default;
};

// The note has a finite start and length (the others are left out of every reading here).
bool finite_event(const NoteEvent& n);
// The key's pitch class lies in the chord (root plus the quality's intervals).
bool chord_tone(const Chord& chord, int key);
// The key lies in the major or natural minor scale; `raised` adds a minor key's raised sixth
// and seventh.
bool key_in_scale(bool minor, int tonic, int key, bool raised);
// The chords as intervals with the tolerance of chord lookups: a chord holds x when
// start - 1e-6 <= x < start + length - 1e-6 (callers look up a note's start plus a little).
FirstInterval chord_intervals(std::span<const Chord> chords);
// The first region holding `beat` (start <= beat < end), else the last region, else null;
// `found` is `region_intervals` of the same regions.
FirstInterval region_intervals(std::span<const KeyRegion> regions);
const KeyRegion* region_at(std::span<const KeyRegion> regions, const FirstInterval& found,
                           double beat);
// Positions of the notes with a finite start and length, by start and then key, stably.
std::vector<std::size_t> time_order(std::span<const NoteEvent> notes);

// One verdict per note, in the notes' order; no regions: every note a plain scale tone.
std::vector<NoteVerdict> off_harmony_notes(std::span<const NoteEvent> notes,
                                           std::span<const KeyRegion> regions,
                                           std::span<const Chord> chords);

// The scale key within three semitones of `key` that moves least, chord tones and steps in
// `direction` (-1, 0 or +1) favoured; the lower key on equal cost; `key` itself without one.
int suggest_scale_key(bool minor, int tonic, const Chord* chord, int key, int direction);

// Note `i` belongs to a major or minor triad whose root, third and fifth all sound among the
// notes starting within 2 beats of it.
bool in_triad(std::span<const NoteEvent> notes, std::size_t i);

}  // namespace zunt::daw
