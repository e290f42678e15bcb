#pragma once
// Public interface: circles, arcs and discs drawn straight into the framebuffer.
//
// Three shapes with three characters: the polygonal arc is a chain of chords drawn with the line
// routines (anti-aliased or not), so it shares their look; the outline is the classic integer
// midpoint circle; the disc is filled row by row from the integer radius. The outline and the
// disc write plain words (no mark) and add their colour under any blend mode other than 0.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zunt::canvas {

// How the chords of a polygonal arc are drawn.
struct ArcStyle {
    bool antialias = false;       // Wu lines, additive when blend_mode is 1
    std::uint8_t blend_mode = 0;  // without antialiasing: 1 adds, anything else writes
};

// Chord counts beyond this are drawn with this many: the chords are shorter than a pixel long
// before that, and a script-given count must not stall the frame.
inline constexpr std::uint64_t kMaxArcSegments = 65536;

// The chord count of an arc without a given count: ceil(|end - start| * r) within 8..1024.
std::uint32_t arc_default_segments(float start, float end, float r);

// The chord count of an anti-aliased full circle: 4 * max(r, 1) within 24..512.
std::uint32_t circle_aa_segments(std::int32_t r);

// The arc around (cx, cy) of radius r from `start` to `end` (radians) as max(1, segments) chords.
void fb_draw_circle(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                    std::uint32_t color, ArcStyle style, float cx, float cy, float r, float start,
                    float end, std::uint64_t segments);

// Radii beyond this are drawn with this radius.
inline constexpr std::int32_t kMaxOutlineRadius = 20000;

// One-pixel midpoint circle outline; every one of the eight points of a step is plotted, so a
// point shared by two octants receives an additive colour twice.
void fb_circle_outline(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                       std::uint32_t color, bool additive, std::int32_t cx, std::int32_t cy,
                       std::int32_t r);

// Filled disc: each row dy in -r..r spans trunc(sqrt((r - dy)(r + dy))) columns either side.
void fb_fill_disc(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                  std::uint32_t color, bool additive, std::int32_t cx, std::int32_t cy,
                  std::int32_t r);

}  // namespace zunt::canvas
