#pragma once
// The phrase structure of a piece read from its chords and notes: repeated chord loops and
// cadences from the chords written as roman numerals in the key in force, and motifs (with their
// sequences), scale runs and arpeggios from the top line of the notes. Each finding is a
// `PhraseMark`; the style description takes its progression and motif length from them, and the
// clip analysis keeps them as a clip's phrases.
//
// The motif search is the costly one: every window of steps is compared with every later place
// of the line. It groups the windows by their step signature first, so a window is compared only
// with the places that hold the same steps; `motif_marks_plain` keeps the direct scan the grouped
// search must equal. Notes whose start or length is not finite are left out of the top line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"

namespace zunt::daw {

struct PhraseMark {
    std::string text;       // "I V vi IV x4", "authentic cadence V-I", "motif A (transposed)"
    std::string_view kind;  // "progression", "cadence", "motif", "sequence", "run" or "arpeggio"
    double start = 0;       // beats
    double end = 0;
};

// The marks of the chords (ordered by start) and notes, read in the keys of the regions (C major
// where none holds a chord), ordered by start; marks of equal start keep the order made in.
std::vector<PhraseMark> cadence_reading(std::span<const NoteEvent> notes,
                                        std::span<const Chord> chords,
                                        std::span<const KeyRegion> regions);

// The key each chord is read in: that of the region holding its start, else the last region's,
// else `fallback` when there are no regions.
std::vector<Key> chord_keys(std::span<const Chord> chords, std::span<const KeyRegion> regions,
                            Key fallback);

// The highest note of each onset in time order: an onset's notes lie within 0.02 beats of its
// first; notes without a finite start or length are left out.
std::vector<NoteEvent> top_line(std::span<const NoteEvent> notes);

// The length class of a step: below 0.2, 0.4, 0.8, 1.6 and 3.2 beats 0..4, else 5.
int step_class(double length);

// The motif and sequence marks of a top line, made in the search's order (not sorted), by the
// grouped search and by the direct scan.
std::vector<PhraseMark> motif_marks(std::span<const NoteEvent> line);
std::vector<PhraseMark> motif_marks_plain(std::span<const NoteEvent> line);

}  // namespace zunt::daw
