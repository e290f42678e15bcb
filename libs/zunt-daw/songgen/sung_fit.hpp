#pragma once
// A sung part fitted to its lyric: how many syllables a lyric sings on how many lines, and a
// section's melody with about one note per syllable (tiny notes merged, long ones split, surplus
// short ones removed), so that the syllables can then be placed one by one.

#include <cstddef>
#include <string_view>
#include <vector>

#include "theory/note_events.hpp"

namespace zunt::daw {

struct LyricLoad {
    std::size_t syllables = 0;  // sung syllables; holds ("~") are not counted
    std::size_t lines = 0;      // sung lines; headers ("[Chorus]") and blank lines are not
    bool operator==(const LyricLoad&) const = default;
};

LyricLoad lyric_load(std::string_view text);

// The notes of one section reshaped towards `syllables` notes; unchanged for 0 syllables or none.
std::vector<NoteEvent> fit_notes_to_syllables(std::vector<NoteEvent> notes, std::size_t syllables);

}  // namespace zunt::daw
