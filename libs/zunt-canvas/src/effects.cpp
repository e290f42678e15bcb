// Shadow blobs and glints drawn into the framebuffer.
#include "zunt/canvas/effects.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/span.hpp"

namespace zunt::canvas {
namespace {

// The first of [lo, hi) where `holds` does, or hi; `holds` never goes from true to false.
template <typename Pred>
std::int64_t first_where(std::int64_t lo, std::int64_t hi, Pred&& holds) {
    // Bisection; the midpoint is taken as lo plus half the gap so that lo + hi is never formed. An
    // empty or inverted range skips the loop and gives lo back, which shadow_blob relies on when a
    // blob lies wholly off the canvas.
    while (lo < hi) {
        const std::int64_t m = lo + (hi - lo) / 2;
        if (holds(m))
            hi = m;
        else
            lo = m + 1;
    }
    return lo;
}

}  // namespace

// Height widens the blob and fades it until the clamps hold. A negative height counts as 0, rx
// never drops below 0.5, and ry follows rx, so the ellipse keeps its proportions.
ShadowBlob cast_shadow_blob(const std::array<float, 5>& params, float height) {
    const float h = height < 0.0f ? 0.0f : height;
    const float rx = std::max(0.5f, params[0] + params[1] * h);
    return {rx, 0.62f * rx, std::clamp(params[2] - params[3] * h, 0.04f, 1.0f),
            std::clamp(params[4] + 0.004f * h, 0.0f, 0.95f)};
}

// Each row is split into a left rim, a core of whole opacity and a right rim. The rims go pixel by
// pixel through `blend`, the core as one span. Opacity comes from the blob; paint.alpha is not
// read.
void shadow_blob(CanvasView canvas, const Paint& paint, float x, float y, const ShadowBlob& blob) {
    const float opacity = clamp01(blob.opacity);
    // The negated comparison also turns away a NaN opacity.
    if (canvas.width == 0 || canvas.height == 0 || !(opacity > 0.0f)) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(blob.rx) ||
        !std::isfinite(blob.ry))
        return;
    const float rx = std::max(blob.rx, 0.5f), ry = std::max(blob.ry, 0.5f);
    const float soft = blob.softness;
    const auto last_x = static_cast<std::int64_t>(canvas.width) - 1;
    const auto last_y = static_cast<std::int64_t>(canvas.height) - 1;
    // The ranges include both ends and may take in pixels beyond the ellipse; those have d >= 1
    // and `blend` drops them. For a blob off the canvas x0 exceeds x1 or y0 exceeds y1, and
    // nothing is drawn.
    const std::int64_t x0 = std::max<std::int64_t>(0, floor_sat<std::int64_t>(x - rx));
    const std::int64_t x1 = std::min(last_x, trunc_sat<std::int64_t>(std::ceil(x + rx)));
    const std::int64_t y0 = std::max<std::int64_t>(0, floor_sat<std::int64_t>(y - ry));
    const std::int64_t y1 = std::min(last_y, trunc_sat<std::int64_t>(std::ceil(y + ry)));
    const BlendSource inside =
        blend_source(paint.color, opacity, paint.blend_mode, paint.color_space);
    for (std::int64_t py = y0; py <= y1; ++py) {
        const float dy = (static_cast<float>(py) + 0.5f - y) / ry;
        const auto dx_at = [&](std::int64_t px) {
            return (static_cast<float>(px) + 0.5f - x) / rx;
        };
        // Distance from the centre to the pixel's middle, scaled by the radii, so that 1 is the
        // edge of the ellipse.
        const auto d_at = [&](std::int64_t px) {
            const float dx = dx_at(px);
            return std::sqrt(dx * dx + dy * dy);
        };
        const auto blend = [&](std::int64_t px) {
            const float d = d_at(px);
            if (!(d < 1.0f)) return;
            float coverage = opacity;
            // At or below this threshold the edge is hard, which also keeps the division away from
            // zero. With soft = 0.5, d = 0.75 gives (1 - 0.75) / 0.5 = 0.5 of the opacity. With
            // soft above 1 even the centre stays below whole opacity.
            if (soft > 1e-6f) {
                const float v = d <= 1.0f - soft ? 1.0f : (1.0f - d) / soft;
                coverage = clamp01(v) * opacity;
            }
            fb_blend_pixel(canvas.pixels, canvas.width, canvas.height,
                           static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), coverage,
                           paint.color, paint.blend_mode, paint.color_space);
        };
        // The pixels of whole opacity: d is the same function of |dx| on both sides of the
        // centre and never decreases with it, so they are one run, found by bisection on each
        // side of the first pixel right of the centre (dx >= 0).
        const auto whole = [&](std::int64_t px) {
            // Must agree with the tests in `blend`: a pixel counted here is drawn with `inside`,
            // which carries the full opacity and no falloff.
            const float d = d_at(px);
            return soft > 1e-6f ? d <= 1.0f - soft : d < 1.0f;
        };
        const std::int64_t mid =
            first_where(x0, x1 + 1, [&](std::int64_t px) { return dx_at(px) >= 0.0f; });
        // Left of mid `whole` goes from false to true, right of it from true to false, hence the
        // negated predicate for b. When no pixel is whole both searches end at mid, a equals b,
        // and the two rim loops cover the row.
        const std::int64_t a = first_where(x0, mid, whole);
        const std::int64_t b =
            first_where(mid, x1 + 1, [&](std::int64_t px) { return !whole(px); });
        // [a, mid) and [mid, b) are whole, so [a, b) is (either part may be empty).
        for (std::int64_t px = x0; px < a; ++px) blend(px);
        const std::size_t at = static_cast<std::size_t>(py) * canvas.width;
        // The span is cut to what the buffer holds. With width 10, row 2 and 27 pixels, held is 7;
        // a run from 3 to 9 shrinks from 6 pixels to 4. The inner min keeps the unsigned
        // subtraction from wrapping when a lies past held.
        const std::size_t held = canvas.pixels.size() > at ? canvas.pixels.size() - at : 0;
        if (a < b)
            blend_span(canvas.pixels.data() + at + static_cast<std::size_t>(a),
                       std::min(static_cast<std::size_t>(b - a),
                                held - std::min(held, static_cast<std::size_t>(a))),
                       inside);
        for (std::int64_t px = b; px <= x1; ++px) blend(px);
    }
}

