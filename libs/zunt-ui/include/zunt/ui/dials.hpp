#pragma once
// Public interface: the display widgets - dials, scopes, aiming marks, panels and full-screen
// overlays. None reads the pointer; each adds its shapes to `out`. Angles are radians turning
// clockwise on screen.

#include <cstddef>
#include <cstdint>

#include "zunt/ui/frame.hpp"

namespace zunt::ui {

struct Circle {
    float cx = 0.0f, cy = 0.0f, r = 0.0f;
};

// Three-quarter ring open at the bottom, filled clockwise by value / max.
void ring(canvas::UiShapes& out, const Theme& th, const Circle& c, float value, float max,
          std::uint32_t colour);
// 270-degree dial with eleven ticks, a needle and a hub.
void gauge(canvas::UiShapes& out, const Theme& th, const Circle& c, float value, float max,
           std::uint32_t colour);
// A 48-segment circle seen tilted, lit up to value / max, with eight spokes.
void gauge3d(canvas::UiShapes& out, const Theme& th, const Circle& c, float value, float max,
             float spin, std::uint32_t colour);
// A pie growing clockwise from straight up.
void cooldown(canvas::UiShapes& out, const Theme& th, const Circle& c, float fraction,
              std::uint32_t colour);
void radar(canvas::UiShapes& out, const Theme& th, const Circle& c, float angle,
           std::uint32_t colour);
void radar3d(canvas::UiShapes& out, const Theme& th, const Circle& c, float tilt, float angle,
             std::uint32_t colour);
// A strip showing heading - 45 .. heading + 45 degrees, a tick every 15.
void compass(canvas::UiShapes& out, const Theme& th, const Box& b, float heading,
             std::uint32_t colour);
void reticle(canvas::UiShapes& out, const Circle& c, float spread, std::uint32_t colour);
// Corner brackets that close in on the box as lock goes from 0 to 1.
void target(canvas::UiShapes& out, const Theme& th, const Box& b, float lock, std::uint32_t colour);

void panel(canvas::UiShapes& out, const Theme& th, const Box& b, float cut, std::uint32_t colour);
void panel3d(canvas::UiShapes& out, const Theme& th, const Box& b, float depth,
             std::uint32_t colour);
void tooltip(canvas::UiShapes& out, const Theme& th, const Box& b, std::uint32_t colour);
void minimap(canvas::UiShapes& out, const Theme& th, const Box& b, std::uint32_t colour);
// columns x rows square slots `cell` wide, 4 apart; slot number `selected` highlighted.
void slotgrid(canvas::UiShapes& out, const Theme& th, float x, float y, std::uint64_t columns,
              std::uint64_t rows, float cell, std::int64_t selected, std::uint32_t colour);
// Concentric frames inward from the edges of a width x height canvas, fading inward.
void vignette(canvas::UiShapes& out, std::size_t width, std::size_t height, float intensity,
              std::uint32_t colour);
void scanlines(canvas::UiShapes& out, const Box& b, std::uint64_t lines, std::uint32_t colour);

// The eight two-point strokes of corner brackets of length k, as (x0, y0, x1, y1).
canvas::Contour corner_bracket(const Box& b, float k, int which);

}  // namespace zunt::ui
