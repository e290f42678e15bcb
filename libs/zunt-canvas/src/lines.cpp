// One-pixel lines (plain, blended) and the anti-aliased Wu line, with their segment clipper.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {

namespace {

// One bit per side the point lies beyond: 1 left, 2 right, 4 above, 8 below. Points on the border
// count as inside. NaN fails every comparison and also yields 0, so callers must test for finite
// values first.
int outcode(float x, float y, float xmax, float ymax) {
    int code = 0;
    if (x < 0.0f) code |= 1;
    if (x > xmax) code |= 2;
    if (y < 0.0f) code |= 4;
    if (y > ymax) code |= 8;
    return code;
}

// Integer Bresenham over all octants, both endpoints included; plot(x, y) for every step.
template <typename Plot>
void bresenham(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Plot&& plot) {
    // 64-bit arithmetic, since the difference of two 32-bit coordinates may not fit in 32 bits. dy
    // is kept negative so that one error term serves both axes.
    const std::int64_t dx = std::llabs(std::int64_t{x1} - x0);
    const std::int64_t dy = -std::llabs(std::int64_t{y1} - y0);
    const std::int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx + dy;
    std::int32_t x = x0, y = y0;
    for (;;) {
        plot(x, y);
        if (x == x1 && y == y1) break;
        // Both tests must use the value from before either update; when both pass, the step is
        // diagonal. From (0, 0) to (3, 1) err starts at 2, and the plotted points are (0, 0), (1,
        // 0), (2, 1) and (3, 1).
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

bool finite4(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Clips to the frame; false when nothing is left to draw.
bool clip_to_frame(std::size_t width, const BandRows& band, float& x0, float& y0, float& x1,
                   float& y1) {
    if (width == 0 || band.rows == 0 || band.frame_rows == 0 || !finite4(x0, y0, x1, y1))
        return false;
    // Clips to the whole frame, not to the band, so each band walks the same steps and adjoining
    // bands join without a break; band_index then drops the rows of other bands. The limits are
    // the last column and row, as the clip includes its borders.
    return clip_line_to_rect(x0, y0, x1, y1, static_cast<float>(width) - 1.0f,
                             static_cast<float>(band.frame_rows) - 1.0f);
}

// The buffer index of frame pixel (x, y), none outside the band's rows or the buffer.
std::optional<std::size_t> band_index(std::int32_t x, std::int32_t y, std::size_t width,
                                      const BandRows& band, std::size_t size) {
    // The sign tests come before the casts, which would turn negative values into huge ones.
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= width) return std::nullopt;
    const auto row = static_cast<std::size_t>(y);
    // Comparing with first_row first keeps the unsigned subtraction from wrapping. In a band from
    // row 10 at width 8, pixel (3, 12) has index 2 * 8 + 3 = 19.
    if (row < band.first_row || row - band.first_row >= band.rows) return std::nullopt;
    const std::size_t i = (row - band.first_row) * width + static_cast<std::size_t>(x);
    return i < size ? std::optional(i) : std::nullopt;
}

// The full frame as a single band, which lets the plain functions share the band versions.
BandRows whole(std::size_t height) {
    return {0, height, height};
}

}  // namespace

// Cohen-Sutherland clipping, moving the endpoints in place; they may have changed even when the
// result is false. With limits of 9, the line (-5, 0) to (5, 10) first becomes (0, 5) to (5, 10),
// then (0, 5) to (4, 9).
bool clip_line_to_rect(float& x0, float& y0, float& x1, float& y1, float xmax, float ymax) {
    int c0 = outcode(x0, y0, xmax, ymax), c1 = outcode(x1, y1, xmax, ymax);
    // Each pass moves one endpoint onto a boundary; a handful always settles it, the cap only
    // guards against values that never settle (NaN).
    for (int pass = 0; pass < 16; ++pass) {
        if ((c0 | c1) == 0) return true;
        // Both ends beyond the same side: the line cannot cross the rectangle. Past this test only
        // one end lies beyond the side being handled, so the divisor below is not zero.
        if ((c0 & c1) != 0) return false;
        const bool first = c0 != 0;
        const int code = first ? c0 : c1;
        float x, y;
        if (code & 1) {
            x = 0.0f;
            y = y0 + (x - x0) * (y1 - y0) / (x1 - x0);
        } else if (code & 2) {
            x = xmax;
            y = y0 + (x - x0) * (y1 - y0) / (x1 - x0);
        } else if (code & 4) {
            y = 0.0f;
            x = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
        } else {
            y = ymax;
            x = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
        }
        if (first) {
            x0 = x, y0 = y;
            c0 = outcode(x0, y0, xmax, ymax);
        } else {
            x1 = x, y1 = y;
            c1 = outcode(x1, y1, xmax, ymax);
        }
    }
    return false;
}

void fb_draw_line(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                  std::uint32_t color, float x0, float y0, float x1, float y1) {
    fb_draw_line_band(pixels, width, whole(height), color, x0, y0, x1, y1);
}

void fb_draw_line_band(std::span<std::uint32_t> pixels, std::size_t width, const BandRows& band,
                       std::uint32_t color, float x0, float y0, float x1, float y1) {
    // The endpoints are by-value parameters, so clipping leaves the caller's untouched.
    if (!clip_to_frame(width, band, x0, y0, x1, y1)) return;
    // Clipped coordinates are not negative, so truncation picks the pixel that contains the point.
    bresenham(trunc_sat<std::int32_t>(x0), trunc_sat<std::int32_t>(y0), trunc_sat<std::int32_t>(x1),
              trunc_sat<std::int32_t>(y1), [&](std::int32_t x, std::int32_t y) {
                  if (auto i = band_index(x, y, width, band, pixels.size()))
                      pixels[*i] = color | kMarkBit;
              });
}

void fb_draw_line_blended(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                          std::uint32_t color, std::uint8_t mode, float alpha, float x0, float y0,
                          float x1, float y1) {
    fb_draw_line_blended_band(pixels, width, whole(height), color, mode, alpha, x0, y0, x1, y1);
}

void fb_draw_line_blended_band(std::span<std::uint32_t> pixels, std::size_t width,
                               const BandRows& band, std::uint32_t color, std::uint8_t mode,
                               float alpha, float x0, float y0, float x1, float y1) {
    if (!clip_to_frame(width, band, x0, y0, x1, y1)) return;
    // The additive source is the same for the whole line and is prepared once.
    const std::uint32_t add_src = additive_source(color, alpha);
    bresenham(trunc_sat<std::int32_t>(x0), trunc_sat<std::int32_t>(y0), trunc_sat<std::int32_t>(x1),
              trunc_sat<std::int32_t>(y1), [&](std::int32_t x, std::int32_t y) {
                  const auto i = band_index(x, y, width, band, pixels.size());
                  if (!i) return;
                  std::uint32_t& px = pixels[*i];
                  if (mode == kBlendAdditive) {
                      px = add_word(px, add_src) | kMarkBit;
                  } else {
                      // The buffer holds only the band, so the row passed on is the one within it,
                      // *i / width, with band.rows as the height; the frame's y would hit the
                      // wrong row.
                      fb_blend_pixel(pixels, width, band.rows, x,
                                     static_cast<std::int32_t>(*i / width), alpha, color, mode,
                                     false);
                      // Set after the blend, so the mark is present whatever the blend wrote.
                      px |= kMarkBit;
                  }
              });
}

void fb_draw_line_aa(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                     std::uint32_t color, bool additive, float x0, float y0, float x1, float y1) {
    fb_draw_line_aa_band(pixels, width, whole(height), color, additive, x0, y0, x1, y1);
}

// Wu's method: step along the longer axis and share each step's coverage between the two pixels
// nearest on the other axis. Unlike the plain lines, the segment is not clipped first; the limits
// further down bound the walk instead.
void fb_draw_line_aa_band(std::span<std::uint32_t> pixels, std::size_t width, const BandRows& band,
                          std::uint32_t color, bool additive, float x0, float y0, float x1,
                          float y1) {
    const std::size_t height = band.frame_rows;
    if (width == 0 || band.rows == 0 || height == 0 || !finite4(x0, y0, x1, y1)) return;
    const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    // (major, minor) coordinates, ordered so the major one increases.
    float am = steep ? y0 : x0, an = steep ? x0 : y0;
    float bm = steep ? y1 : x1, bn = steep ? x1 : y1;
    // After the swap a line gives the same pixels whichever end is named first.
    if (am > bm) std::swap(am, bm), std::swap(an, bn);
    const float dmajor = bm - am;
    // The major difference is the larger one, so if it is nearly zero the segment is a point; the
    // fixed slope avoids dividing by zero.
    const float gradient = std::fabs(dmajor) < 1e-6f ? 1.0f : (bn - an) / dmajor;
    const CoveragePlotter p{steep, width, band.rows, color, additive, band.first_row};
    const std::int32_t ma = round_sat<std::int32_t>(am), mb = round_sat<std::int32_t>(bm);
    // Both end pixels get full coverage, with no fading by how much of them the line fills. The
    // loop below therefore handles only the positions strictly between them.
    fb_plot_coverage(p, pixels, ma, floor_sat<std::int32_t>(an), 1.0f);
    fb_plot_coverage(p, pixels, mb, floor_sat<std::int32_t>(bn), 1.0f);
    // Neighbouring or equal ends leave nothing between. The sum is 64-bit because ma may be the
    // largest 32-bit value.
    if (std::int64_t{ma} + 1 >= mb) return;
    // Beyond the buffer's major extent nothing more can be plotted.
    const std::int64_t major_end =
        std::min<std::int64_t>(mb, static_cast<std::int64_t>(steep ? height : width));
    // The minor coordinate at the rounded start, not at the true one. The loop adds the slope
    // before plotting, so its first step already belongs to ma + 1.
    float intery = an + (static_cast<float>(ma) - am) * gradient;
    std::int64_t m = std::int64_t{ma} + 1;
    // A line that starts absurdly far before the buffer would step through every position up to
    // it. Lines starting within kFarStart keep the exact stepped values; beyond, the start jumps
    // to kFarStart before the buffer, so the work stays bounded.
    constexpr std::int64_t kFarStart = 65536;
    if (m < -kFarStart) {
        // Advances the minor coordinate by the skipped steps so the line keeps its course: from m
        // = -100000 it moves by 34464 slopes.
        intery += static_cast<float>(-kFarStart - m) * gradient;
        m = -kFarStart;
    }
    for (; m < major_end; ++m) {
        intery += gradient;
        // The fraction splits the coverage, and the two shares add up to 1. On a line from (0, 0)
        // to (4, 2), m = 1 gives 0.5 to rows 0 and 1 each, and m = 2 gives all of it to row 1.
        const float f = std::floor(intery);
        const std::int32_t fi = trunc_sat<std::int32_t>(f);
        const auto mi = static_cast<std::int32_t>(m);
        fb_plot_coverage(p, pixels, mi, fi, 1.0f - (intery - f));
        // At the largest 32-bit value fi + 1 would overflow, so the second pixel is left out.
        if (fi < std::numeric_limits<std::int32_t>::max())
            fb_plot_coverage(p, pixels, mi, fi + 1, intery - f);
    }
}

}  // namespace zunt::canvas
