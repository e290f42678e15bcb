/*
 * Draws level meters, a line graph and a seven-segment counter by appending shapes to the caller's
 * UiShapes, with fills and strokes in separate lists. Values given with a max go through ratio and
 * clamp01, which yields a level from 0 to 1; progress and vumeter take such a level directly, and
 * sparkline scales to its own data. The theme's Track colour marks frames and unlit parts, and
 * Alert marks critical levels. segbar and counter draw nothing when their count exceeds kMaxCount.
 */
#include "zunt/ui/meters.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::ui {

using canvas::Contour;
using canvas::UiShapes;

namespace {

std::uint32_t theme(const Theme& th, ThemeSlot s) {
    return theme_colour(th, s);
}

void fill_rect(UiShapes& out, std::uint32_t colour, const Box& b) {
    out.fills.push_back({colour, rect(b)});
}

void stroke_rect(UiShapes& out, std::uint32_t colour, const Box& b) {
    out.strokes.push_back({colour, rect(b)});
}

// The rectangle from (x0, y0) to (x1, y1), closed.
Contour corners(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Segment codes a..g from bit 6 down to bit 0, for the digits 0..9.
constexpr std::uint8_t kSevenSegment[10] = {0x7e, 0x30, 0x6d, 0x79, 0x33,
                                            0x5b, 0x5f, 0x70, 0x7f, 0x7b};

// The digit at place value 10^power of n; 0 when that place value is beyond 64 bits.
unsigned digit_at(std::uint64_t n, std::uint64_t power) {
    std::uint64_t place = 1;
    for (std::uint64_t i = 0; i < power; ++i) {
        // Stops before the multiplication can overflow. 10^19 is the largest power that fits, so
        // power 20 and up returns 0, which also keeps the loop short.
        if (place > UINT64_MAX / 10) return 0;
        place *= 10;
    }
    return static_cast<unsigned>(n / place % 10);
}

}  // namespace

void bar(UiShapes& out, const Theme& th, const Box& b, float value, float max,
         std::uint32_t colour) {
    stroke_rect(out, theme(th, ThemeSlot::Track), b);
    const float c = b.w * clamp01(ratio(value, max));
    // The inset takes 2 off the width, so a fill of 1.6 passes the test but would be -0.4 wide
    // without the max. A NaN level fails the test and draws no fill.
    if (c > 0.5f) fill_rect(out, colour, {b.x + 1, b.y + 1, std::max(c - 2.0f, 0.0f), b.h - 2});
}

void progress(UiShapes& out, const Theme& th, const Box& b, float fraction, std::uint32_t colour) {
    stroke_rect(out, theme(th, ThemeSlot::Track), b);
    // Here the inset is taken off before scaling, so a full bar is exactly b.w - 2 wide.
    const float c = (b.w - 2.0f) * clamp01(fraction);
    if (c > 0.5f) fill_rect(out, colour, {b.x + 1, b.y + 1, c, b.h - 2});
}

void healthbar(UiShapes& out, const Theme& th, const Box& b, float value, float max, float flash,
               std::uint32_t colour) {
    const float m = clamp01(ratio(value, max));
    // Blends from Alert when empty to the given colour when full.
    std::uint32_t c = mix(theme(th, ThemeSlot::Alert), colour, m);
    // Below 30 percent, flash = 1 moves the colour 60 percent of the way to white; the caller
    // animates by varying flash.
    if (m < 0.3f) c = lighten(c, clamp01(0.6f * flash));
    const std::uint32_t track = theme(th, ThemeSlot::Track);
    stroke_rect(out, track, b);
    for (int i = 1; i <= 9; ++i) {
        const float tx = b.x + static_cast<float>(i) * b.w / 10.0f;
        out.strokes.push_back({track, {{tx, b.y}, {tx, b.y + b.h}}});
    }
    if (m > 0.0f) fill_rect(out, c, {b.x + 1, b.y + 1, (b.w - 2) * m, b.h - 2});
}

void segbar(UiShapes& out, const Theme& th, const Box& b, float value, float max,
            std::uint64_t segments, std::uint32_t colour) {
    if (segments > kMaxCount) return;
    // Zero segments are drawn as one, which also keeps the divisions below valid.
    const std::uint64_t n = std::max<std::uint64_t>(segments, 1);
    const float nf = static_cast<float>(n);
    // n cells have n - 1 gaps of 2 between them: 160 wide with 3 cells gives (160 - 4) / 3 = 52
    // each.
    const float sw = (b.w - 2.0f * (nf - 1.0f)) / nf;
    // Rounds to the nearest whole cell, halves up: 0.25 of 10 cells is 2.5 and lights 3. A NaN
    // level lights none, as the comparison below is then false.
    const float lit = std::round(clamp01(ratio(value, max)) * nf);
    for (std::uint64_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        const Box seg{b.x + fi * (sw + 2.0f), b.y, sw, b.h};
        if (fi < lit)
            fill_rect(out, colour, seg);
        else
            stroke_rect(out, theme(th, ThemeSlot::Track), seg);
    }
}

void battery(UiShapes& out, const Theme& th, const Box& b, float value, float max,
             std::uint32_t colour) {
    const float g = clamp01(ratio(value, max));
    const std::uint32_t track = theme(th, ThemeSlot::Track);
    // The body stops 4 short of the box to leave room for the terminal on the right. The charge
    // sits 2 inside the body on both sides, hence b.w - 8 below.
    stroke_rect(out, track, {b.x, b.y, b.w - 4, b.h});
    fill_rect(out, track, {b.x + b.w - 4, b.y + 0.3f * b.h, 4, 0.4f * b.h});
    if (g > 0.0f) {
        // Exactly a quarter still uses the normal colour.
        const std::uint32_t c = g < 0.25f ? theme(th, ThemeSlot::Alert) : colour;
        fill_rect(out, c, {b.x + 2, b.y + 2, (b.w - 8) * g, b.h - 4});
    }
}

void vumeter(UiShapes& out, const Theme& th, const Box& b, std::span<const float> levels,
             std::uint32_t colour) {
    if (levels.empty()) return;
    const float n = static_cast<float>(levels.size());
    const float bw = (b.w - 2.0f * (n - 1.0f)) / n;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const float m = clamp01(levels[i]);
        // Louder bars shift towards Alert and grow upwards from the bottom edge. A level of 0
        // still adds a fill of no height, so the fills stay one per level.
        fill_rect(out, mix(colour, theme(th, ThemeSlot::Alert), m),
                  {b.x + static_cast<float>(i) * (bw + 2.0f), b.y + b.h - m * b.h, bw, m * b.h});
    }
}

