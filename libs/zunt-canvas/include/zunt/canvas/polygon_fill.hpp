#pragma once
// Public interface: the scanline polygon fillers, plain and anti-aliased, both with the non-zero
// winding rule.
//
// A polygon is a list of contours; every consecutive pair of points of a contour is an edge and no
// closing edge is added (callers repeat the first point to close one), so glyph outlines and UI
// polygons pass their points unchanged. The anti-aliased filler samples four sub-scanlines per row
// and takes exact horizontal coverage of each span, accumulated in one row buffer as wide as the
// polygon's box: its cost follows the box, not the screen.
//
// Text fills the same few glyph shapes again and again, so the anti-aliased filler can also keep
// what it computed (`CoverageCache`): the summed coverage of each cell of a small shape's box,
// written again wherever the same shape comes back. Its arithmetic is the filler's own, so a
// cached fill writes exactly the pixels a fresh one would; the rule for "the same shape" below is
// what makes that hold.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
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

// The coverage masks of small shapes the anti-aliased filler has filled. Two fills count as the
// same shape when their contours have the same lengths and their points, each fill's moved by
// the whole pixels of its box's corner, are equal bit for bit, and both boxes (a pixel of margin
// included) lie below 2^20 and, across, in one range [2^e, 2^(e+1)). The filler's arithmetic
// then only differs between the two by that move: its differences of coordinates are the same
// numbers, so they round alike, and the positions it rounds, the crossings along a row, lie where
// floats are evenly spaced by an even fraction of a pixel, so a whole-pixel move keeps their
// rounding. Every other shape is the same only at the same place. Shapes wider or taller than 64
// pixels, or not wholly inside the buffer, are filled as ever. A shape's mask is kept at its
// second fill (the first only notes its key), and the masks are dropped together once they pass
// the byte budget.
class CoverageCache {
  public:
    // A budget of 0 keeps nothing: every fill is a fresh one.
    explicit CoverageCache(std::size_t max_bytes = std::size_t{16} << 20) : max_bytes_(max_bytes) {}
    std::size_t size() const { return masks_.size(); }
    std::size_t hits() const { return hits_; }  // fills answered from a mask

  private:
    friend void fb_fill_polygon_aa_cached(CoverageCache& cache, std::span<std::uint32_t> pixels,
                                          std::size_t width, std::size_t height,
                                          std::uint32_t color, std::span<const Contour> contours);
    struct Mask {
        std::vector<std::uint32_t> key;   // the lengths, the moved points' bits and the ranges
        std::int64_t dx = 0, dy = 0;      // the filler's box corner from the key's origin
        std::vector<std::uint8_t> cells;  // per row of the box: the first and the end cell
        std::vector<float> cover;         // the rows' coverage sums, cells [first, end) each
    };
    // Whether the hash was noted before; notes it when not.
    bool seen_before(std::uint64_t hash);

    static constexpr std::size_t kSeen = 16384;
    std::unordered_map<std::uint64_t, Mask> masks_;  // by the key's hash
    // Hashes of shapes filled once, in kSeen slots probed in turn from the hash's own; emptied
    // when half full.
    std::vector<std::uint64_t> seen_;
    std::size_t seen_count_ = 0;
    std::vector<std::uint32_t> key_;  // the key of the fill under way
    std::size_t bytes_ = 0, max_bytes_;
    std::size_t hits_ = 0;
};

// fb_fill_polygon_aa's pixels with the blend flag 0, from the cache when it holds the shape.
void fb_fill_polygon_aa_cached(CoverageCache& cache, std::span<std::uint32_t> pixels,
                               std::size_t width, std::size_t height, std::uint32_t color,
                               std::span<const Contour> contours);

}  // namespace zunt::canvas
