#pragma once
// Chords written into a part: the keys of a chord voiced inside a key range with voice leading
// from the keys that sounded before, the keys held at a beat of a clip, and the chords that may
// follow at a point ranked from tables of diatonic transitions, with a penalty for roots heard
// just before and, in major keys, three borrowed chords.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "theory/keys.hpp"
#include "zunt/daw/note_list.hpp"

namespace zunt::daw {

struct ChordSuggestion {
    std::string numeral;  // in the key, e.g. "bVII"
    std::uint8_t quality = 0;
    std::uint8_t root = 0;  // pitch class
    double score = 0;
};

// The keys of the chord from `low` to `high`, ascending and without repeats. Without previous
// keys: root position from the lowest root at or above `low`, upper tones above `high` dropped.
// With them: each tone takes its key nearest the previous keys (plus 0.15 × its distance from
// their mean), the lowest of equal costs. `root` counts by its pitch class; `quality` must be
// below kChordQualityCount.
std::vector<std::uint8_t> voice_chord(std::uint8_t root, std::uint8_t quality,
                                      std::span<const std::uint8_t> previous_keys, std::uint8_t low,
                                      std::uint8_t high);

// The keys of the notes that began before the beat (start < beat - 0.01) and still sound just
// before it (start + length > beat - 0.05), in note order, repeats kept.
std::vector<std::uint8_t> held_keys_at(std::span<const Note> notes, double beat);

// The chords starting before beat - 0.01, in their order.
std::vector<Chord> chords_before_beat(std::span<const Chord> chords, double beat);

// At most eight chords that may follow `chord_before` in the key, best first (equal scores keep
// the order I..vii, then bVII, bVI, iv). `chords_before` are the chords up to the point: each of
// the last four sharing a diatonic candidate's root costs it 0.12.
std::vector<ChordSuggestion> next_chord_suggestions(bool minor, std::uint8_t tonic,
                                                    const std::optional<Chord>& chord_before,
                                                    std::span<const Chord> chords_before);

}  // namespace zunt::daw