void sparkline(UiShapes& out, const Box& b, std::span<const float> values, std::uint32_t colour) {
    // One value has no line, and the step below would divide by zero.
    if (values.size() < 2) return;
    float lo = INFINITY, hi = -INFINITY;
    for (const float v : values) {
        if (std::isnan(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The floor avoids 0 / 0 when the values are equal; they then lie flat on the bottom edge.
    const float range = std::max(hi - lo, 0.000001f);
    const float step = b.w / static_cast<float>(values.size() - 1);
    Contour line;
    line.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // NaN values keep their place in the line with a NaN y, so later points do not shift left.
        line.push_back(
            {b.x + static_cast<float>(i) * step, b.y + b.h - (values[i] - lo) / range * b.h});
    }
    out.strokes.push_back({colour, std::move(line)});
}

void counter(UiShapes& out, const Theme& th, float x, float y, float dw, float dh,
             std::int64_t value, std::uint64_t digits, std::uint32_t colour) {
    if (digits > kMaxCount) return;
    // Negating as unsigned gives the right magnitude even for INT64_MIN, where signed negation
    // would overflow. The sign itself is not drawn.
    const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                              : static_cast<std::uint64_t>(value);
    const std::uint32_t off = scale(theme(th, ThemeSlot::Track), 0.5f);
    const float t = 0.12f * dw, hh = dh / 2.0f;
    for (std::uint64_t i = 0; i < digits; ++i) {
        const float x0 = x + static_cast<float>(i) * 1.35f * dw;
        // The leftmost digit has the highest place: with 4 digits, i = 0 reads the thousands.
        // Short numbers get leading zeros, and 12345 shows as 2345.
        const unsigned code = kSevenSegment[digit_at(magnitude, digits - 1 - i)];
        const float r = x0 + dw, b = y + dh;
        const Contour segs[7] = {
            corners(x0 + t, y, r - t, y + t),                        // a
            corners(r - t, y + t, r, y + hh - t / 2),                // b
            corners(r - t, y + hh + t / 2, r, b - t),                // c
            corners(x0 + t, b - t, r - t, b),                        // d
            corners(x0, y + hh + t / 2, x0 + t, b - t),              // e
            corners(x0, y + t, x0 + t, y + hh - t / 2),              // f
            corners(x0 + t, y + hh - t / 2, r - t, y + hh + t / 2),  // g
        };
        for (int s = 0; s < 7; ++s) {
            // segs runs from a to g, matching bits 6 down to 0. Unlit segments are drawn too, in
            // the dim colour, so a digit always adds seven fills. For 1, code 0x30 lights only b
            // and c.
            out.fills.push_back({(code >> (6 - s)) & 1u ? colour : off, segs[s]});
        }
    }
}

}  // namespace zunt::ui
