/*
 * Supplies the hit tests, colour arithmetic, number guards and outlines that widgets are built
 * from. Colours are 0xRRGGBB: scale, lighten and mix each hand a float formula to per_channel,
 * which runs it per channel and clamps the results to bytes. Outlines are plain point lists that
 * repeat their first point to close, and fill and stroke append them to the caller's UiShapes.
 * Nothing is kept between calls.
 */
#include "zunt/ui/frame.hpp"

#include <cmath>
#include <numbers>

namespace zunt::ui {

using canvas::Contour;
using canvas::UiShapes;

namespace {

std::uint32_t channel(std::uint32_t colour, int shift) noexcept {
    return (colour >> shift) & 0xFFu;
}

// Truncates, so 127.5 becomes 127. The negated test also sends NaN to 0, since converting NaN or
// an out-of-range float to an integer is undefined.
std::uint32_t to_byte(float v) noexcept {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint32_t>(v);
}

template <class F>
std::uint32_t per_channel(F f) noexcept {
    return (to_byte(f(16)) << 16) | (to_byte(f(8)) << 8) | to_byte(f(0));
}

}  // namespace

bool inside(const Box& b, float mx, float my) noexcept {
    return b.x <= mx && mx <= b.x + b.w && b.y <= my && my <= b.y + b.h;
}

bool hovered(const Input& in, const Box& b) noexcept {
    return inside(b, in.mouse.x, in.mouse.y);
}

// left_down stays true while the button is held, so held_at_present is what stops one press from
// clicking repeatedly.
bool clicked(const Input& in, const Box& b) noexcept {
    return hovered(in, b) && in.mouse.left_down && !in.held_at_present;
}

std::uint32_t scale(std::uint32_t colour, float f) noexcept {
    return per_channel([&](int s) { return static_cast<float>(channel(colour, s)) * f; });
}

std::uint32_t lighten(std::uint32_t colour, float f) noexcept {
    return per_channel([&](int s) {
        const float c = static_cast<float>(channel(colour, s));
        return c + (255.0f - c) * f;
    });
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) noexcept {
    return per_channel([&](int s) {
        const float ca = static_cast<float>(channel(a, s));
        return ca + (static_cast<float>(channel(b, s)) - ca) * t;
    });
}

float min_len(float a, float b) noexcept {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? a : b;
}

// NaN fails both tests and comes back as NaN, so callers must compare in a way that handles it.
float clamp01(float v) noexcept {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

void fill(UiShapes& out, std::uint32_t colour, Contour pts) {
    out.fills.push_back({colour, std::move(pts)});
}

void stroke(UiShapes& out, std::uint32_t colour, Contour pts) {
    out.strokes.push_back({colour, std::move(pts)});
}

// A zero, negative or NaN max is replaced by a tiny positive one: 5 / 0 becomes a huge finite
// number, which clamp01 turns into 1.
float ratio(float value, float max) noexcept {
    return value / (max >= 0.000001f ? max : 0.000001f);
}

Contour rect(const Box& b) {
    return {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}, {b.x, b.y}};
}

Contour circle(float cx, float cy, float r, std::size_t n) {
    return arc(cx, cy, r, 0.0f, 2.0f * std::numbers::pi_v<float>, n);
}

// Gives n + 1 points for n pieces, both ends included; n must be at least 1 because it divides.
Contour arc(float cx, float cy, float r, float a0, float sweep, std::size_t n) {
    Contour out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const float a = a0 + sweep * static_cast<float>(i) / static_cast<float>(n);
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

Contour chamfered_rect(const Box& b, float k) {
    const float x = b.x, y = b.y, w = b.w, h = b.h;
    return {{x + k, y},     {x + w - k, y}, {x + w, y + k}, {x + w, y + h - k}, {x + w - k, y + h},
            {x + k, y + h}, {x, y + h - k}, {x, y + k},     {x + k, y}};
}

}  // namespace zunt::ui
