// The stroke font's glyph lookup and text placement.
#include "zunt/fonts/stroke_font.hpp"

#include "utf8.hpp"

namespace zunt::fonts {

std::span<const StrokeSegment> stroke_glyph(char32_t ch) {
    // Lower case is folded before the lookup, so the table needs rows for capitals only, and 'a'
    // returns the very array of 'A'.
    if (ch >= U'a' && ch <= U'z') ch -= U'a' - U'A';
    switch (ch) {
        case U' ': return {};
// Each table row becomes a case with its own static array, so the returned span stays valid after
// the call.
#define ZUNT_STROKE(c, ...)                                        \
    case c: {                                                      \
        static constexpr StrokeSegment segments[] = {__VA_ARGS__}; \
        return segments;                                           \
    }
#include "stroke_font_table.inc"
#undef ZUNT_STROKE
        default: break;
    }
    // Coordinates are fractions of a cell: x0, y0, x1, y1 for each segment.
    static constexpr StrokeSegment box[] = {{0.12f, 0.25f, 0.88f, 0.25f},
                                            {0.88f, 0.25f, 0.88f, 0.75f},
                                            {0.88f, 0.75f, 0.12f, 0.75f},
                                            {0.12f, 0.75f, 0.12f, 0.25f}};
    return box;
}

std::vector<StrokeSegment> stroke_text_segments(std::string_view utf8, float x, float y,
                                                const StrokeCell& cell) {
    std::vector<StrokeSegment> out;
    float px = x;
    for (char32_t c : utf8_decode(utf8)) {
        for (const StrokeSegment& s : stroke_glyph(c))
            out.push_back({px + s[0] * cell.width, y + s[1] * cell.height, px + s[2] * cell.width,
                           y + s[3] * cell.height});
        // The advance is separate from the cell width: with an advance of 8.6 the third character
        // starts at x + 17.2. A line feed does not start a new line; it draws the box.
        px += cell.advance;
    }
    return out;
}

}  // namespace zunt::fonts
