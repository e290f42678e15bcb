#pragma once
// Notes moved from one key into another by scale degree: each note keeps its distance from the
// tonic, the third, sixth and seventh take the new mode's form, and every note travels the
// shortest way (at most a tritone) to its new pitch class.

#include <cstdint>
#include <span>
#include <vector>

#include "theory/note_events.hpp"

namespace zunt::daw {

// The notes with new keys (0..127); start, length and velocity as they were.
std::vector<NoteEvent> notes_to_key(std::span<const NoteEvent> notes, bool old_minor,
                                    std::uint8_t old_tonic, bool new_minor, std::uint8_t new_tonic);

}  // namespace zunt::daw
