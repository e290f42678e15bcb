#pragma once
// Public interface: procedural textures painted straight into a rectangle of the framebuffer.
//
// Unlike queued 3D drawing these write pixels at once, replacing them with no blending, alpha or
// depth; a pixel outside the canvas is skipped. Each painter walks only the part of the
// rectangle that lies on the canvas, so a huge or far-off rectangle costs nothing, while the
// texture coordinates (u = column / width, v = row / height) still refer to the whole
// rectangle. Large rectangles are painted in bands of rows on the worker pool; every pixel
// depends only on its own coordinates, so the result is the same. Most textures map a number to a
// colour through a named palette (palette.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/canvas/canvas_view.hpp"
#include "zunt/canvas/palette.hpp"

namespace zunt::canvas {

using TexCanvas = CanvasView;

// The rectangle's top-left pixel and its size; width and height are at least 1.
struct TexRect {
    std::uint64_t x = 0, y = 0, w = 256, h = 256;
};

// Channel values packed as red << 16 | green << 8 | blue in 32 bits without reducing them to
// bytes: a channel past 255 spills into its neighbour and the mark bit, as `set_color` does.
std::uint32_t pack_unmasked(std::uint32_t red, std::uint32_t green, std::uint32_t blue) noexcept;

// Cells across the rectangle; colour 1 where the cell column and row sum to an even number.
void tex_paint_checkerboard(TexCanvas c, TexRect r, std::uint32_t cells, std::uint32_t color1,
                            std::uint32_t color2);

// A linear blend at `angle_deg` between two colours given as channel numbers (0..255 nominal);
// channels are packed without masking, like the checkerboard's.
void tex_paint_gradient(TexCanvas c, TexRect r, float angle_deg, std::array<float, 3> color1,
                        std::array<float, 3> color2);

// Counts beyond these are taken as these. A script may pass any number, and every unit costs
// work at every pixel (4096 iterations or cells on a 96 x 64 area are 25 million steps).
inline constexpr std::uint32_t kTexMaxIterations = 4096;
inline constexpr std::uint32_t kTexMaxCells = 4096;

// Escape-time fractals, iterated in f64, at most `kTexMaxIterations` times.
void tex_paint_julia(TexCanvas c, TexRect r, double c_re, double c_im, std::uint32_t iterations,
                     const Palette& pal);
void tex_paint_mandelbrot(TexCanvas c, TexRect r, double zoom, double centre_x, double centre_y,
                          std::uint32_t iterations, const Palette& pal);

void tex_paint_noise(TexCanvas c, TexRect r, float scale, std::uint32_t octaves, std::uint32_t seed,
                     const Palette& pal);
void tex_paint_ripple(TexCanvas c, TexRect r, float frequency, float centre_x, float centre_y,
                      float phase, const Palette& pal);
void tex_paint_spiral(TexCanvas c, TexRect r, float twist, float arms, float phase,
                      const Palette& pal);
// Paints only the dots; the gaps keep their colour.
void tex_paint_halftone(TexCanvas c, TexRect r, float cell, float phase, const Palette& pal);
// Cells around `points` seed points, at most `kTexMaxCells`.
void tex_paint_voronoi(TexCanvas c, TexRect r, std::uint32_t points, std::uint32_t seed,
                       const Palette& pal);
// Bars of the band levels (each clamped to 0..1) growing from the bottom; an empty list counts
// as 32 zero bands, which paint nothing.
void tex_paint_freq_map(TexCanvas c, TexRect r, std::span<const float> bands, float phase,
                        float rate, const Palette& pal);

}  // namespace zunt::canvas
