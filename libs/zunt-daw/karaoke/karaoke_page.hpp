#pragma once
// The karaoke player page: one self-contained HTML file that draws the song's lines on a canvas
// over a gradient, sweeps the syllables as they are sung (eight cursor styles), can colour them by
// pitch and show a scrolling pitch ribbon, plays the style's audio file or a silent clock, and
// keeps its look in the browser's local storage under "kwb_kar_" and the song title.
//
// The page is a template compiled into the program with seven markers for the song data, the
// default settings, the fonts, the font choices, the pitch colours, the audio name and the title.
// It is cut at its markers once and filled in one pass, so text put in (a lyric, a title, a font
// name) is never read again as a marker. Every text goes in as a string literal that cannot close
// the script element, or (the title) with '<' as an entity.

#include <string>
#include <vector>

#include "karaoke/karaoke_files.hpp"
#include "karaoke/karaoke_song.hpp"
#include "karaoke/karaoke_style.hpp"

namespace zunt::daw {

// The page of `song` in `style`, embedding `fonts` (in list order); never fails.
std::string karaoke_page_html(const KaraokeSong& song, const KaraokeStyle& style,
                              const std::vector<KaraokeFont>& fonts);

// The CSS family id of an embedded font: "kwb_" and the letters and digits of its name.
std::string karaoke_font_id(std::string_view name);

}  // namespace zunt::daw
