#pragma once
// An imported music file (a Standard MIDI File, a tracker module or another workstation's project)
// described for a language model, and its genre guessed without one. The description is one header
// line for the song and one line per part: its instrument in words, its register, how it plays and
// how busy it is. The role prompt and the genre question of the `daw_ai_` builtins begin with it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "interchange/music_import.hpp"

namespace zunt::daw {

struct NoteOverlap {
    std::uint64_t most = 0;  // the most notes sounding at once
    float mean = 0;          // the mean number sounding at each note start
};

// The description of the song read from the file named `file_name`; it ends with a line break.
std::string flp_channel_description(std::string_view file_name, const ImportedSong& song);
NoteOverlap note_overlap_stats(std::span<const Note> notes);
// One of the genre words, from tempo, drums, kicks, programs and names.
std::string ai_guess_genre(const ImportedSong& song);

}  // namespace zunt::daw
