// The procedural texture painters. All share one loop: it walks the on-canvas part of the
// rectangle and asks a per-pixel function for a colour (or for none, to leave the pixel).
#include "zunt/canvas/proc_textures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/noise.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::canvas {
namespace {

// The pixel at column col and row row of the rectangle, with u = col / w and v = row / h.
struct TexPixel {
    std::uint64_t col, row;
    float u, v;
};

// Rectangles at least this large are painted in bands of rows on the worker pool; every pixel
// depends on its own coordinates only, so the picture is the same either way.
constexpr std::uint64_t kParallelPixels = 1u << 14;
constexpr std::size_t kBandRows = 8;

// The shade function may run on several pool threads at once, so it must only read what it
// captures. Its return type picks the write: a plain word is stored every time, an optional one
// only when it holds a colour.
template <typename Shade>
void paint(TexCanvas c, TexRect r, const Shade& shade) {
    // Must come before the subtractions below, which are unsigned and would wrap for an origin
    // beyond the canvas. An empty rectangle gets past this but has no pixels to loop over, so
    // shade functions may divide by r.w and r.h.
    if (r.x >= c.width || r.y >= c.height) return;
    const std::uint64_t cols = std::min<std::uint64_t>(r.w, c.width - r.x);
    const std::uint64_t rows = std::min<std::uint64_t>(r.h, c.height - r.y);
    // Taken from the full size, not the clipped one, so a rectangle hanging off the canvas shows
    // part of its picture instead of a squeezed whole.
    const float fw = static_cast<float>(r.w), fh = static_cast<float>(r.h);
    auto band = [&](std::size_t first, std::size_t last) {
        for (std::uint64_t row = first; row < last; ++row) {
            std::uint32_t* line = c.pixels.data() + (r.y + row) * c.width + r.x;
            const float v = static_cast<float>(row) / fh;
            for (std::uint64_t col = 0; col < cols; ++col) {
                const TexPixel px{col, row, static_cast<float>(col) / fw, v};
                if constexpr (std::is_same_v<decltype(shade(px)), std::uint32_t>) {
                    line[col] = shade(px);
                } else if (const std::optional<std::uint32_t> colour = shade(px)) {
                    line[col] = *colour;
                }
            }
        }
    };
    // The clipped area decides, so a huge rectangle on a small canvas stays on the calling thread.
    // A visible part of 128 x 128 pixels is just large enough for the pool.
    if (cols * rows < kParallelPixels)
        band(0, rows);
    else
        parallel_ranges(rows, kBandRows, band);
}

}  // namespace

// A channel above 255 spills into its neighbour: green 256 sets the lowest bit of red, and red 256
// sets bit 24.
std::uint32_t pack_unmasked(std::uint32_t red, std::uint32_t green, std::uint32_t blue) noexcept {
    return red << 16 | green << 8 | blue;
}

void tex_paint_checkerboard(TexCanvas c, TexRect r, std::uint32_t cells, std::uint32_t color1,
                            std::uint32_t color2) {
    // In 64 bits: column * cells cannot overflow for on-canvas columns, and a width whose low
    // 32 bits are zero is still a non-zero divisor.
    paint(c, r, [&](const TexPixel& p) {
        // Multiplying before dividing spreads uneven sizes over the whole width: with 3 cells on
        // 10 columns, the cells start at columns 0, 4 and 7.
        const std::uint64_t cx = p.col * cells / r.w, cy = p.row * cells / r.h;
        return (cx + cy) % 2 == 0 ? color1 : color2;
    });
}

void tex_paint_gradient(TexCanvas c, TexRect r, float angle_deg, std::array<float, 3> color1,
                        std::array<float, 3> color2) {
    const float theta = angle_deg * 0.017453292f;
    const float ct = std::cos(theta), st = std::sin(theta);
    std::array<float, 3> k1, k2;
    for (std::size_t i = 0; i < 3; ++i) k1[i] = color1[i] / 255.0f, k2[i] = color2[i] / 255.0f;
    paint(c, r, [&](const TexPixel& p) {
        // The distance of the pixel from the centre, measured along the gradient's direction.
        const float s = (p.u - 0.5f) * ct + (p.v - 0.5f) * st;
        // The scale fits the half diagonal of a unit square, about 0.707, so a 45 degree gradient
        // runs from corner to corner. At 0 degrees s stays within 0.5 of zero and t only covers
        // about 0.15 to 0.85. The clamp catches corners that land just outside.
        const float t = std::clamp((s + 0.707f) / 1.414f, 0.0f, 1.0f);
        std::array<std::uint32_t, 3> ch;
        for (std::size_t i = 0; i < 3; ++i)
            ch[i] = trunc_sat<std::uint32_t>((k1[i] + (k2[i] - k1[i]) * t) * 255.0f);
        return pack_unmasked(ch[0], ch[1], ch[2]);
    });
}

