#pragma once
// Public interface: the one-pixel blend and the small raster routines that every drawing path of
// the software canvas shares (rasteriser, 2D primitives, framebuffer effects, shapes).
//
// Buffers are row-major slices of 0x00RRGGBB words with an explicit width and height: the whole
// framebuffer, or one band of rows during a banded render. Routines touch only the slice they are
// given, so disjoint bands can be drawn at once. Coordinates outside the buffer are skipped, never
// an error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zunt::canvas {

// Blend modes; values 6..255 act as Alpha.
enum BlendMode : std::uint8_t {
    kBlendAlpha = 0,
    kBlendAdditive = 1,
    kBlendMultiply = 2,
    kBlendScreen = 3,
    kBlendSubtract = 4,
    kBlendOverlay = 5,
};

// Blends `color` into pixel (x, y) by alpha (clamped to 0..1; nothing at 0) in byte space or, with
// `linear_light`, in linear light. The pixel is stored with bit 24 clear.
void fb_blend_pixel(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                    std::int32_t x, std::int32_t y, float alpha, std::uint32_t color,
                    std::uint8_t mode, bool linear_light);

// The per-line (or per-polygon) context of coverage plotting; `steep` swaps the coordinates.
struct CoveragePlotter {
    bool steep = false;
    std::size_t width = 0, height = 0;
    std::uint32_t color = 0;
    bool additive = false;
    std::size_t first_row = 0;  // frame row of the buffer's first row; `height` is the buffer's
};

// Blends the plotter's colour into pixel (a, b) (swapped when steep) by coverage; sets bit 24.
void fb_plot_coverage(const CoveragePlotter& p, std::span<std::uint32_t> pixels, std::int32_t a,
                      std::int32_t b, float coverage);

// Cohen-Sutherland clip of a segment to [0, xmax] x [0, ymax]; false when nothing is left,
// otherwise the endpoints are replaced by the clipped ones.
bool clip_line_to_rect(float& x0, float& y0, float& x1, float& y1, float xmax, float ymax);

// One-pixel Bresenham line blended with a mode and alpha; sets bit 24 on every pixel it draws.
void fb_draw_line_blended(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                          std::uint32_t color, std::uint8_t mode, float alpha, float x0, float y0,
                          float x1, float y1);

// One-pixel Bresenham line; every pixel becomes colour | bit 24.
void fb_draw_line(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                  std::uint32_t color, float x0, float y0, float x1, float y1);

// Anti-aliased line (Xiaolin Wu) through `fb_plot_coverage`; sets bit 24.
void fb_draw_line_aa(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                     std::uint32_t color, bool additive, float x0, float y0, float x1, float y1);

// Rows [first_row, first_row + rows) of a frame `frame_rows` high: one band of the draw-list
// render. The band versions of the lines clip and step in frame coordinates and plot only inside
// the band, so a line drawn band by band is exactly the line drawn once over the frame.
struct BandRows {
    std::size_t first_row = 0;
    std::size_t rows = 0;
    std::size_t frame_rows = 0;
};
void fb_draw_line_band(std::span<std::uint32_t> pixels, std::size_t width, const BandRows& band,
                       std::uint32_t color, float x0, float y0, float x1, float y1);
void fb_draw_line_blended_band(std::span<std::uint32_t> pixels, std::size_t width,
                               const BandRows& band, std::uint32_t color, std::uint8_t mode,
                               float alpha, float x0, float y0, float x1, float y1);
void fb_draw_line_aa_band(std::span<std::uint32_t> pixels, std::size_t width, const BandRows& band,
                          std::uint32_t color, bool additive, float x0, float y0, float x1,
                          float y1);

// Opaque triangle fill, both windings, pixel centres on an edge covered: every covered pixel is
// set to the whole colour word (all 32 bits). The buffer holds the frame rows [row0, row0 +
// height); coordinates are frame coordinates.
void raster_triangle_fill(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                          std::uint32_t color, float x0, float y0, float x1, float y1, float x2,
                          float y2, std::int32_t row0 = 0);

// A vertex for near-plane clipping: six interpolated payload values and its clip depth.
struct ClipVertex {
    std::array<float, 6> payload;
    float depth;
};

// The clipped polygon: 0, 3 or 4 payload vertices.
struct ClipPolygon {
    std::array<std::array<float, 6>, 4> v;
    std::size_t n = 0;
};

// Sutherland-Hodgman clip of triangle (a, b, c) against depth > near.
ClipPolygon triangle_clip_near(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                               float near);

}  // namespace zunt::canvas
