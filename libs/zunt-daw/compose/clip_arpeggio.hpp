#pragma once
// Held chords of a clip rolled into arpeggios: notes that start together (within 0.03 beats) form
// a chord, which becomes a stepped arpeggio over its keys and their octaves; single notes stay as
// they are. One seeded generator serves every chord of a call, so a "random" order goes on from
// one chord to the next and the same notes and seed always give the same arpeggios.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "theory/note_events.hpp"
#include "zunt/daw/note_list.hpp"

namespace zunt::daw {

// Notes starting less than this many beats after a chord's first note belong to the chord.
inline constexpr double kChordOnsetWindow = 0.03;

// The notes at `positions`, in the order given, as events (start, length, velocity, key);
// positions outside the list are passed over.
std::vector<NoteEvent> notes_at_indices(std::span<const Note> notes,
                                        std::span<const std::uint64_t> positions);

// The notes ordered by start (then key) with every chord replaced by `arpeggiate` over its keys in
// `octaves` octaves (at least one; keys from 128 up left out), from its first note's start for its
// longest note or one `rate` step, whichever is longer. A step's velocity is scaled by the chord's
// loudest velocity (v × vmax / 0.9, within 0.1..1), so an accented step plays that velocity.
// Once a call has made kMaxArpeggioSteps arpeggio notes, further chords keep their notes.
std::vector<NoteEvent> roll_arpeggio(std::span<const NoteEvent> notes, double rate,
                                     std::string_view order, int octaves, double gate,
                                     std::string_view rhythm, std::uint64_t seed);

}  // namespace zunt::daw
