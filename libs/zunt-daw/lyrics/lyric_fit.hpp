#pragma once
// Lyric fitting: what every note of a MIDI clip sings (a syllable, several, a hold "~" or nothing)
// for a lyric pasted from a song sheet, and the reshaping of a melody towards one note per
// syllable. The lyric becomes sung lines of syllables (lyrics.hpp); the notes become onsets (notes
// starting together); short ornament onsets are set aside; lines are planned onto the sung onsets
// by a dynamic programme that prefers line starts on strong beats after rests; each line is then
// spread over its onsets in one of three modes.
//
// All pure: nothing fails. The line plan is O(lines x onsets^2) in time and O(lines x onsets) in
// memory. Sorts are stable, in the IEEE total order of 64-bit floats.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lyrics/lyrics.hpp"
#include "zunt/daw/note_list.hpp"

namespace zunt::daw {

// One note as the fitting sees it; beats from the clip's start.
struct NoteSpan {
    double start = 0;
    double length = 0;
    std::uint8_t key = 60;
    bool operator==(const NoteSpan&) const = default;
};

// Notes starting together (within 0.06 beats of the first).
struct NoteOnset {
    std::vector<std::size_t> members;  // span indices, in sorted order
    double start = 0;                  // of the first member
    double length = 0;                 // of the longest member
    double end = 0;
    std::size_t top = 0;  // the member with the highest key (the last of equal keys)
};

struct LyricFitOptions {
    double melisma_beats = 0.3;     // shorter onsets close after the previous sing no new syllable
    double phrase_gap_beats = 1.0;  // a rest this long starts a new phrase
    LyricScript script = LyricScript::None;
    std::uint8_t mode = 0;  // 0 fit, 1 even, 2 strict
    bool repeat = false;    // lyrics repeat when there are more notes than syllables
    bool top_only = false;  // only the highest note of a chord gets the text
    bool shape = false;     // the melody is to be reshaped first
    bool operator==(const LyricFitOptions&) const = default;
};

struct LyricFitStats {
    std::size_t syllables = 0, lines = 0, onsets = 0, phrases = 0, chords = 0, sung_onsets = 0;
    bool operator==(const LyricFitStats&) const = default;
};

struct LyricFit {
    std::vector<std::string> texts;  // one per span
    LyricFitStats stats;
};

// "fit[:mode:repeat:melisma:top:gap:script]"; none when the first field is not exactly "fit".
std::optional<LyricFitOptions> lyric_fit_options_parse(std::string_view text);

std::vector<NoteOnset> note_onsets(std::span<const NoteSpan> spans);

// The syllable lines of a lyric: per sung line with syllables, their `ipa` texts ("" a hold).
std::vector<std::vector<std::string>> lyric_syllable_lines(std::string_view lyric,
                                                           LyricScript script);

LyricFit fit_lyrics_to_notes(std::span<const NoteSpan> spans, std::string_view lyric,
                             const LyricFitOptions& options);
LyricFit place_syllables(std::span<const NoteSpan> spans,
                         const std::vector<std::vector<std::string>>& lines,
                         const LyricFitOptions& options);

// One (from, to) range of positions of `list` per line, or none.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> plan_line_segments(
    std::span<const NoteOnset> onsets, std::span<const std::size_t> list,
    std::span<const std::size_t> syllable_counts);

// Per listed onset: none, or the syllable texts it sings.
std::vector<std::optional<std::vector<std::string>>> place_phrase_syllables(
    std::span<const NoteOnset> onsets, std::span<const std::size_t> list,
    std::span<const std::string> texts, std::uint8_t mode, bool repeat);

void write_onset_lyric(std::vector<std::string>& texts, const NoteOnset& onset,
                       const std::string& text, bool top_only);

// A new monophonic melody with about one note per syllable of each line.
std::vector<NoteSpan> reshape_melody_to_lyrics(std::span<const NoteSpan> spans,
                                               std::string_view lyric,
                                               const LyricFitOptions& options);
std::vector<NoteSpan> note_spans_from_notes(const NoteList& notes);
// Note indices by start, stable, a NaN start after every number: the order a lyric is applied in.
std::vector<std::size_t> notes_by_start(const NoteList& notes);
// New notes with the playing settings of the old note sounding at their start.
std::vector<Note> notes_from_spans(std::span<const NoteSpan> spans, const NoteList& old_notes);

}  // namespace zunt::daw
