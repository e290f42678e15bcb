// Glyph masks: a character's outline filled white into a square, its coverage the alpha.
#include <algorithm>
#include <limits>

#include "runtime/game3d/textures.hpp"
#include "zunt/canvas/polygon_fill.hpp"

namespace zunt::game3d {

namespace {
constexpr float kGlyphTolerance = 0.002f;  // em: the outline's flattening, and its units
}

std::optional<std::pair<raster::GameTexture, float>> glyph_texture(fonts::VFont& font,
                                                                    char32_t ch, std::uint32_t n) {
    const fonts::GlyphContours& glyph = fonts::vfont_glyph_sized_ref(font, ch, kGlyphTolerance);
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const fonts::Polygon& p : glyph.polygons)
        for (const auto& [x, y] : p) {
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (!(x1 - x0 > 0.0f) || !(y1 - y0 > 0.0f)) return std::nullopt;
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float extent = std::max(x1 - x0, y1 - y0) * 1.12f;
    const float nf = static_cast<float>(n), scale = nf / extent, half = nf / 2.0f;
    std::vector<canvas::Contour> contours;
    for (const fonts::Polygon& p : glyph.polygons) {
        if (p.size() < 3) continue;
        canvas::Contour& c = contours.emplace_back();
        for (const auto& [x, y] : p) c.push_back({half + scale * (x - cx), half + scale * (cy - y)});
        if (c.back() != c.front()) c.push_back(c.front());
    }
    // White added onto black by coverage: any channel is the coverage on 0..255.
    std::vector<std::uint32_t> mask(std::size_t{n} * n, 0);
    canvas::fb_fill_polygon_aa(mask, n, n, 0xffffff, true, contours);
    raster::GameTexture t{std::move(mask), n, n};
    for (std::uint32_t& w : t.texels) w = (w & 0xffu) << 24 | 0xffffffu;
    return std::pair{std::move(t), extent};
}

}  // namespace zunt::game3d
