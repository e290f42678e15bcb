#pragma once
// Small pure helpers of the workstation's script API that turn the words scripts pass into codes
// and summaries into words: tracker file formats by extension, lyric scripts by name, the song
// length a generator is asked for, and the words that describe a sound's profile. None of them
// fails; a word they do not know gives the "none" answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

enum class TrackerFormat : std::uint8_t { Mod = 0, S3m = 1, Xm = 2, It = 3, Mptm = 4 };
// " .XM " and "..it" name formats; blanks around and leading dots are dropped, case is ignored.
std::optional<TrackerFormat> tracker_format_from_ext(std::string_view ext);

enum class LyricScript : std::uint8_t {
    None = 0, Ipa = 1, Latin = 2, Chinese = 3, Korean = 4, Japanese = 5, Thai = 6
};
// "pinyin", "Hangul", "romaji", ... (blanks around dropped, case ignored).
LyricScript lyric_script_from_name(std::string_view name);

enum class SongLengthKind : std::uint8_t { None = 0, Duration = 1, Midi = 2, Lyrics = 3 };
struct SongLength {
    SongLengthKind kind = SongLengthKind::None;
    double seconds = 0;  // only for Duration: 10..1800
    bool operator==(const SongLength&) const = default;
};
// "auto" or empty: none; "midi", "lyrics"; otherwise an optional "duration:" and either
// "minutes:seconds" or one number, read as minutes below 15 and seconds from 15 on. Durations
// under 10 seconds, texts that are no numbers and numbers that are not finite give none; longer
// ones are cut to 30 minutes.
SongLength song_length_parse(std::string_view text);

// What the sound catalogue measures of a patch, in the order its cache rows keep the values.
struct SoundProfile {
    float cents = 0;     // worst tuning error of the pitched test notes, cents; 0 when unpitched
    float clash = 0;     // 0..1: worst share of spectral peak power off the harmonic series
    float centroid = 0;  // spectral centroid of middle C, Hz
    float attack = 0;    // ms from note-on to 90 % of the peak level
    float sustain = 0;   // 0..1: level one second in, relative to the peak
    float low = 0;       // 0..1: share of a low C's power below 250 Hz
    bool pitched = false;
    bool operator==(const SoundProfile&) const = default;
};
// Four or five words: tuning (and partials), attack, sustain, brightness.
std::vector<std::string> sound_profile_words(const SoundProfile& profile);

}  // namespace zunt::daw
