// Gradient rectangle and triangle.
#include "zunt/canvas/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/oklab.hpp"
#include "zunt/canvas/span.hpp"
#include "zunt/canvas/tri_coverage.hpp"

namespace zunt::canvas {
namespace {

// The canvas and the blend settings every gradient pixel uses.
struct GradTarget {
    CanvasView c;
    // A reference: the target must not outlive the paint it was built from.
    const Paint& paint;
    float alpha;

    void blend(std::int64_t x, std::int64_t y, std::uint32_t color) const {
        fb_blend_pixel(c.pixels, c.width, c.height, static_cast<std::int32_t>(x),
                       static_cast<std::int32_t>(y), alpha, color, paint.blend_mode,
                       paint.color_space);
    }
};

// Blends each channel separately; t = 0.125 from 0 to 255 gives 31.875, stored as 31.
std::uint32_t lerp_bytes(std::uint32_t c1, std::uint32_t c2, float t) {
    auto ch = [t](std::uint32_t a, std::uint32_t b) {
        const auto fa = static_cast<float>(a);
        return channel_u8(fa + t * (static_cast<float>(b) - fa));
    };
    return ch(red_of(c1), red_of(c2)) << 16 | ch(green_of(c1), green_of(c2)) << 8 |
           ch(blue_of(c1), blue_of(c2));
}

// True when the buffer holds width * height pixels, on which the raw row pointers of grad_rect
// depend. Dividing avoids an overflowing product: 7 pixels at width 4 make 1 full row, too few for
// height 2. The zero test on width must come first.
bool canvas_ok(const CanvasView& c) {
    return c.width != 0 && c.height != 0 && c.pixels.size() / c.width >= c.height;
}

}  // namespace

void grad_rect(CanvasView canvas, const Paint& paint, float x, float y, float w, float h,
               std::uint32_t c1, std::uint32_t c2, bool vertical) {
    const float alpha = clamp01(paint.alpha);
    // Written as negated comparisons so that NaN sizes fail as well.
    if (!canvas_ok(canvas) || !(w > 0.0f) || !(h > 0.0f) || !(alpha > 0.0f)) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    // Half-open ranges that take in every pixel the rectangle touches: x = 1.2 and w = 1.5 cover
    // columns 1 and 2. Partly covered pixels get the full alpha, with no edge smoothing.
    const std::int64_t x0 = std::max<std::int64_t>(0, floor_sat<std::int64_t>(x));
    const std::int64_t x1 = std::min(trunc_sat<std::int64_t>(std::ceil(x + w)),
                                     static_cast<std::int64_t>(canvas.width));
    const std::int64_t y0 = std::max<std::int64_t>(0, floor_sat<std::int64_t>(y));
    const std::int64_t y1 = std::min(trunc_sat<std::int64_t>(std::ceil(y + h)),
                                     static_cast<std::int64_t>(canvas.height));
    const bool oklab = paint.gradient_space;
    // The end colours are converted once here; color_at then only mixes and converts back.
    const Oklab k1 = oklab ? oklab_from_rgb(c1) : Oklab{};
    const Oklab k2 = oklab ? oklab_from_rgb(c2) : Oklab{};
    auto color_at = [&](float t) {
        return oklab ? oklab_to_rgb(oklab_lerp(k1, k2, t)) : lerp_bytes(c1, c2, t);
    };
    // Must precede the cast below, where a negative width would become a huge count. An empty row
    // range needs no test, as its loop simply does not run.
    if (x0 >= x1) return;
    const auto n = static_cast<std::size_t>(x1 - x0);
    // A horizontal gradient's colours depend on the column alone: one source per column.
    std::vector<BlendSource> columns;
    // The gradient is sampled at column centres. The clamp matters at the ends: with x = 1.8 the
    // first column's centre is 1.5, left of the rectangle, and takes the start colour.
    if (!vertical)
        for (std::int64_t px = x0; px < x1; ++px)
            columns.push_back(
                blend_source(color_at(clamp01((static_cast<float>(px) + 0.5f - x) / w)), alpha,
                             paint.blend_mode, paint.color_space));
    for (std::int64_t py = y0; py < y1; ++py) {
        // The pointer starts at column x0, so row[i] pairs with columns[i].
        std::uint32_t* row =
            canvas.pixels.data() + static_cast<std::size_t>(py) * canvas.width + x0;
        // Here the colour depends on the row alone, so a single source serves the whole span.
        if (vertical) {
            const std::uint32_t c = color_at(clamp01((static_cast<float>(py) + 0.5f - y) / h));
            blend_span(row, n, blend_source(c, alpha, paint.blend_mode, paint.color_space));
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) row[i] = blend_with(columns[i], row[i]);
    }
}

// Walks the covered pixels and mixes the three corner colours by weights taken from the edge
// values, in bytes or in Oklab.
void grad_triangle(CanvasView canvas, const Paint& paint, const std::array<GradVertex, 3>& v) {
    const float alpha = clamp01(paint.alpha);
    if (!canvas_ok(canvas) || !(alpha > 0.0f)) return;
    raster_detail::TriEdges t;
    if (!raster_detail::tri_setup(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, canvas.width,
                                  canvas.height, t))
        return;
    const GradTarget target{canvas, paint, alpha};
    const bool oklab = paint.gradient_space;
    std::array<Oklab, 3> k{};
    if (oklab)
        for (int i = 0; i < 3; ++i) k[i] = oklab_from_rgb(v[i].color);
    raster_detail::tri_walk(
        t, [&](std::int32_t x, std::int32_t y, float e01, float e12, float e20) {
            // Dividing by the sum makes the weights add up to 1 and cancels a common sign, so
            // either winding gives the same colours. A sum near zero has no usable weights and the
            // pixel is skipped.
            const float s = e01 + e12 + e20;
            if (std::fabs(s) <= 1e-6f) return;
            // Each corner is weighted by the edge that does not touch it: e12 belongs to corner 0,
            // e20 to corner 1 and e01 to corner 2.
            const float w0 = e12 / s, w1 = e20 / s, w2 = e01 / s;
            std::uint32_t c;
            if (oklab) {
                c = oklab_to_rgb({w0 * k[0].l + w1 * k[1].l + w2 * k[2].l,
                                  w0 * k[0].a + w1 * k[1].a + w2 * k[2].a,
                                  w0 * k[0].b + w1 * k[1].b + w2 * k[2].b});
            } else {
                // `part` is one of the channel readers, so the same mix runs for red, green and
                // blue.
                auto ch = [&](auto part) {
                    return channel_u8(w0 * static_cast<float>(part(v[0].color)) +
                                      w1 * static_cast<float>(part(v[1].color)) +
                                      w2 * static_cast<float>(part(v[2].color)));
                };
                c = ch(red_of) << 16 | ch(green_of) << 8 | ch(blue_of);
            }
            target.blend(x, y, c);
        });
}

}  // namespace zunt::canvas
