// Text placed on one line: screen polygons for the 2D builtins and the dialog box.
#include "zunt/fonts/text_layout.hpp"

#include "utf8.hpp"

namespace zunt::fonts {
namespace {

// Calls per_char with each character's glyph and the pen position before it, in em. The font is
// not const because looking up a glyph can add to its caches.
template <typename PerChar>
void layout(VFont& font, std::string_view utf8, float size, PerChar&& per_char) {
    // Allows a deviation of 0.3 screen units, expressed in em: at size 30 that is 0.01.
    const float tolerance = 0.3f / size;
    float pen = 0.0f;
    for (char32_t c : utf8_decode(utf8)) {
        const GlyphContours& g = vfont_glyph_sized_ref(font, c, tolerance);
        per_char(g, pen);
        pen += g.advance;
    }
}

// Font y grows upwards from the baseline and screen y downwards, so y is the top of the line. With
// asc 0.9, size 10 and a point at 0.7, the result is y + 2.
Polygon to_screen(const Polygon& p, float pen, float asc, float x, float y, float size) {
    Polygon out;
    out.reserve(p.size());
    for (const EmPoint& q : p) out.push_back({(q[0] + pen) * size + x, (asc - q[1]) * size + y});
    return out;
}

}  // namespace

TextContours vfont_text_contours(VFont& font, std::string_view utf8, float x, float y, float size) {
    TextContours out;
    layout(font, utf8, size, [&](const GlyphContours& g, float pen) {
        std::vector<Polygon> polys;
        polys.reserve(g.polygons.size());
        for (const Polygon& p : g.polygons)
            polys.push_back(to_screen(p, pen, font.ascender, x, y, size));
        // A character without contours still adds an empty entry, so entries match characters by
        // index.
        out.push_back(std::move(polys));
    });
    return out;
}

std::vector<Polygon> vfont_text_contours_flat(VFont& font, std::string_view utf8, float x, float y,
                                              float size) {
    std::vector<Polygon> out;
    layout(font, utf8, size, [&](const GlyphContours& g, float pen) {
        for (const Polygon& p : g.polygons)
            out.push_back(to_screen(p, pen, font.ascender, x, y, size));
    });
    return out;
}

// The tolerance is in em here, and the glyphs are copied out of the font's cache, unscaled and all
// at pen zero.
std::vector<GlyphContours> vfont_text_glyphs(VFont& font, std::string_view utf8, float tolerance) {
    std::vector<GlyphContours> out;
    for (char32_t c : utf8_decode(utf8)) out.push_back(vfont_glyph_sized_ref(font, c, tolerance));
    return out;
}

}  // namespace zunt::fonts
