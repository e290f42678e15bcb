#pragma once
// Small pure helpers of the workstation's script API that turn the words scripts pass into codes
// and summaries into words: tracker file formats by extension, the song length a generator is
// asked for, and the words that describe a sound's profile. None of them fails; a word they do
// not know gives the "none" answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/tracker_export.hpp"
#include "songgen/sound_profile.hpp"

namespace zunt::daw {

// " .XM " and "..it" name formats; blanks around and leading dots are dropped, case is ignored.
std::optional<TrackerFormat> tracker_format_from_ext(std::string_view ext);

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

// Four or five words: tuning (and partials), attack, sustain, brightness.
std::vector<std::string> sound_profile_words(const SoundProfile& profile);

}  // namespace zunt::daw
