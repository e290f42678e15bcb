#pragma once
// Public interface: the scanline polygon fillers, plain and anti-aliased, both with the non-zero
// winding rule.
//
// A polygon is a list of contours; every consecutive pair of points of a contour is an edge and no
// closing edge is added (callers repeat the first point to close one), so glyph outlines and UI
// polygons pass their points unchanged. The anti-aliased filler samples four sub-scanlines per row
// and takes exact horizontal coverage of each span, accumulated in one row buffer as wide as the
// polygon's box: its cost follows the box, not the screen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::canvas {

using Point2 = std::array<float, 2>;  // pixel coordinates, x right, y down
using Contour = std::vector<Point2>;

// Each covered pixel becomes the colour (or has it added per channel, saturating, when
// `additive`), with bit 24 set.
void fb_fill_polygon(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                     std::uint32_t color, bool additive, std::span<const Contour> contours);

// Each pixel with coverage c > 0 is blended by min(c, 1) (or has colour * c added, saturating, when
// `additive`), with bit 24 set.
void fb_fill_polygon_aa(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                        std::uint32_t color, bool additive, std::span<const Contour> contours);

}  // namespace zunt::canvas
