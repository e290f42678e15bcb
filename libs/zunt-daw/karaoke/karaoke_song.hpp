#pragma once
// Karaoke lines: the lyrics of a project as timed lines of syllables. Each note shows what the
// voice sings on it: as written in its clip's lyric text while the note still sings what that text
// put there, else its own syllable; loops are
// unrolled, chords sing their highest note, a "~" holds the syllable before it and hyphens split
// one note's time between its parts. Every karaoke output is written from the `KaraokeSong` that
// `karaoke_song_build` returns.
//
// Pure computations on a project the caller holds (the engine lock, for the live one): nothing is
// changed and nothing fails. Sorts are stable, in the IEEE total order of 64-bit floats.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

struct KaraokeSyllable {
    std::string text;  // as shown: trimmed, never empty
    double start = 0;  // seconds from the song start
    double end = 0;
    std::size_t track = 0;  // index of the source track
    double start_beat = 0;
    double end_beat = 0;
    bool new_word = false;    // writers put a space before it inside a line
    bool line_break = false;  // the lyric starts a new line here
    std::uint8_t key = 60;    // the note that sings it
};

// The syllables of one displayed line in start order; never empty in a built song.
using KaraokeLine = std::vector<KaraokeSyllable>;

// A note of a selected track, sung or not, for pitch displays.
struct KaraokeNote {
    double start = 0;
    double end = 0;
    std::uint8_t key = 60;
    std::size_t track = 0;
};

struct KaraokeSong {
    std::vector<KaraokeLine> lines;
    std::vector<KaraokeNote> notes;  // by start
    std::string title;               // the project's name
    double bpm = 120;                // the project's tempo value, not its map
    double length = 0;               // seconds to the end of the last clip of any track
};

// When a line is on screen, in seconds.
struct KaraokeWindow {
    double show = 0;
    double hide = 0;
};

// The song of the tracks listed, in that order; an empty list takes every lyric track. Indices
// past the track list are skipped; a track listed twice is read twice.
KaraokeSong karaoke_song_build(const Project& project, std::span<const std::size_t> tracks);

// (track index, lyric-carrying notes) for each track with at least one.
std::vector<std::pair<std::size_t, std::size_t>> karaoke_lyric_tracks(
    const std::vector<Track>& tracks);

// One window per line: `visible` lines share the screen, a line shows `lead` seconds before its
// first syllable (later when it takes an earlier line's place) and stays `hold` after its last.
std::vector<KaraokeWindow> karaoke_line_windows(std::span<const KaraokeLine> lines,
                                                std::size_t visible, double lead, double hold);

// The line's syllables with a space before each later one that begins a word.
std::string karaoke_line_text(const KaraokeLine& line);

}  // namespace zunt::daw
