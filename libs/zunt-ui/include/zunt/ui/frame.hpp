#pragma once
// Public interface: what every widget shares - the theme slots, the pointer as a widget sees it,
// the hover and click rules, and the colour and outline helpers the widgets build from.

#include <array>
#include <cstddef>
#include <cstdint>

#include "zunt/canvas/ui_shapes.hpp"

namespace zunt::ui {

// Positions of the six theme colours.
enum class ThemeSlot : std::size_t { Accent, Positive, Track, Alert, Light, Background };
using Theme = std::array<std::uint32_t, 6>;

inline std::uint32_t theme_colour(const Theme& t, ThemeSlot s) noexcept {
    return t[static_cast<std::size_t>(s)];
}

// The pointer now, and whether the left button was already held at the last present: a press
// clicks only when it was not, so a held button clicks once however many frames it lasts.
struct Input {
    canvas::MouseState mouse;
    bool held_at_present = false;
};

struct Box {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// Edges included on all four sides.
bool inside(const Box& b, float mx, float my) noexcept;
bool hovered(const Input& in, const Box& b) noexcept;
bool clicked(const Input& in, const Box& b) noexcept;

// Channel-wise colour arithmetic in f32, each channel truncated and held to 0..255.
std::uint32_t scale(std::uint32_t colour, float f) noexcept;
std::uint32_t lighten(std::uint32_t colour, float f) noexcept;
std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) noexcept;

// The smaller length; when one is not a number the other wins.
float min_len(float a, float b) noexcept;

// v held to 0..1; NaN passes through.
float clamp01(float v) noexcept;

// Outlines, each closing on its first point where it is closed.
canvas::Contour rect(const Box& b);
// An octagon: the box with each corner cut by k, 9 points.
canvas::Contour chamfered_rect(const Box& b, float k);
// n + 1 points around the circle, from angle 0 (the +x axis), turning clockwise on screen.
canvas::Contour circle(float cx, float cy, float r, std::size_t n);
// n + 1 points from angle a0 through a0 + sweep.
canvas::Contour arc(float cx, float cy, float r, float a0, float sweep, std::size_t n);

// Appends one filled polygon or one polyline.
void fill(canvas::UiShapes& out, std::uint32_t colour, canvas::Contour pts);
void stroke(canvas::UiShapes& out, std::uint32_t colour, canvas::Contour pts);

// value / max, with a max below 0.000001 (or NaN) taken as 0.000001.
float ratio(float value, float max) noexcept;

// Counts that scripts pass (tabs, segments, digits, slots, lines) above this draw nothing, so one
// number cannot stall the frame or exhaust memory.
inline constexpr std::uint64_t kMaxCount = 4096;

}  // namespace zunt::ui
