#pragma once
// Public interface: the one-pixel line art drawn in the current drawing colour rather than the
// theme - stroke-font text, bevelled outlines and corner frames - as segments (x0, y0, x1, y1).

#include <string_view>
#include <vector>

#include "zunt/fonts/stroke_font.hpp"
#include "zunt/ui/frame.hpp"

namespace zunt::ui {

using Segment = fonts::StrokeSegment;

// Text in cells 0.62 * size wide and size high, one every 0.86 * size.
std::vector<Segment> text_segments(float x, float y, float size, std::string_view utf8);
// The octagon of the box with corners cut by bevel (at most half the width and height).
std::vector<Segment> bevel_segments(const Box& b, float bevel);
// Corner brackets of the given length (at most half the width and height).
std::vector<Segment> frame_segments(const Box& b, float length);

}  // namespace zunt::ui