// Place and phase come only from the bits of s, which steps by a fixed constant and wraps, so the
// same arguments give the same glints. Time enters the sine alone: glints pulse but do not move. A
// zero or negative count draws nothing.
void fb_sparkle(CanvasView canvas, std::uint32_t color, bool additive, float x, float y, float w,
                float h, std::int64_t count, float time) {
    const auto [pixels, width, height] = canvas;
    count = std::min(count, kMaxSparkles);
    const auto R = static_cast<float>(red_of(color));
    const auto G = static_cast<float>(green_of(color));
    const auto B = static_cast<float>(blue_of(color));
    std::uint32_t s = 0x9e3779b9u;
    for (std::int64_t i = 0; i < count; ++i, s += 0x9e3779b1u) {
        const float px = static_cast<float>((s >> 8) & 1023u) / 1023.0f * w + x;
        const float py = static_cast<float>((s >> 18) & 1023u) / 1023.0f * h + y;
        const float phase = static_cast<float>(s & 255u) / 255.0f;
        // Brightness swings between 0 and 1. Its square scales the colour while the arm length
        // grows linearly, from 1.5 pixels at b = 0 to 6.5 at b = 1; the diagonals reach 0.55 of
        // that along each axis.
        const float b =
            std::sin(static_cast<float>(i) + phase * 6.2831855f + 3.0f * time) * 0.5f + 0.5f;
        const float b2 = b * b;
        const std::uint32_t c =
            channel_u8(b2 * R) << 16 | channel_u8(b2 * G) << 8 | channel_u8(b2 * B);
        const float r = b * 5.0f + 1.5f;
        const float d = 0.55f * r;
        fb_draw_line_aa(pixels, width, height, c, additive, px - r, py, px + r, py);
        fb_draw_line_aa(pixels, width, height, c, additive, px, py - r, px, py + r);
        fb_draw_line_aa(pixels, width, height, c, additive, px - d, py - d, px + d, py + d);
        fb_draw_line_aa(pixels, width, height, c, additive, px - d, py + d, px + d, py - d);
    }
}

}  // namespace zunt::canvas