namespace {

// The number of steps taken and the z reached. If steps equals the limit, the loop ended without
// seeing an escape.
struct Escape {
    std::uint32_t steps;
    double zr, zi;
};

// Iterates z = z^2 + c at most n times, stopping before a step once |z|^2 >= 4.
Escape escape_time(double zr, double zi, double cr, double ci, std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i < n; ++i) {
        if (zr * zr + zi * zi >= 4.0) break;
        // Held apart because the next line still needs the old zr.
        const double nr = zr * zr - zi * zi + cr;
        zi = 2.0 * zr * zi + ci;
        zr = nr;
    }
    return {i, zr, zi};
}

}  // namespace

void tex_paint_julia(TexCanvas c, TexRect r, double c_re, double c_im, std::uint32_t iterations,
                     const Palette& pal) {
    iterations = std::min(iterations, kTexMaxIterations);
    const double w = static_cast<double>(r.w), h = static_cast<double>(r.h);
    paint(c, r, [&](const TexPixel& p) {
        const double u = static_cast<double>(p.col) / w, v = static_cast<double>(p.row) / h;
        // Here the pixel is the starting z and c is fixed for the whole picture; the rectangle
        // spans -1.75 to 1.75 on both axes.
        const Escape e = escape_time((u - 0.5) * 3.5, (v - 0.5) * 3.5, c_re, c_im, iterations);
        // With zero iterations this is 0 / 0, so palette_color receives a NaN; the tests expect
        // black from the neon palette then.
        return palette_color(pal, static_cast<float>(e.steps) / static_cast<float>(iterations));
    });
}

void tex_paint_mandelbrot(TexCanvas c, TexRect r, double zoom, double centre_x, double centre_y,
                          std::uint32_t iterations, const Palette& pal) {
    iterations = std::min(iterations, kTexMaxIterations);
    const double w = static_cast<double>(r.w), h = static_cast<double>(r.h);
    paint(c, r, [&](const TexPixel& p) {
        const double u = static_cast<double>(p.col) / w, v = static_cast<double>(p.row) / h;
        // Here z starts at 0 and the pixel supplies c. The view is 1 / zoom wide on both axes, so
        // its middle pixel is the centre at any zoom.
        const Escape e = escape_time(0.0, 0.0, (u - 0.5) / zoom + centre_x,
                                     (v - 0.5) / zoom + centre_y, iterations);
        float t = 0.0f;
        // Points that did not escape keep t = 0. This also keeps zero iterations away from the
        // division below.
        if (e.steps < iterations) {
            const auto zr = static_cast<float>(e.zr), zi = static_cast<float>(e.zi);
            const float m = zr * zr + zi * zi;
            // An escaped point has m of about 4 or more, so both logarithms are defined. Dividing
            // by minus ln 2 subtracts log2(ln m) from the step count, which smooths the bands
            // between whole counts: m = 4 takes off about 0.47, m = 16 about 1.47.
            t = (static_cast<float>(e.steps) + std::log(std::log(m)) / -0.6931472f) /
                static_cast<float>(iterations);
            // An early escape can go below zero: one step with m = 16 gives about -0.47 before the
            // division.
            t = std::clamp(t, 0.0f, 1.0f);
        }
        return palette_color(pal, t);
    });
}

void tex_paint_noise(TexCanvas c, TexRect r, float scale, std::uint32_t octaves, std::uint32_t seed,
                     const Palette& pal) {
    const float fw = static_cast<float>(r.w), fh = static_cast<float>(r.h);
    paint(c, r, [&](const TexPixel& p) {
        // The rectangle spans scale noise units each way whatever its pixel size, so a larger one
        // shows the same pattern in finer detail.
        const float x = static_cast<float>(p.col) * scale / fw;
        const float y = static_cast<float>(p.row) * scale / fh;
        return palette_color(pal, fbm_noise(x, y, octaves, seed));
    });
}

void tex_paint_ripple(TexCanvas c, TexRect r, float frequency, float centre_x, float centre_y,
                      float phase, const Palette& pal) {
    paint(c, r, [&](const TexPixel& p) {
        const float dx = p.u - centre_x, dy = p.v - centre_y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // fmod keeps the sign of its first argument, so the value is mirrored at zero, not
        // wrapped: -0.3 becomes 0.3, not 0.7.
        return palette_color(pal, std::fabs(std::fmod(d * frequency - phase, 1.0f)));
    });
}

