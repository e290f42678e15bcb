/*
 * Turns readings into polylines and polygons for the display-only widgets. Each function is
 * stateless: it computes points around a centre or within a box and appends them to the fills and
 * strokes of `out`, each list in call order. Readings shown as a part of a whole are held to 0..1
 * first, so an excessive value fills a dial instead of running past its end. The round widgets
 * share the polar, pie and tilted helpers, and the box widgets share the bracket and corner-cut
 * outlines.
 */
#include "zunt/ui/dials.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zunt/canvas/convert.hpp"
#include "zunt/common/numbers.hpp"

namespace zunt::ui {

using canvas::Contour;
using canvas::Point2;
using canvas::trunc_sat;
using canvas::UiShapes;

namespace {

std::uint32_t slot(const Theme& th, ThemeSlot s) {
    return theme_colour(th, s);
}

// The ratio guards against a zero max, then the clamp bounds the result: 150 of 100 gives 1 and a
// negative value gives 0.
float fraction_of(float value, float max) {
    return clamp01(ratio(value, max));
}

// Screen y grows downward, so a growing angle turns clockwise and pi / 2 lies below the centre.
Point2 polar(const Circle& c, float radius, float a) {
    return {c.cx + radius * std::cos(a), c.cy + radius * std::sin(a)};
}

// (cx, cy), the arc, (cx, cy): a closed pie slice.
Contour pie(const Circle& c, float a0, float sweep, std::size_t n) {
    Contour p = arc(c.cx, c.cy, c.r, a0, sweep, n);
    p.insert(p.begin(), {c.cx, c.cy});
    p.push_back({c.cx, c.cy});
    return p;
}

// A point on a disc tilted away from the viewer, seen in perspective.
Point2 tilted(const Circle& c, float cos_t, float sin_t, float rho, float a) {
    const float x = rho * std::cos(a), y = rho * std::sin(a);
    // The perspective factor is 1 on the disc's axis. For rho up to 1 the divisor stays between 2
    // and 4, so it cannot reach zero and the factor stays within 0.75 to 1.5.
    const float s = 3.0f / (3.0f + cos_t * y);
    return {c.cx + x * c.r * s, c.cy - sin_t * y * c.r * s};
}

void brackets(UiShapes& out, std::uint32_t colour, const Box& b, float k) {
    for (int i = 0; i < 8; ++i) stroke(out, colour, corner_bracket(b, k, i));
}

}  // namespace

Contour corner_bracket(const Box& b, float k, int which) {
    // `which` works as three bits: 1 picks the vertical stroke, 2 the right side, 4 the bottom.
    // For example 5 is the vertical stroke at the bottom left. Strokes start at the corner and run
    // inward.
    const bool right = (which / 2) % 2 == 1, bottom = which >= 4, vertical = which % 2 == 1;
    const float cx = right ? b.x + b.w : b.x, cy = bottom ? b.y + b.h : b.y;
    const float sx = right ? -1.0f : 1.0f, sy = bottom ? -1.0f : 1.0f;
    return vertical ? Contour{{cx, cy}, {cx, cy + sy * k}} : Contour{{cx, cy}, {cx + sx * k, cy}};
}

void ring(UiShapes& out, const Theme& th, const Circle& c, float value, float max,
          std::uint32_t colour) {
    // The arc starts 0.4 radians past straight down and stops 0.4 short of it, which leaves the
    // gap at the bottom. The two constants depend on each other, so change them together.
    constexpr float a0 = 1.9707963f, sweep = 5.483186f;
    stroke(out, slot(th, ThemeSlot::Track), arc(c.cx, c.cy, c.r, a0, sweep, 64));
    stroke(out, colour, arc(c.cx, c.cy, c.r, a0, fraction_of(value, max) * sweep, 64));
}

void gauge(UiShapes& out, const Theme& th, const Circle& c, float value, float max,
           std::uint32_t colour) {
    // From the lower left (135 degrees) over the top to the lower right.
    const float a0 = 3.0f * kPi / 4.0f, sweep = 3.0f * kPi / 2.0f;
    const float f = fraction_of(value, max);
    const std::uint32_t track = slot(th, ThemeSlot::Track);
    stroke(out, track, arc(c.cx, c.cy, c.r, a0, sweep, 60));
    stroke(out, slot(th, ThemeSlot::Positive), arc(c.cx, c.cy, c.r, a0, f * sweep, 60));
    // Both ends get a tick, so eleven ticks stand 27 degrees apart.
    for (int i = 0; i <= 10; ++i) {
        const float a = a0 + static_cast<float>(i) * sweep / 10.0f;
        stroke(out, track, {polar(c, c.r, a), polar(c, c.r - 7.0f, a)});
    }
    // Uses the same clamped fraction as the filled arc, so needle and arc end at the same angle.
    stroke(out, colour, {{c.cx, c.cy}, polar(c, c.r - 4.0f, a0 + f * sweep)});
    fill(out, colour, circle(c.cx, c.cy, 3.0f, 8));
}

void gauge3d(UiShapes& out, const Theme& th, const Circle& c, float value, float max, float spin,
             std::uint32_t colour) {
    // Cosine and sine of one tilt of 0.9 radians; changing only one would distort the disc.
    constexpr float kCos = 0.62161f, kSin = 0.7833269f;
    // Truncated, so a segment lights only once its whole share is reached: 0.99 * 48 = 47.52
    // lights 47, and only a full reading lights the last.
    const auto lit = trunc_sat<std::uint64_t>(fraction_of(value, max) * 48.0f);
    const std::uint32_t track = slot(th, ThemeSlot::Track);
    for (int k = 0; k < 48; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / 48.0f;
        const float b = 2.0f * kPi * static_cast<float>(k + 1) / 48.0f;
        // Each segment is its own stroke because lit and unlit ones differ in colour. Spin is
        // subtracted here and for the spokes alike, so they turn together.
        stroke(out, static_cast<std::uint64_t>(k + 1) <= lit ? colour : track,
               {tilted(c, kCos, kSin, 1.0f, a - spin), tilted(c, kCos, kSin, 1.0f, b - spin)});
    }
    for (int j = 0; j < 8; ++j) {
        const float a = static_cast<float>(j) * kPi / 4.0f - spin;
        stroke(out, scale(track, 0.7f),
               {tilted(c, kCos, kSin, 0.7f, a), tilted(c, kCos, kSin, 1.0f, a)});
    }
}

void cooldown(UiShapes& out, const Theme& th, const Circle& c, float fraction,
              std::uint32_t colour) {
    stroke(out, slot(th, ThemeSlot::Track), circle(c.cx, c.cy, c.r, 48));
    // At fraction 0 the arc points coincide and the pie has no area; at 0.25 it reaches the +x
    // axis.
    fill(out, scale(colour, 0.55f), pie(c, -kPi / 2.0f, clamp01(fraction) * 2.0f * kPi, 48));
}

void radar(UiShapes& out, const Theme& th, const Circle& c, float angle, std::uint32_t colour) {
    const std::uint32_t track = slot(th, ThemeSlot::Track),
                        positive = slot(th, ThemeSlot::Positive);
    for (const float r : {c.r / 3.0f, 2.0f * c.r / 3.0f, c.r}) {
        stroke(out, track, circle(c.cx, c.cy, r, 48));
    }
    stroke(out, track, {{c.cx - c.r, c.cy}, {c.cx + c.r, c.cy}});
    stroke(out, track, {{c.cx, c.cy - c.r}, {c.cx, c.cy + c.r}});
    stroke(out, positive, {{c.cx, c.cy}, polar(c, c.r, angle)});
    // The trail covers the 0.32 radians just behind the sweep line. The blip below sits 0.15
    // behind the line, so it stays within the trail and turns with it.
    fill(out, scale(positive, 0.5f), pie(c, angle - 0.32f, 0.32f, 10));
    const Point2 blip = polar(c, 0.62f * c.r, angle - 0.15f);
    fill(out, colour, circle(blip[0], blip[1], 3.5f, 10));
}

void radar3d(UiShapes& out, const Theme& th, const Circle& c, float tilt, float angle,
             std::uint32_t colour) {
    // A tilt of 0 puts each point at height cy, a disc seen edge-on; pi / 2 makes the perspective
    // factor 1 and gives plain circles.
    const float ct = std::cos(tilt), st = std::sin(tilt);
    for (const float rho : {1.0f / 3.0f, 2.0f / 3.0f, 1.0f}) {
        Contour ring_pts;
        // 41 points, since the last one at a full turn closes the ring.
        for (int k = 0; k <= 40; ++k) {
            ring_pts.push_back(tilted(c, ct, st, rho, 2.0f * kPi * static_cast<float>(k) / 40.0f));
        }
        stroke(out, slot(th, ThemeSlot::Track), std::move(ring_pts));
    }
    stroke(out, colour, {{c.cx, c.cy}, tilted(c, ct, st, 1.0f, angle)});
}

void compass(UiShapes& out, const Theme& th, const Box& b, float heading, std::uint32_t colour) {
    const std::uint32_t track = slot(th, ThemeSlot::Track);
    stroke(out, track, rect(b));
    // Degrees per pixel: a strip 180 wide gives 0.5, so the strip spans 90 degrees at any width.
    const float cx = b.x + b.w / 2.0f, per_px = 90.0f / b.w;
    const std::int32_t last = trunc_sat<std::int32_t>(std::ceil(heading + b.w / 2.0f * per_px));
    // 64 bits wide because rounding down below, or stepping by 15 past `last`, could leave the
    // 32-bit range for a saturated heading.
    std::int64_t first = trunc_sat<std::int32_t>(std::floor(heading - b.w / 2.0f * per_px));
    // Rounds down to a multiple of 15. The remainder of a negative number is negative in C++,
    // hence the second modulo: -50 gives 10 and becomes -60.
    first -= ((first % 15) + 15) % 15;
    for (std::int64_t g = first; g <= last; g += 15) {
        const float px = (static_cast<float>(g) - heading) / per_px + cx;
        // Rounding down can put the first tick left of the strip. The negated form also drops a
        // position that is NaN.
        if (!(b.x <= px && px <= b.x + b.w)) continue;
        const bool major = g % 90 == 0;
        const float len = major ? 0.6f : 0.3f;
        stroke(out, major ? colour : track, {{px, b.y + b.h}, {px, b.y + b.h - len * b.h}});
    }
    stroke(out, colour, {{cx, b.y - 4}, {cx - 5, b.y - 12}, {cx + 5, b.y - 12}, {cx, b.y - 4}});
}

void reticle(UiShapes& out, const Circle& c, float spread, std::uint32_t colour) {
    // Half the gap between neighbouring arcs, in radians: 0.125 at spread 0 and 0.375 at spread 1.
    // The gaps are centred on the diagonals, so the arcs face the four ticks.
    const float g = (spread * 0.5f + 0.25f) * 0.5f;
    for (int k = 0; k < 4; ++k) {
        const float m = kPi / 4.0f + static_cast<float>(k) * kPi / 2.0f;
        stroke(out, colour, arc(c.cx, c.cy, c.r, m + g, kPi / 2.0f - 2.0f * g, 10));
    }
    // The ticks move outward with spread, starting at 0.45 of the radius and reaching 0.85 at
    // spread 1.
    const float r0 = 0.45f * c.r + 0.4f * spread * c.r;
    for (int k = 0; k < 4; ++k) {
        const float a = static_cast<float>(k) * kPi / 2.0f;
        stroke(out, colour, {polar(c, r0, a), polar(c, r0 + 8.0f, a)});
    }
    fill(out, colour, circle(c.cx, c.cy, 1.8f, 8));
}

void target(UiShapes& out, const Theme& th, const Box& b, float lock, std::uint32_t colour) {
    // The brackets start 14 pixels outside the box and meet it at lock 1; at 0.5 they are 7 away.
    const float l = clamp01(lock), e = (1.0f - l) * 14.0f;
    const Box f{b.x - e, b.y - e, b.w + 2.0f * e, b.h + 2.0f * e};
    // The length comes from the target box, not the moving frame, so the brackets keep their size
    // while they close in.
    const float k = min_len(min_len(0.28f * min_len(b.w, b.h), f.w / 2.0f), f.h / 2.0f);
    const std::uint32_t c = mix(colour, slot(th, ThemeSlot::Positive), l);
    brackets(out, c, f, k);
    if (lock > 0.5f) stroke(out, c, {{b.x + b.w / 2.0f, f.y - 6.0f}, {b.x + b.w / 2.0f, b.y}});
}

void panel(UiShapes& out, const Theme& th, const Box& b, float cut, std::uint32_t colour) {
    const float k = min_len(min_len(cut, b.w / 2.0f), b.h / 2.0f);
    // The header takes a quarter of the height, at most 16: a height of 40 gives 10, a height of
    // 100 gives 16.
    const float hh = min_len(b.h / 4.0f, 16.0f);
    Contour body = chamfered_rect(b, k);
    fill(out, slot(th, ThemeSlot::Background), body);
    fill(out, scale(colour, 0.35f),
         {{b.x + cut, b.y},
          {b.x + 0.4f * b.w, b.y},
          {b.x + 0.4f * b.w - 6.0f, b.y + hh},
          {b.x + cut, b.y + hh}});
    stroke(out, colour, std::move(body));
    stroke(out, colour, {{b.x + cut, b.y + hh}, {b.x + b.w - cut, b.y + hh}});
}

void panel3d(UiShapes& out, const Theme& th, const Box& b, float depth, std::uint32_t colour) {
    // The back face is shifted by d both right and up, so the diagonal offset is about `depth`
    // (0.7 times the square root of 2 is 0.99).
    const float d = 0.7f * depth;
    const Point2 f[4] = {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}};
    Point2 k[4];
    for (int i = 0; i < 4; ++i) k[i] = {f[i][0] + d, f[i][1] - d};
    // The right and top sides go in before the front face, the order from back to front.
    fill(out, scale(colour, 0.18f), {f[1], k[1], k[2], f[2], f[1]});
    fill(out, scale(colour, 0.28f), {f[0], k[0], k[1], f[1], f[0]});
    fill(out, slot(th, ThemeSlot::Background), {f[0], f[1], f[2], f[3], f[0]});
    for (int i = 0; i < 4; ++i) stroke(out, scale(colour, 0.6f), {f[i], k[i]});
    stroke(out, colour, {k[0], k[1], k[2], k[3], k[0]});
    stroke(out, colour, {f[0], f[1], f[2], f[3], f[0]});
}

