#pragma once
// Glyph cache files: one small UTF-8 text file per font and character below the working directory,
// so a later run (or a later load of the same font) reads outlines instead of building them.
//
// Format: a header line "# zunt glyph — font={} cp={} char={} adv={}", then per contour
// "M x y", one line per segment ("L x y", "Q cx cy x y", "C c1x c1y c2x c2y x y") and "Z". Numbers
// are written with four decimals when those read back as the same float, else with as many digits
// as it takes, so a file holds its outline exactly. Control characters in the header are written
// escaped, so the header stays one line and keeps its advance.

#include <optional>
#include <string>
#include <string_view>

#include "zunt/fonts/vfont.hpp"

namespace zunt::fonts {

// "cache/fonts/{name}-{hash}" or, with a weight, "cache/fonts/{name}@{weight}-{hash}": the exact
// weight and a 64-bit FNV-1a hash of the font's bytes (16 hex digits).
std::string font_cache_dir(std::string_view name, std::optional<float> weight,
                           std::string_view font_bytes);

std::string glyph_cache_text(std::string_view font_name, char32_t ch, const GlyphOutline& outline);

// None when the text is rejected: a command without enough numbers, a number that is not finite,
// a coordinate beyond 256 em, or bytes that are not UTF-8.
std::optional<GlyphOutline> glyph_cache_parse(std::string_view text);

// The file "{dir}/{code point}.zunt" read and parsed; none when absent or rejected.
std::optional<GlyphOutline> glyph_cache_read(const std::string& dir, char32_t ch);

// Creates the folder and writes the text as the character's file; failures are ignored.
void glyph_cache_write(const std::string& dir, char32_t ch, std::string_view text);

}  // namespace zunt::fonts
