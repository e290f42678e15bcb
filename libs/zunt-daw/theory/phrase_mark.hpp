#pragma once
// The phrase reading a clip analysis keeps: short texts tied to a stretch of time (chord loops,
// cadences, motifs, runs, arpeggios), as `cadence_reading` finds them in a piece's notes, chords
// and key regions.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"

namespace zunt::daw {

struct PhraseMark {
    std::string text;       // what was found ("I V vi IV x4", "authentic cadence V-I")
    std::string_view kind;  // "progression", "cadence", "motif", "sequence", "run" or "arpeggio"
    double start = 0;       // beats
    double end = 0;
};

// The marks of the notes over the chords (ordered by start) and key regions, by start.
std::vector<PhraseMark> cadence_reading(std::span<const NoteEvent> notes,
                                        std::span<const Chord> chords,
                                        std::span<const KeyRegion> regions);

}  // namespace zunt::daw
