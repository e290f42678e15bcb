#pragma once
// The three small judgements of karaoke and rhythm games: the pitch being sung now
// (`detect_pitch`, the McLeod method's normalised square difference over lags of 55 Hz to
// 1 kHz with a parabolic refinement of the first strong peak), how close a sung pitch is to its
// target with octave errors ignored (`pitch_match_score`), and how close a tap was to the beat
// (`music_judge`, five grades with names). Arithmetic in f32; no state; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zunt::music {

// The fundamental frequency in Hz, or nothing: fewer than 256 samples, a level below 0.001 rms,
// no lag range at this rate and length, or no clear peak.
std::optional<float> detect_pitch(std::span<const float> samples, std::uint32_t rate);

// The lags the search covers for n samples at a rate: ⌊rate ÷ 1000⌋ (at least 2) to
// min(⌈rate ÷ 55⌉, ⌊n ÷ 2⌋); empty when the first is not below the second.
struct LagRange {
    std::uint64_t shortest = 0, longest = 0;
    bool empty() const { return shortest >= longest; }
};
LagRange pitch_lag_range(std::size_t samples, std::uint32_t rate);

// 1 in tune, falling linearly to 0 a semitone away, octaves folded away; 0 when a frequency is
// 0 or less (or not a number).
float pitch_match_score(float a, float b);

// The grade of a timing error in milliseconds: 0 within 30, 1 within 60, 2 within 100, 3 within
// 140, else (and for NaN) 4.
int music_judge(float error_ms);
// "PERFECT", "GREAT", "GOOD", "OK" for grades 0 to 3, "MISS" for anything else.
std::string_view music_grade_name(std::int32_t grade);

}  // namespace zunt::music