void tooltip(UiShapes& out, const Theme& th, const Box& b, std::uint32_t colour) {
    const float k = min_len(min_len(b.w / 2.0f, 6.0f), b.h / 2.0f);
    const float bottom = b.y + b.h;
    Contour body = chamfered_rect(b, k);
    const std::uint32_t bg = slot(th, ThemeSlot::Background);
    fill(out, bg, body);
    fill(out, bg, {{b.x + 12, bottom}, {b.x + 22, bottom}, {b.x + 14, bottom + 8}});
    stroke(out, colour, std::move(body));
    // Left open at the top, because the body's outline already runs along the base of the pointer.
    stroke(out, colour, {{b.x + 12, bottom}, {b.x + 14, bottom + 8}, {b.x + 22, bottom}});
}

void minimap(UiShapes& out, const Theme& th, const Box& b, std::uint32_t colour) {
    fill(out, slot(th, ThemeSlot::Background), rect(b));
    // Limited to half of each side, so brackets from opposite corners can meet but not cross.
    brackets(out, colour, b, min_len(min_len(b.w / 2.0f, 14.0f), b.h / 2.0f));
}

void slotgrid(UiShapes& out, const Theme& th, float x, float y, std::uint64_t columns,
              std::uint64_t rows, float cell, std::int64_t selected, std::uint32_t colour) {
    // Each factor is checked before the product, which could otherwise wrap: 2^32 by 2^32 slots
    // would multiply to 0 and pass.
    if (columns == 0 || rows == 0 || columns > kMaxCount || rows > kMaxCount ||
        columns * rows > kMaxCount) {
        return;
    }
    for (std::uint64_t j = 0; j < rows; ++j) {
        for (std::uint64_t i = 0; i < columns; ++i) {
            const Box s{x + static_cast<float>(i) * (cell + 4.0f),
                        y + static_cast<float>(j) * (cell + 4.0f), cell, cell};
            // Slots are numbered from 0 along each row, so with 4 columns slot 6 is the third in
            // the second row. A negative or too large `selected` highlights none.
            if (static_cast<std::int64_t>(j * columns + i) == selected) {
                fill(out, scale(colour, 0.3f), rect(s));
                stroke(out, colour, rect(s));
            } else {
                stroke(out, slot(th, ThemeSlot::Track), rect(s));
            }
        }
    }
}

