#pragma once
// The role, instrument, sound and a short description for every part of an imported song. The
// model's role for a part is trusted when it reads as one of the role words, fits the part's
// register and is not given too often; otherwise the role is guessed from the track's name and
// notes. Drum tracks and drum samples are handled apart.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "interchange/music_import.hpp"
#include "songgen/import_answer.hpp"
#include "songgen/sound_choice.hpp"

namespace zunt::daw {

struct AiPartChoice {
    std::string role;  // a role word, or "drum sample"
    std::string kind;  // the sound's instrument kind, or "lib" for a drum sample
    std::string name;  // the sound, or a drum sample's search words
    std::string description;
    std::uint64_t part = 0;  // the track's position in the song
};

// One walk over a song's parts. The song, answer and world must outlive it.
struct AiPartWalk {
    AiPartWalk(const ImportedSong& song, const AiImportAnswer& answer, std::string style,
               const SoundWorld& world = default_sound_world());
    const ImportedSong& song;
    const AiImportAnswer& answer;
    std::string style;
    double tempo = 0;        // the song's, 0 without one
    std::uint64_t limit = 2;  // how many parts one model role may be given
    std::map<std::string, std::uint64_t, std::less<>> counts;
    std::size_t next = 0;  // the next track
    const SoundWorld& world;
};

// The next part's choice; none once every track has been walked. Tracks of audio placements are
// passed over.
std::optional<AiPartChoice> ai_part_choice(AiPartWalk& walk);

// A role word for the track from its name, else from its register, lengths and chords.
std::string guess_role_from_track(const ImportedTrack& track);

// The model's role text read as a role word; none when nothing in it names one.
std::optional<std::string_view> ai_role_from_text(std::string_view text);

}  // namespace zunt::daw
