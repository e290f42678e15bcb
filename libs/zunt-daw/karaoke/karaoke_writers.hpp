#pragma once
// The karaoke subtitle writers: ASS with karaoke timing tags and count-in dots, plain SRT, SRT that
// colours the syllables already sung, and LRC with line and word stamps. Each returns the whole
// file as UTF-8 text and never fails; times below 0 are written as 0.
//
// Text that would change a file's structure is made harmless: a title's line breaks become spaces
// (the ASS and LRC headers are one line each), and braces in ASS text are escaped so that a lyric
// "{la}" shows as written instead of vanishing as an override block.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "karaoke/karaoke_song.hpp"
#include "karaoke/karaoke_style.hpp"

namespace zunt::daw {

// `font_family` names the subtitle font; "Arial" when empty.
std::string karaoke_ass_text(const KaraokeSong& song, const KaraokeStyle& style,
                             std::string_view font_family);

// One cue per line, one line on screen at a time.
std::string karaoke_srt_text(std::span<const KaraokeLine> lines, bool upper, double lead);
// Per line a cue before its first syllable, then one per syllable with one more coloured.
std::string karaoke_srt_sung_text(std::span<const KaraokeLine> lines, const KaraokeStyle& style);
std::string lrc_text(const KaraokeSong& song, bool upper);

// Time stamps: "HH:MM:SS,mmm" and "MM:SS.cc" (hours and minutes grow past two digits).
std::string srt_stamp(double seconds);
std::string lrc_stamp(double seconds);

// The nearest whole number of `x`, halves away from zero: 0 for negatives and not-a-number, the
// largest value past the range.
std::uint64_t karaoke_round_u64(double x);
std::int64_t karaoke_round_i64(double x);

// The colour of a pitch class on the circle-of-fifths wheel the sheet pages use (0xRRGGBB).
std::uint32_t karaoke_pitch_colour(unsigned pitch_class);

}  // namespace zunt::daw