void tex_paint_spiral(TexCanvas c, TexRect r, float twist, float arms, float phase,
                      const Palette& pal) {
    paint(c, r, [&](const TexPixel& p) {
        const float dx = p.u - 0.5f, dy = p.v - 0.5f;
        // The angle as a fraction of a turn, from -0.5 to 0.5, with its sign reversed. At the
        // exact centre atan2(0, 0) gives 0, so no special case is needed.
        const float a = std::atan2(dy, dx) / -6.2831855f;
        const float t = (a + std::sqrt(dx * dx + dy * dy) * twist + phase * 0.5f) * arms;
        return palette_color(pal, std::fabs(std::fmod(t, 1.0f)));
    });
}

void tex_paint_halftone(TexCanvas c, TexRect r, float cell, float phase, const Palette& pal) {
    paint(c, r, [&](const TexPixel& p) -> std::optional<std::uint32_t> {
        const float gx = p.u / cell, gy = p.v / cell;
        const float fx = std::floor(gx), fy = std::floor(gy);
        // The position inside the cell, from -1 to 1 on each axis with 0 at the middle.
        const float ox = (gx - fx - 0.5f) * 2.0f, oy = (gy - fy - 0.5f) * 2.0f;
        // Written as a negated comparison so that NaN counts as outside the dot: a cell size of
        // zero makes ox and oy NaN and leaves every pixel alone.
        if (!(std::sqrt(ox * ox + oy * oy) < 0.7f)) return std::nullopt;
        // Uses the cell's left edge instead of the pixel's own position, so each dot has a single
        // colour.
        return palette_color(pal, std::fmod(fx * cell + phase * 0.1f, 1.0f));
    });
}

void tex_paint_voronoi(TexCanvas c, TexRect r, std::uint32_t points, std::uint32_t seed,
                       const Palette& pal) {
    // Every pixel is compared with every point, so the cap bounds the cost per pixel.
    points = std::min(points, kTexMaxCells);
    std::vector<std::pair<float, float>> kept;
    kept.reserve(points);
    // The points depend only on the seed and their index, so they are computed once here instead
    // of for each pixel.
    for (std::uint32_t k = 0; k < points; ++k) kept.push_back(voronoi_seed_point(seed, k));
    const float n = static_cast<float>(points);
    paint(c, r, [&](const TexPixel& p) {
        std::uint32_t best = 0;
        float best_d2 = std::numeric_limits<float>::max();
        for (std::uint32_t k = 0; k < points; ++k) {
            const auto [px, py] = kept[k];
            const float dx = p.u - px, dy = p.v - py;
            const float d2 = dx * dx + dy * dy;
            // The strict comparison lets the lower index win a tie.
            if (d2 < best_d2) best_d2 = d2, best = k;
        }
        // With no points best_d2 is still the largest float and best / n is 0 / 0, so the palette
        // gets a NaN.
        return palette_color(pal, std::fmod(4.0f * best_d2 + static_cast<float>(best) / n, 1.0f));
    });
}

void tex_paint_freq_map(TexCanvas c, TexRect r, std::span<const float> bands, float phase,
                        float rate, const Palette& pal) {
    static constexpr float kSilence[32] = {};
    // Keeps count above zero, so count - 1 below cannot wrap. The array is static, so the span
    // stays valid while painting.
    if (bands.empty()) bands = kSilence;
    const std::uint64_t count = bands.size();
    const float fh = static_cast<float>(r.h);
    paint(c, r, [&](const TexPixel& p) -> std::optional<std::uint32_t> {
        const std::uint64_t k = std::min(p.col * count / r.w, count - 1);
        const float m = std::clamp(bands[k], 0.0f, 1.0f);
        const std::uint64_t bar = trunc_sat<std::uint64_t>(m * fh);
        // Bars grow from the bottom: with 8 rows and m = 0.5, bar is 4, so rows 0 to 3 are left
        // and painting starts at row 4. Testing bar < r.h first keeps r.h - bar from wrapping when
        // a very large height rounds up as a float.
        if (bar < r.h && p.row < r.h - bar) return std::nullopt;
        const auto ch = palette_sample(pal, std::fmod(p.u + phase * rate, 1.0f));
        // Quieter bands are darker, and each bar dims towards the bottom, to about half strength
        // on the last row.
        const float fade = m * (1.0f - 0.5f * p.v);
        return palette_pack(ch[0] * fade, ch[1] * fade, ch[2] * fade);
    });
}

}  // namespace zunt::canvas
