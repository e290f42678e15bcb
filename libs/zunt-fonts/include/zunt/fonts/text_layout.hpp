#pragma once
// Public interface: a line of text in a vector font placed on the screen, or its glyphs handed
// over unplaced.
//
// No line breaking, kerning or shaping: every character follows the previous one by its advance,
// a line feed included. On screen, (x, y) is the top-left corner of the line and the baseline lies
// `ascender * size` below y; curves are flattened to within 0.3 pixel.

#include <string_view>
#include <vector>

#include "zunt/fonts/vfont.hpp"

namespace zunt::fonts {

// One entry per character, in text order: its closed polygons in screen pixels (y down).
using TextContours = std::vector<std::vector<Polygon>>;

TextContours vfont_text_contours(VFont& font, std::string_view utf8, float x, float y, float size);
// All polygons of all characters in one list, in the same order.
std::vector<Polygon> vfont_text_contours_flat(VFont& font, std::string_view utf8, float x, float y,
                                              float size);

// The glyphs of the text in order, each flattened at `tolerance` em (0.01 for 3D text) with its
// advance, unplaced: for callers that place glyphs themselves (3D text, the game layer).
std::vector<GlyphContours> vfont_text_glyphs(VFont& font, std::string_view utf8, float tolerance);

}  // namespace zunt::fonts
