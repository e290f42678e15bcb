#pragma once
// The style of a piece described from its note tracks: a few plain English sentences for a
// person or a language model (the story) and the same findings as "name=value" pairs joined by
// ";" (the fields), which part generation reads back when it derives new parts from a project's
// style. The key, the chords, the phrase marks and each track's role are read from the notes
// alone; nothing is cached. Notes whose start or length is not finite are left out, so any note
// list a project holds can be described.

#include <span>
#include <string>
#include <vector>

#include "theory/note_events.hpp"
#include "theory/phrase_reading.hpp"

namespace zunt::daw {

struct StyleTrack {
    std::string name;              // not read by the description; callers keep it for their own use
    std::vector<NoteEvent> notes;  // absolute beats
    bool drums = false;            // a drum track: its notes are hits, not pitches
};

struct StyleDescription {
    std::string story;
    std::string fields;
};

// The story and fields of the tracks (in project order) at `tempo` beats per minute.
StyleDescription describe_style(std::span<const StyleTrack> tracks, double tempo);

// One "name=value" pair of the fields text.
struct StyleField {
    std::string name;
    std::string value;
};

// The role pass: one sentence and a few fields for the first track of each role (lead, arpeggio,
// chords and pad, bass, drums), in track order. `tracks` hold only finite notes; `comping` is the
// note length from which chords read as sustained.
struct RoleReading {
    std::vector<std::string> sentences;
    std::vector<StyleField> fields;
};
RoleReading style_roles(std::span<const StyleTrack> tracks, double bars, double comping, double cpb,
                        std::span<const PhraseMark> marks);

}  // namespace zunt::daw