void vignette(UiShapes& out, std::size_t width, std::size_t height, float intensity,
              std::uint32_t colour) {
    const float d = clamp01(intensity);
    // One frame at intensity 0, 6 at 0.5 and 11 at 1.
    const std::uint64_t n = trunc_sat<std::uint64_t>(10.0f * d + 1.0f);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (std::uint64_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        // Strength falls evenly from d at the edge to d / n at the innermost frame. Each frame is
        // inset 3 pixels per side, and the limit at zero keeps a small canvas from giving negative
        // sizes.
        stroke(out, scale(colour, (1.0f - fi / static_cast<float>(n)) * d),
               rect({3 * fi, 3 * fi, std::max(w - 6 * fi, 0.0f), std::max(h - 6 * fi, 0.0f)}));
    }
}

void scanlines(UiShapes& out, const Box& b, std::uint64_t lines, std::uint32_t colour) {
    if (lines > kMaxCount) return;
    // Zero lines still draws one, which also keeps the division below valid.
    const std::uint64_t n = std::max<std::uint64_t>(lines, 1);
    for (std::uint64_t i = 0; i < n; ++i) {
        // The first line lies on the top edge and none on the bottom: 4 lines over a height of 100
        // fall at 0, 25, 50 and 75.
        const float ly = b.y + static_cast<float>(i) * b.h / static_cast<float>(n);
        stroke(out, colour, {{b.x, ly}, {b.x + b.w, ly}});
    }
}

}  // namespace zunt::ui
