#pragma once
// `daw_song_build`: a request becomes a song in the open project. The song generator makes the
// plan, the caller's plan text is applied on top of it, and the workstation is then driven through
// its ordinary builtins, called in-process through `daw_call` as a script would call them (so
// each takes the engine lock itself, and the render thread hears the song grow): tempo, key, one
// named track per part with a sound chosen for the genre, one clip of notes per section the part
// plays, a sung track fitted to the lyrics, the section map. A last step shapes the new tracks'
// sound, and the summary becomes the status message.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songgen/song_plan.hpp"
#include "theory/note_events.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// A part whose track was made: its track index and part name, in the order of creation.
struct SongBuildPart {
    std::uint64_t track = 0;
    std::string name;
};

// What the sound shaping step works from.
struct SongShapingInput {
    std::span<const SongBuildPart> parts;
    const SongPlan& plan;                    // the final plan
    std::span<const double> section_starts;  // beats, one per plan section
    const GenreProfile& genre;
    std::string_view request;  // the request text
};

// Runs a builtin in-process (no lock may be held) and gives its number answer; -1 for anything
// else.
double call_number(DawState& state, std::string_view name, std::span<const DawValue> args);

// Gives the freshly built tracks movement (automation and articulation); song_shaping.cpp.
void song_build_shaping(DawState& state, const SongShapingInput& input);

// The builtin: answers [tracks made, vocal track or -1, loudness figure, brightness offset,
// summary].
DawResult song_build(DawState& state, std::span<const DawValue> args);

// One sung section: a clip on the vocal track over the section (made even without notes), and
// for notes, the notes fitted to the words' syllables, the section's name and the words fitted to
// the notes. Answers the clip index, or -1 when no clip could be made.
double song_sing_section(DawState& state, double track, double start, const SongSection& section,
                         std::vector<NoteEvent> notes, const std::string& words);

// The General MIDI program number a part name asks for when its sound is left to "auto".
int song_gm_program(std::string_view part);
// A part name as a track name: every blank-separated piece with its first letter in upper case.
std::string song_track_name(std::string_view part);

}  // namespace zunt::daw
