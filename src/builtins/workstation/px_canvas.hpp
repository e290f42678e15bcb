#pragma once
// The pixel canvas: flat, anti-aliased 2D shapes and text written straight into a framebuffer,
// pixel by pixel, without the draw list. It is the drawing layer of the workstation's interface
// scripts, so every shape visits only its box cut to the clip, and a script's clip and theme live
// in `PxState` for the whole run.
//
// Pixels these routines compute are stored as 0x00RRGGBB with the mark bit cleared; text goes
// through the anti-aliased polygon filler, which marks what it writes. Coordinates arrive as script
// numbers (any double, NaN and infinities included) and every conversion to an integer saturates.

#include <cstdint>
#include <string>
#include <string_view>

#include "zunt/canvas/canvas_view.hpp"
#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/fonts/vfont.hpp"

namespace zunt::px {

// The script's clip and theme, off at the start of a run.
struct PxState {
    bool clip_on = false;
    std::int32_t clip_left = 0, clip_top = 0;
    std::int32_t clip_right = 0, clip_bottom = 0;  // exclusive
    bool theme_on = false;
};

// The rectangle no pixel is written outside of: the canvas cut to the clip when it is on.
struct PxClip {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

PxClip px_effective_clip(const PxState& s, std::size_t width, std::size_t height);

// Sets the clip from a script's box: floor of the top-left, ceiling of the bottom-right.
void px_set_clip(PxState& s, double x, double y, double w, double h);

// The colour argument as 0xRRGGBB after the theme's swaps (the number saturated to 32 bits first).
std::uint32_t px_theme_rgb(double colour, bool theme_on);

// One pixel blended toward `rgb` at weight `a`, in 32-bit floats; the mark bit is cleared.
std::uint32_t px_blend(std::uint32_t old, std::uint32_t rgb, float a);

// Fills [left, right) x [top, bottom) cut to the clip: set at alpha >= 0.999, else blended.
void px_rect_fill(canvas::CanvasView v, const PxClip& c, std::int64_t left, std::int64_t top,
                  std::int64_t right, std::int64_t bottom, std::uint32_t rgb, double alpha);

// A rectangle covering at least one pixel, its corners rounded half away from zero.
void px_rect(canvas::CanvasView v, const PxClip& c, double x, double y, double w, double h,
             std::uint32_t rgb, double alpha);
// The one-pixel frame: top row, bottom row, left column, right column, in that order.
void px_outline(canvas::CanvasView v, const PxClip& c, double x, double y, double w, double h,
                std::uint32_t rgb, double alpha);

// A filled disc, or (ring) a circle one pixel wide, anti-aliased.
void px_disc(canvas::CanvasView v, const PxClip& c, double cx, double cy, double r,
             std::uint32_t rgb, double alpha, bool ring);

// A filled rounded rectangle, or (outline) the one-pixel band just inside its edge.
void px_rrect(canvas::CanvasView v, const PxClip& c, double x, double y, double w, double h,
              double radius, std::uint32_t rgb, double alpha, bool outline);

// An anti-aliased line, two pixels across the minor axis at each major step; nothing when a
// coordinate is not finite.
void px_line(canvas::CanvasView v, const PxClip& c, double x0, double y0, double x1, double y1,
             std::uint32_t rgb, double alpha);

// Text in a vector font with (x, y) the top-left of the line; glyphs that cross the clip are
// filled into a scratch copy of their box and only the part inside the clip is copied back.
// `masks` keeps the glyphs' coverage for the next time the same glyph comes at the same place
// within its pixel, as when an interface draws its labels every frame; the pixels are the same.
void px_text(canvas::CanvasView v, const PxClip& c, fonts::VFont& font, double x, double y,
             double size, std::uint32_t rgb, std::string_view text, canvas::CoverageCache& masks);

// The text, or its longest prefix followed by ".." that fits the width, or "".
std::string px_fit(fonts::VFont& font, double size, double width, std::string_view text);

}  // namespace zunt::px
