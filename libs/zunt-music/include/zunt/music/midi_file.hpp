#pragma once
// A Standard MIDI File as a flat list of timed notes in seconds, for scripts that play along with a
// song (rhythm and karaoke games draw note bars from it and judge timing against it) and for the
// workstation, which turns the seconds back into beats at its own tempo.
//
// The tempo map gathers the set-tempo events of every track (120 beats per minute until the first
// one); with an SMPTE time base ticks are plain fractions of a second and tempo events count for
// nothing. Note-ons and note-offs pair up per track by (channel, key), the latest open note closed
// first; a note-on of velocity 0 is a note-off, notes never closed are dropped. Notes come out
// sorted by start, ties in the order they were collected (track by track, by note-off).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::music {

struct MidiNote {
    float start = 0;            // seconds from the start of the file
    float duration = 0;         // seconds, never negative
    std::uint8_t key = 0;       // 0..127
    std::uint8_t velocity = 0;  // of the note-on, 1..127
    std::uint8_t channel = 0;   // 0..15
};

struct MidiFileNotes {
    std::vector<MidiNote> notes;  // sorted by start
    float length = 0;             // seconds: the latest note end; 0 without notes
};

// Reads a file whole and converts it. Failures: "PATH: {system text} (os error N)" when it cannot
// be read, "midi parse: ..." when it is no valid Standard MIDI File.
Result<MidiFileNotes> load_midi_file(const std::string& path);

// The same for a file's bytes.
Result<MidiFileNotes> midi_notes_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace zunt::music
