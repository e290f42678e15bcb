#pragma once
// A song request read into a plan: the user's words, optional lyrics, a language model's answer,
// the analysis of a reference recording and a guide MIDI file, each field of the plan taken from
// the first of them that names it, in a fixed order, with one sentence in the plan's notes for
// every choice that is not plain defaulting. Pure: it makes no tracks and never fails.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "songgen/song_guide.hpp"
#include "songgen/song_plan.hpp"
#include "theory/part_settings.hpp"

namespace zunt::daw {

// What a reference recording told the analysis.
struct ReferenceProfile {
    std::string progression;  // Roman numerals of the loudest passage's chord loop; may be empty
    std::vector<SongSection> sections;
    std::string genre;  // a genre table name; empty for audio under 4 seconds
    double bpm = 0;     // a whole number; 0 for audio under 4 seconds
    double key_score = 0;
    double high_share = 0;   // the spectrum's power above 2.5 kHz, 0..1
    double low_share = 0;    // below 250 Hz, 0..1
    double peak_count = 0;   // distinct spectral peaks per analysis chunk
    double duration = 0;     // seconds analysed, at most 240
    std::uint8_t minor = 2;  // 0 major, 1 minor, 2 no key found
    std::uint8_t tonic = 0;
};

// How the song's length is chosen: the form's own, a length in seconds, the guide's form, or
// sung sections sized to their lyrics.
enum class SongFitMode : std::uint8_t { Auto = 0, Duration = 1, Midi = 2, Lyrics = 3 };

struct SongRequest {
    std::string prompt;
    std::string lyrics;  // blank: no lyrics
    SpecPairs answer;    // the model's answer, keys made canonical
    double length_factor = 1;
    double guide_strength = 0;  // clamped to 0..1
    double target_seconds = 0;  // for the duration fit
    const ReferenceProfile* reference = nullptr;
    std::uint64_t seed = 1;
    std::shared_ptr<const GuideAnalysis> guide;
    SongFitMode fit = SongFitMode::Auto;
};

SongPlan song_plan_from_text(const SongRequest& request);

}  // namespace zunt::daw
