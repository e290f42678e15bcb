// Circles, arcs and discs.
#include "zunt/canvas/circle.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/canvas_view.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/span.hpp"

namespace zunt::canvas {
namespace {

// Writes or adds one pixel, skipping points outside the buffer.
struct PlainPlot {
    std::span<std::uint32_t> pixels;
    // Signed 64-bit, so the points can be compared with zero and the index product is formed in
    // the same type.
    std::int64_t width, height;
    std::uint32_t color;
    bool additive;

    void operator()(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint32_t& p = pixels[static_cast<std::size_t>(y * width + x)];
        p = additive ? add_word(p, color) : color;
    }
};

}  // namespace

// One chord per pixel of arc length, rounded up and kept within 8..1024. A full turn at radius 10
// is 62.8 pixels long, so it gets 63 chords. The sign of the sweep does not matter.
std::uint32_t arc_default_segments(float start, float end, float r) {
    float n = std::ceil(std::fabs((end - start) * r));
    if (!(n >= 8.0f)) n = 8.0f;  // NaN too
    if (n > 1024.0f) n = 1024.0f;
    return static_cast<std::uint32_t>(n);
}

// Four chords per pixel of radius, within 24..512: radius 10 gives 40, radius 3 is raised from 12
// to 24. The product is 64-bit because 4 * r can overflow `int32_t`.
std::uint32_t circle_aa_segments(std::int32_t r) {
    const std::int64_t n = 4 * std::max<std::int64_t>(r, 1);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 24, 512));
}

// Joins points on the arc with straight chords, using the line routine that the style asks for.
// Additive is the only blend mode told apart here; any other draws as a plain line.
void fb_draw_circle(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                    std::uint32_t color, ArcStyle style, float cx, float cy, float r, float start,
                    float end, std::uint64_t segments) {
    if (!buffer_ok(pixels, width, height) || !(r > 0.0f)) return;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(start) ||
        !std::isfinite(end))
        return;
    // At least one chord, so the division below is never by zero; the upper cap bounds the loop.
    const std::uint64_t n = std::clamp<std::uint64_t>(segments, 1, kMaxArcSegments);
    const float step = (end - start) / static_cast<float>(n);
    auto point = [&](std::uint64_t k) {
        // The angle comes from k each time instead of a running sum, so rounding errors do not
        // pile up along the arc.
        const float a = start + static_cast<float>(k) * step;
        return std::array<float, 2>{cx + r * std::cos(a), cy + r * std::sin(a)};
    };
    auto prev = point(0);
    for (std::uint64_t k = 1; k <= n; ++k) {
        const auto p = point(k);
        if (style.antialias)
            fb_draw_line_aa(pixels, width, height, color, style.blend_mode == kBlendAdditive,
                            prev[0], prev[1], p[0], p[1]);
        else if (style.blend_mode == kBlendAdditive)
            fb_draw_line_blended(pixels, width, height, color, kBlendAdditive, 1.0f, prev[0],
                                 prev[1], p[0], p[1]);
        else
            fb_draw_line(pixels, width, height, color, prev[0], prev[1], p[0], p[1]);
        prev = p;
    }
}

// Integer midpoint circle: walks one octant from the point (0, r) until x passes y and mirrors
// each step eight ways. Radius 3 visits (0, 3), (1, 3) and (2, 2). Points with x = 0 or x = y have
// coinciding mirrors and are plotted twice, which shows in additive mode.
void fb_circle_outline(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                       std::uint32_t color, bool additive, std::int32_t cx, std::int32_t cy,
                       std::int32_t r) {
    if (!buffer_ok(pixels, width, height) || r <= 0) return;
    // A larger radius is drawn at the cap, which bounds the number of steps.
    r = std::min(r, kMaxOutlineRadius);
    const PlainPlot plot{pixels, static_cast<std::int64_t>(width),
                         static_cast<std::int64_t>(height), color, additive};
    const std::int64_t ox = cx, oy = cy;
    std::int64_t x = 0, y = r, d = 3 - 2 * static_cast<std::int64_t>(r);
    while (x <= y) {
        plot(ox + x, oy + y), plot(ox - x, oy + y), plot(ox + x, oy - y), plot(ox - x, oy - y);
        plot(ox + y, oy + x), plot(ox - y, oy + x), plot(ox + y, oy - x), plot(ox - y, oy - x);
        // The sign of `d` tells whether y can stay for the next column or must step inward. Both
        // updates use the old x and y, so they come before the changes.
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
}

// Fills one horizontal span per row, so each pixel is written once and an additive disc has no
// doubled pixels.
void fb_fill_disc(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                  std::uint32_t color, bool additive, std::int32_t cx, std::int32_t cy,
                  std::int32_t r) {
    if (!buffer_ok(pixels, width, height) || r < 1) return;
    const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
    const std::int64_t rr = r, ox = cx, oy = cy;
    // Only rows and columns inside the buffer are visited, so a huge radius costs the screen.
    const std::int64_t dy_lo = std::max(-rr, -oy);
    const std::int64_t dy_hi = std::min(rr, h - 1 - oy);
    for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
        // Half width of the row, rounded down: for r = 5 and dy = 3 it is sqrt(2 * 8) = 4, a span
        // of 9 pixels. The product is at most r squared, which fits 64 bits for any `int32_t`
        // radius.
        const auto half =
            static_cast<std::int64_t>(std::sqrt(static_cast<double>((rr - dy) * (rr + dy))));
        const std::int64_t x_lo = std::max<std::int64_t>(ox - half, 0);
        const std::int64_t x_hi = std::min(ox + half, w - 1);
        // The row's span lies wholly to the left or right of the buffer; without this the length
        // below would not be positive.
        if (x_hi < x_lo) continue;
        std::uint32_t* p = pixels.data() + (oy + dy) * w + x_lo;
        const auto n = static_cast<std::size_t>(x_hi - x_lo + 1);
        if (additive)
            add_span(p, n, color, 0);
        else
            fill_span(p, n, color);
    }
}

}  // namespace zunt::canvas
