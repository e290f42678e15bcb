#pragma once
// MusicXML export: the note tracks of a project as one score-partwise document on a fixed grid
// (4/4, four divisions per quarter, so one division is a sixteenth; C major, sharps only), and
// that document packed as compressed MusicXML (a stored ZIP with the container file and
// "score.xml"). A plain transcription: each staff carries one voice, notes that start together are
// a chord cut to its shortest note, and every note is written as tied pieces of standard values.
// Each part names one instrument with its MIDI channel (10 for drums) and the track's General MIDI
// program where it has one (a SoundFont's preset, or a patch file of the General MIDI set).
// Nothing here fails or changes the project; the writer reads it under the caller's engine lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "notation/sheet_layout.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// What of the sheet options the export reads.
struct MusicXmlRequest {
    std::vector<std::uint64_t> tracks;  // empty: every track in project order
    std::string title;                  // empty: the project's name
    std::uint64_t from = 1;             // first bar, from 1 (0 counts as 1)
    std::uint64_t to = 0;               // last bar, inclusive; 0: the song's end
};

struct MusicXmlDocument {
    std::string text;  // empty when no part was written
    std::uint64_t parts = 0;
    std::uint64_t raised = 0;  // notes below C0 (keys 0 to 11), written an octave up
};

// `source` may be null (no lyrics); it is asked once per written part, before its measures.
MusicXmlDocument write_musicxml(const Project& project, const MusicXmlRequest& request,
                                const void* lyric_context, SheetLyricSource source);

// The compressed container of a document: 407 bytes more than the text.
std::string write_mxl(std::string_view text);

// A length of `length` sixteenths starting `position` sixteenths into its bar, cut into note
// values (16, 12, 8, 6, 4, 3, 2, 1), each as large as the position allows.
std::vector<std::int64_t> split_sixteenths(std::int64_t length, std::int64_t position);

}  // namespace zunt::daw
