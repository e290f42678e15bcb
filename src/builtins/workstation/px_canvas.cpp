// The pixel canvas's shapes and text (see px_canvas.hpp).
#include "builtins/workstation/px_canvas.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/fonts/text_layout.hpp"

namespace zunt::px {
namespace {

using canvas::CanvasView;

// Shapes and text are drawn straight into pixels of 8 bits each for red, green and blue, after
// being cut to a clip. Boxes end in px_rect_fill; discs and rounded boxes turn each pixel centre's
// distance from the edge into a coverage for blend_covered; lines split their weight between two
// pixels; text is filled as glyph polygons. Edges are rounded to 32 bits but held in 64, so adding
// or subtracting a pixel cannot overflow. The clip must lie within the canvas, as
// px_effective_clip makes it, because pixel_at checks nothing.
struct ThemeSwap {
    std::uint8_t r, g, b, to_r, to_g, to_b;
};

// The first row whose three source channels all match decides, so a second row for the same source
// colour would have no effect.
constexpr ThemeSwap kThemeSwaps[] = {
#include "builtins/workstation/px_theme_table.inc"
};

// Floor serves left and top edges and ceil right and bottom ones, so a box includes each pixel it
// touches in part.
std::int32_t floor_i32(double v) {
    return canvas::trunc_sat<std::int32_t>(std::floor(v));
}
std::int32_t ceil_i32(double v) {
    return canvas::trunc_sat<std::int32_t>(std::ceil(v));
}
std::int32_t round_i32(double v) {
    return canvas::round_sat<std::int32_t>(v);
}

// The position must already be inside the canvas: a negative coordinate would wrap to a huge
// index.
std::uint32_t& pixel_at(CanvasView v, std::int64_t x, std::int64_t y) {
    return v.pixels[static_cast<std::size_t>(y) * v.width + static_cast<std::size_t>(x)];
}

// The box cut to the clip; false when nothing is left.
bool cut(const PxClip& c, std::int64_t& l, std::int64_t& t, std::int64_t& r, std::int64_t& b) {
    // Right and bottom are exclusive, so a box whose left equals its right is empty.
    l = std::max(l, c.left);
    t = std::max(t, c.top);
    r = std::min(r, c.right);
    b = std::min(b, c.bottom);
    return l < r && t < b;
}

bool inside(const PxClip& c, std::int64_t x, std::int64_t y) {
    return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

// Blends the pixel at a coverage; a coverage of 0 leaves it alone, above 1 counts as 1.
void blend_covered(CanvasView v, std::int64_t x, std::int64_t y, double cov, std::uint32_t rgb,
                   double alpha) {
    // Written as a negation so that a NaN coverage is dropped as well.
    if (!(cov > 7.0e-46)) return;
    if (cov > 1.0) cov = 1.0;
    std::uint32_t& p = pixel_at(v, x, y);
    // Coverage and opacity multiply: half covered at opacity 0.5 blends with weight 0.25.
    p = px_blend(p, rgb, static_cast<float>(cov * alpha));
}

}  // namespace

PxClip px_effective_clip(const PxState& s, std::size_t width, std::size_t height) {
    PxClip c{0, 0, static_cast<std::int64_t>(std::min<std::size_t>(width, INT32_MAX)),
             static_cast<std::int64_t>(std::min<std::size_t>(height, INT32_MAX))};
    if (s.clip_on) {
        // A clip beside the canvas comes out reversed, such as left 120 and right 100 on a canvas
        // 100 wide. Cut and inside both treat that as empty, so it needs no case of its own.
        c.left = std::max<std::int64_t>(s.clip_left, 0);
        c.top = std::max<std::int64_t>(s.clip_top, 0);
        c.right = std::min<std::int64_t>(s.clip_right, c.right);
        c.bottom = std::min<std::int64_t>(s.clip_bottom, c.bottom);
    }
    return c;
}

void px_set_clip(PxState& s, double x, double y, double w, double h) {
    // The edges are rounded outwards: x 1.5 and width 2 give 1 to 4. They are not limited to the
    // canvas here, since its size may differ when something is drawn.
    s.clip_on = true;
    s.clip_left = floor_i32(x);
    s.clip_top = floor_i32(y);
    s.clip_right = ceil_i32(x + w);
    s.clip_bottom = ceil_i32(y + h);
}

std::uint32_t px_theme_rgb(double colour, bool theme_on) {
    const std::uint32_t c = canvas::trunc_sat<std::uint32_t>(colour);
    const std::uint32_t r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
    // The swap needs an exact match of all three channels; a colour one step away stays as it is.
    if (theme_on)
        for (const ThemeSwap& s : kThemeSwaps)
            if (s.r == r && s.g == g && s.b == b) return canvas::pack_rgb(s.to_r, s.to_g, s.to_b);
    // Bits above the lowest 24 are dropped.
    return r << 16 | g << 8 | b;
}

// The weight is expected between 0 and 1: 0 keeps the old pixel and 1 gives the new colour. The
// old pixel's top byte is not carried over.
std::uint32_t px_blend(std::uint32_t old, std::uint32_t rgb, float a) {
    const float keep = 1.0f - a;
    auto mix = [&](int shift) {
        const float o = static_cast<float>(old >> shift & 0xff);
        const float n = static_cast<float>(rgb >> shift & 0xff);
        return canvas::channel_u8(o * keep + n * a) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

void px_rect_fill(CanvasView v, const PxClip& c, std::int64_t left, std::int64_t top,
                  std::int64_t right, std::int64_t bottom, std::uint32_t rgb, double alpha) {
    // The edges are this function's own copies, so cut can narrow them. An empty or reversed box
    // ends here.
    if (!cut(c, left, top, right, bottom)) return;
    const auto w = static_cast<std::size_t>(right - left);
    // From this opacity on the colour simply replaces the old pixels, and the table is not built.
    if (alpha >= 0.999) {
        for (std::int64_t y = top; y < bottom; ++y)
            std::fill_n(&pixel_at(v, left, y), w, rgb & 0xffffff);
        return;
    }
    // At one weight and colour each channel's result depends on its old value alone: a table per
    // channel, made with the same arithmetic as px_blend, turns a pixel into three look-ups.
    const auto a = static_cast<float>(alpha);
    std::array<std::array<std::uint32_t, 256>, 3> lut;
    // A grey with the same old value in all three channels yields three table entries from one
    // blend, so the table costs 256 blends whatever the size of the box. The entries stay at their
    // channel's bit position and can be joined with a plain or.
    for (std::uint32_t o = 0; o < 256; ++o) {
        const std::uint32_t grey = o << 16 | o << 8 | o;
        const std::uint32_t mixed = px_blend(grey, rgb, a);
        lut[0][o] = mixed & 0xff0000;
        lut[1][o] = mixed & 0x00ff00;
        lut[2][o] = mixed & 0x0000ff;
    }
    for (std::int64_t y = top; y < bottom; ++y) {
        std::uint32_t* row = &pixel_at(v, left, y);
        for (std::size_t i = 0; i < w; ++i) {
            const std::uint32_t p = row[i];
            row[i] = lut[0][p >> 16 & 0xff] | lut[1][p >> 8 & 0xff] | lut[2][p & 0xff];
        }
    }
}

void px_rect(CanvasView v, const PxClip& c, double x, double y, double w, double h,
             std::uint32_t rgb, double alpha) {
    const std::int64_t x0 = round_i32(x), y0 = round_i32(y);
    // The far edge is rounded, not the width, so boxes that share an edge neither overlap nor
    // leave a gap: x 0.25 and width 1.5 cover 0 to 2, and a neighbour starting at 1.75 begins at
    // 2.
    const std::int64_t x1 = round_i32(x + w), y1 = round_i32(y + h);
    // At least one pixel is kept each way, so a box at 5 with width 0.2 still fills column 5.
    px_rect_fill(v, c, x0, y0, std::max(x1, x0 + 1), std::max(y1, y0 + 1), rgb, alpha);
}

void px_outline(CanvasView v, const PxClip& c, double x, double y, double w, double h,
                std::uint32_t rgb, double alpha) {
    const std::int64_t x0 = round_i32(x), y0 = round_i32(y);
    const std::int64_t x1 = round_i32(x + w), y1 = round_i32(y + h);
    px_rect_fill(v, c, x0, y0, x1, y0 + 1, rgb, alpha);
    px_rect_fill(v, c, x0, y1 - 1, x1, y1, rgb, alpha);
    // The side columns leave out the top and bottom rows, otherwise a translucent outline would
    // blend its corners twice. For a box 4 by 3 at 0, 0 the rows are 0 and 2, and the columns 0
    // and 3 add only row 1.
    px_rect_fill(v, c, x0, y0 + 1, x0 + 1, y1 - 1, rgb, alpha);
    px_rect_fill(v, c, x1 - 1, y0 + 1, x1, y1 - 1, rgb, alpha);
}

void px_disc(CanvasView v, const PxClip& c, double cx, double cy, double r, std::uint32_t rgb,
             double alpha, bool ring) {
    // The extra pixel leaves room for the soft edge, which reaches half a pixel beyond the radius
    // for a disc and a whole one for a ring.
    std::int64_t l = floor_i32(cx - r - 1), t = floor_i32(cy - r - 1);
    std::int64_t rt = ceil_i32(cx + r + 1), b = ceil_i32(cy + r + 1);
    if (!cut(c, l, t, rt, b)) return;
    for (std::int64_t py = t; py < b; ++py) {
        // Distances are taken from the pixel's centre, hence the half.
        const double dy = static_cast<double>(py) + 0.5 - cy;
        for (std::int64_t px = l; px < rt; ++px) {
            const double dx = static_cast<double>(px) + 0.5 - cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            // A disc is half covered exactly at the radius and fades over one pixel; a ring is
            // full at the radius and fades to nothing one pixel to either side. With radius 10 and
            // distance 10.25 the disc gets 0.25 and the ring 0.75.
            const double cov = ring ? 1.0 - std::fabs(d - r) : r - d + 0.5;
            blend_covered(v, px, py, cov, rgb, alpha);
        }
    }
}

void px_rrect(CanvasView v, const PxClip& c, double x, double y, double w, double h, double radius,
              std::uint32_t rgb, double alpha, bool outline) {
    std::int64_t l = floor_i32(x), t = floor_i32(y), r = ceil_i32(x + w), b = ceil_i32(y + h);
    if (!cut(c, l, t, r, b)) return;
    const double hw = w / 2, hh = h / 2, cx = x + hw, cy = y + hh;
    // The radius is held between 0 and half the shorter side: 8 on a box 40 by 10 becomes 5.
    double rr = radius;
    if (hw < rr) rr = hw;
    if (hh < rr) rr = hh;
    if (rr < 0) rr = 0;
    for (std::int64_t py = t; py < b; ++py) {
        // Measured from an inner box whose corners are the centres of the corner arcs. Only where
        // both qx and qy are positive does the round corner matter.
        const double qy = std::fabs(static_cast<double>(py) + 0.5 - cy) - (hh - rr);
        for (std::int64_t px = l; px < r; ++px) {
            const double qx = std::fabs(static_cast<double>(px) + 0.5 - cx) - (hw - rr);
            const double ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0;
            const double in = std::max(qx, qy);
            // The signed distance to the edge, negative inside. For a box 10 by 10 at 0, 0 with
            // radius 2, the middle of the left column gives 1.5 - 2 = -0.5 and full coverage; the
            // corner pixel gives about 2.12 - 2 = 0.12 and coverage 0.38.
            double d = std::sqrt(ox * ox + oy * oy) + (in < 0 ? in : 0) - rr;
            // For an outline the distance is taken again, from a line half a pixel inside the
            // edge.
            if (outline) d = std::fabs(d + 0.5);
            blend_covered(v, px, py, 0.5 - d, rgb, alpha);
        }
    }
}

void px_line(CanvasView v, const PxClip& c, double x0, double y0, double x1, double y1,
             std::uint32_t rgb, double alpha) {
    // Infinite or NaN ends would give no usable slope.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    // The line is stepped along its longer axis, one pixel at a time, so it has no gaps.
    const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    double ms = steep ? y0 : x0, ns = steep ? x0 : y0;  // major and minor at the start
    double me = steep ? y1 : x1, ne = steep ? x1 : y1;
    // The loop runs upwards, so the ends are exchanged in both axes together.
    if (me < ms) {
        std::swap(ms, me);
        std::swap(ns, ne);
    }
    const double span = me - ms;
    // A line of almost no length gets a fixed slope, which avoids dividing by zero.
    const double slope = span < 1e-9 ? 1.0 : (ne - ns) / span;
    const std::int64_t low = steep ? c.top : c.left, high = steep ? c.bottom : c.right;
    // This only saves steps when an end lies far outside; inside does the exact clipping. The
    // minor position is still computed from the true start, so cutting the range does not shift
    // the line.
    const std::int64_t from = std::max<std::int64_t>(round_i32(ms), low - 2);
    const std::int64_t to = std::min<std::int64_t>(round_i32(me), high + 2);
    for (std::int64_t m = from; m <= to; ++m) {
        const double minor = ns + (static_cast<double>(m) - ms) * slope;
        const double fl = std::floor(minor);
        const double frac = minor - fl;
        const std::int64_t f = canvas::trunc_sat<std::int32_t>(fl);
        const std::int64_t n[2] = {f, f + 1};
        // A minor position of 3.25 gives pixel 3 the weight 0.75 and pixel 4 the weight 0.25.
        const double wt[2] = {1.0 - frac, frac};
        for (int k = 0; k < 2; ++k) {
            const std::int64_t px = steep ? n[k] : m, py = steep ? m : n[k];
            if (!inside(c, px, py)) continue;
            std::uint32_t& p = pixel_at(v, px, py);
            p = px_blend(p, rgb, static_cast<float>(wt[k] * alpha));
        }
    }
}

void px_text(CanvasView v, const PxClip& c, fonts::VFont& font, double x, double y, double size,
             std::uint32_t rgb, std::string_view text, canvas::CoverageCache& masks) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fsize = static_cast<float>(size);
    if (!(fsize > 0.0f) || text.empty()) return;
    // Text plainly outside the clip is dropped before its contours are built.
    if (fy > static_cast<float>(c.bottom) || fx > static_cast<float>(c.right) ||
        fy + 1.3f * fsize < static_cast<float>(c.top))
        return;
    fonts::TextContours glyphs = fonts::vfont_text_contours(font, text, fx, fy, fsize);
    // The bounds start reversed; if no glyph has a point, they stay so and the box below comes out
    // empty.
    float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
    float max_x = -min_x, max_y = -min_x;
    for (const auto& glyph : glyphs)
        for (const auto& poly : glyph)
            for (const auto& p : poly) {
                // A NaN is unequal to itself, so this test keeps it out of the bounds.
                if (p[0] == p[0]) min_x = std::min(min_x, p[0]), max_x = std::max(max_x, p[0]);
                if (p[1] == p[1]) min_y = std::min(min_y, p[1]), max_y = std::max(max_y, p[1]);
            }
    const auto w = static_cast<std::int64_t>(v.width), h = static_cast<std::int64_t>(v.height);
    // Two pixels are added on each side for the soft edges, then the box is limited to the canvas.
    const std::int64_t left = std::max<std::int64_t>(floor_i32(min_x) - std::int64_t{2}, 0);
    const std::int64_t top = std::max<std::int64_t>(floor_i32(min_y) - std::int64_t{2}, 0);
    const std::int64_t right = std::min<std::int64_t>(ceil_i32(max_x) + std::int64_t{2}, w);
    const std::int64_t bottom = std::min<std::int64_t>(ceil_i32(max_y) + std::int64_t{2}, h);
    if (left >= right || top >= bottom) return;
    std::int64_t cl = left, ct = top, cr = right, cb = bottom;
    if (!cut(c, cl, ct, cr, cb)) return;
    // The polygon fill takes no clip. Where the clip cuts nothing off, the glyphs go straight to
    // the canvas without a copy.
    if (cl == left && ct == top && cr == right && cb == bottom) {
        for (const auto& glyph : glyphs)
            canvas::fb_fill_polygon_aa_cached(masks, v.pixels, v.width, v.height, rgb, glyph);
        return;
    }
    const auto bw = static_cast<std::size_t>(right - left);
    const auto bh = static_cast<std::size_t>(bottom - top);
    // Otherwise the box is drawn on a copy. The background has to be copied in first, because soft
    // glyph edges blend with what lies beneath them.
    std::vector<std::uint32_t> scratch(bw * bh);
    for (std::size_t row = 0; row < bh; ++row)
        std::copy_n(&pixel_at(v, left, top + static_cast<std::int64_t>(row)), bw,
                    &scratch[row * bw]);
    const float dx = static_cast<float>(left), dy = static_cast<float>(top);
    for (auto& glyph : glyphs) {
        // The contours move by whole pixels, into the copy's coordinates.
        for (auto& poly : glyph)
            for (auto& p : poly) p = {p[0] - dx, p[1] - dy};
        canvas::fb_fill_polygon_aa_cached(masks, scratch, bw, bh, rgb, glyph);
    }
    // Only the part inside the clip returns to the canvas, so pixels outside it keep their values.
    // With the box starting at 10 and the clip at 12, each row is taken from the copy's column 2.
    for (std::int64_t py = ct; py < cb; ++py)
        std::copy_n(
            &scratch[static_cast<std::size_t>(py - top) * bw + static_cast<std::size_t>(cl - left)],
            static_cast<std::size_t>(cr - cl), &pixel_at(v, cl, py));
}

std::string px_fit(fonts::VFont& font, double size, double width, std::string_view text) {
    const float fsize = static_cast<float>(size);
    if (fonts::vfont_text_width(font, text, fsize) <= width) return std::string(text);
    // The prefixes' advance sums grow in the order the width sums them, so each prefix with ".."
    // measures exactly as the whole measurement would, in one pass over the text.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::vector<std::pair<std::int32_t, float>> ends;  // byte end of each prefix, its advance sum
    float sum = 0.0f;
    for (std::int32_t i = 0; i < n;) {
        UChar32 ch;
        // The macro moves i past a whole character and reads malformed bytes as U+FFFD, so a cut
        // never splits a character.
        U8_NEXT_OR_FFFD(s, i, n, ch);
        sum += fonts::vfont_glyph_advance(font, static_cast<char32_t>(ch));
        ends.emplace_back(i, sum);
    }
    const float dot = fonts::vfont_glyph_advance(font, U'.');
    // The longest prefix is tried first. With advances of 0.5 a letter and 0.25 a dot at size 10,
    // "hello" is 25 wide; for width 22, four letters and the dots need 25, three need 20, so
    // "hel.." is returned.
    for (auto it = ends.rbegin(); it != ends.rend(); ++it)
        if (fsize * (it->second + dot + dot) <= width)
            return std::string(text.substr(0, static_cast<std::size_t>(it->first))) + "..";
    // Not even one character fits with the dots, and the dots are not returned alone.
    return {};
}

}  // namespace zunt::px
