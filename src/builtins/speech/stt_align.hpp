#pragma once
// Subtitles from a speech-to-text job's timings. Alignment gives each line of a text the user
// already has (lyrics, a script) the time at which it was spoken, by aligning the letters and
// digits of the text with those of the recognised words (a global alignment, quadratic in both
// lengths, up to a limit of cells past which lines are spread evenly instead). SRT text is then
// written from those cues, or from the recognised words grouped into lines of limited length.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/speech/stt_job.hpp"

namespace zunt::stt {

struct SttCue {
    double start = 0, end = 0;  // seconds
    std::string text;
};

// The most cells (timed characters times cue characters) the alignment fills.
inline constexpr std::uint64_t kAlignCellLimit = 60'000'000;

// The letters and digits (Unicode Alphabetic or Numeric) of the text, each lowercased to the
// first character of its lowercase mapping.
std::u32string stt_normalise(std::string_view text);

// The lines of the text (a "\r" before each "\n" removed), trimmed of white space, empty ones
// dropped.
std::vector<std::string> stt_cue_lines(std::string_view text);

// "HH:MM:SS,mmm" of a time in seconds: negative and NaN times are 0, milliseconds rounded half
// away from zero, hours not wrapped.
std::string srt_time(double seconds);

// The cues as SRT blocks numbered from 1; the empty text for no cues.
std::string srt_text(std::span<const SttCue> cues);

// The lines of `text` timed by the words (by the segments when there are no words).
std::vector<SttCue> stt_align(std::span<const SttWord> words, std::span<const SttSegment> segments,
                              std::string_view text);

// SRT of the recognition: words grouped into cues of at most `max_chars` characters, closed by
// a pause of a second or more and after a sentence's end; the segments as they stand when
// `max_chars` is 0 or there are no words. Each printed end is at least 0.2 s after its start.
std::string stt_srt(std::span<const SttWord> words, std::span<const SttSegment> segments,
                    std::uint64_t max_chars);

}  // namespace zunt::stt
