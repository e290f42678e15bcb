// Outlined and hatched 3D text: glyph contours to world segments to queued lines.

#include "zunt/raster/text3d.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {

namespace {

// The x of each edge that the horizontal line at `y` crosses, the closing edges included.
void hatch_crossings(const GlyphOutline& glyph, float y, std::vector<float>& xs) {
    xs.clear();
    for (const GlyphContour& c : glyph.contours) {
        const std::size_t m = c.size();
        if (m < 2) continue;
        for (std::size_t i = 0; i < m; ++i) {
            const bool closing = i + 1 == m;
            const auto& a = c[i];
            const auto& b = c[closing ? 0 : i + 1];
            if (closing && std::fabs(b[0] - a[0]) < 1e-6f && std::fabs(b[1] - a[1]) < 1e-6f)
                continue;
            // Each edge owns its lower end but not its upper one, so a corner lying on the line
            // counts once where the contour passes through and twice or not at all at a tip.
            // Horizontal edges never match, which keeps the division from hitting zero.
            if ((a[1] <= y && y < b[1]) || (b[1] <= y && y < a[1]))
                xs.push_back(a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
        }
    }
    std::sort(xs.begin(), xs.end());
}

}  // namespace

// Appends to out without clearing it; outline pieces come first, then the hatch lines from the
// bottom up.
void glyph_segments(const GlyphOutline& glyph, std::int32_t hatch,
                    std::vector<std::array<float, 4>>& out) {
    float ymin = std::numeric_limits<float>::infinity();
    float ymax = -std::numeric_limits<float>::infinity();
    for (const GlyphContour& c : glyph.contours) {
        for (const auto& p : c) {
            if (!std::isnan(p[1])) ymin = std::min(ymin, p[1]), ymax = std::max(ymax, p[1]);
        }
        if (c.size() < 2) continue;
        for (std::size_t i = 0; i + 1 < c.size(); ++i)
            out.push_back({c[i][0], c[i][1], c[i + 1][0], c[i + 1][1]});
    }
    // The negated comparison also stops a glyph without usable points, whose limits are still
    // +infinity and -infinity.
    if (hatch <= 0 || !(ymax > ymin)) return;
    std::vector<float> xs;
    const float step = (ymax - ymin) / static_cast<float>(hatch);
    for (std::int32_t k = 0; k < hatch; ++k) {
        // Lines run through the middle of equal strips: height 1 with two lines gives 0.25 and
        // 0.75, never the top or bottom edge.
        const float y = ymin + (static_cast<float>(k) + 0.5f) * step;
        hatch_crossings(glyph, y, xs);
        // Sorted crossings alternate between entering and leaving the shape, so crossings 0, 1, 3,
        // 4 draw 0 to 1 and 3 to 4 and leave the hole open.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) out.push_back({xs[i], y, xs[i + 1], y});
    }
}

void text3d_push(GfxState& g, std::span<const GlyphOutline> glyphs, const Text3dPlacement& p) {
    const Camera cam = camera_of(g);
    const float s = p.size;
    auto world = [&](float gx, float gy, float pen) {
        // The pen is in glyph units and is scaled together with the point. Subtracting the ascent
        // puts the origin at the top of the text, with the glyphs hanging below it.
        const float u = s * (gx + pen), v = s * (gy - p.ascent);
        return Vec3{p.origin[0] + u * p.right[0] + v * p.up[0],
                    p.origin[1] + u * p.right[1] + v * p.up[1],
                    p.origin[2] + u * p.right[2] + v * p.up[2]};
    };
    std::vector<std::array<float, 4>> segs;
    float pen = 0.0f;
    for (const GlyphOutline& glyph : glyphs) {
        segs.clear();
        glyph_segments(glyph, p.hatch, segs);
        for (const auto& sg : segs) {
            Vec3 a = world(sg[0], sg[1], pen), b = world(sg[2], sg[3], pen);
            if (!segment_clip_near(cam, a, b)) continue;
            draw_list_push_clipped_line(g.draw_list, cam, g.color, a, b, 0.0f);
        }
        // Advances even if the glyph produced no segments or all were clipped, so blanks keep
        // their width.
        pen += glyph.advance;
    }
}

}  // namespace zunt::raster
