#pragma once
// What a guide MIDI file tells the song generator: its tempo, key, chord loop, form and its
// tracks as parts with their notes. Shared read-only between the plans made with it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "songgen/song_plan.hpp"
#include "theory/note_events.hpp"
#include "theory/part_settings.hpp"

namespace zunt::daw {

struct ImportedSong;

// One track of the guide that holds notes.
struct GuidePart {
    std::string name;
    std::vector<NoteEvent> notes;  // beats from the guide's first beat
    std::string instrument;        // one of the song's instrument words
    PartRole role = PartRole::Chords;
};

struct GuideAnalysis {
    std::string chords;  // the chord loop as Roman numerals ("i VI III VII"); may be empty
    std::vector<SongSection> sections;
    std::vector<GuidePart> parts;
    std::string genre;
    double bpm = 120;
    double key_score = 0;
    std::uint32_t bars = 1;  // length in 4-beat bars
    bool minor = false;
    std::uint8_t tonic = 0;
};

// The most bars a guide is measured over; a file claiming more is cut there.
inline constexpr std::uint32_t kGuideBarLimit = 1u << 16;

// The guide an imported song makes; none when no track holds notes. Not cached.
std::shared_ptr<const GuideAnalysis> guide_from_song(const ImportedSong& song);

// The analysis of the music file at `path` (blanks around it ignored), made once per path for the
// whole run; none for a blank path, a file that cannot be read or imported, or one without notes.
std::shared_ptr<const GuideAnalysis> guide_analyse(std::string_view path);

}  // namespace zunt::daw
