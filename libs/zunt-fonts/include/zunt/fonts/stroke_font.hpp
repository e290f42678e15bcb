#pragma once
// Public interface: the built-in stroke font, text drawn as straight line segments without any
// font file. Upper-case letters, digits and a little punctuation have glyphs; lower-case letters
// draw as upper-case, a space draws nothing, and every other character draws as a box.

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace zunt::fonts {

// A segment (x0, y0, x1, y1) in the character cell: 0..1 across, 0..1 down.
using StrokeSegment = std::array<float, 4>;

std::span<const StrokeSegment> stroke_glyph(char32_t ch);

// The cell a character is drawn in and the distance from one character to the next, in pixels.
struct StrokeCell {
    float width = 0.0f;
    float height = 0.0f;
    float advance = 0.0f;
};

// The segments (x0, y0, x1, y1) in pixels of the text drawn from (x, y), its top-left corner.
std::vector<StrokeSegment> stroke_text_segments(std::string_view utf8, float x, float y,
                                                const StrokeCell& cell);

}  // namespace zunt::fonts
