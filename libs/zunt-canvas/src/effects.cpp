// Shadow blobs and glints drawn into the framebuffer.
#include "zunt/canvas/effects.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {

ShadowBlob cast_shadow_blob(const std::array<float, 5>& params, float height) {
    const float h = height < 0.0f ? 0.0f : height;
    const float rx = std::max(0.5f, params[0] + params[1] * h);
    return {rx, 0.62f * rx, std::clamp(params[2] - params[3] * h, 0.04f, 1.0f),
            std::clamp(params[4] + 0.004f * h, 0.0f, 0.95f)};
}

void shadow_blob(CanvasView canvas, const Paint& paint, float x, float y, const ShadowBlob& blob) {
    const float opacity = clamp01(blob.opacity);
    if (canvas.width == 0 || canvas.height == 0 || !(opacity > 0.0f)) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(blob.rx) ||
        !std::isfinite(blob.ry))
        return;
    const float rx = std::max(blob.rx, 0.5f), ry = std::max(blob.ry, 0.5f);
    const float soft = blob.softness;
    const auto last_x = static_cast<std::int64_t>(canvas.width) - 1;
    const auto last_y = static_cast<std::int64_t>(canvas.height) - 1;
    const std::int64_t x0 = std::max<std::int64_t>(0, floor_sat<std::int64_t>(x - rx));
    const std::int64_t x1 = std::min(last_x, trunc_sat<std::int64_t>(std::ceil(x + rx)));
    const std::int64_t y0 = std::max<std::int64_t>(0, floor_sat<std::int64_t>(y - ry));
    const std::int64_t y1 = std::min(last_y, trunc_sat<std::int64_t>(std::ceil(y + ry)));
    for (std::int64_t py = y0; py <= y1; ++py) {
        const float dy = (static_cast<float>(py) + 0.5f - y) / ry;
        for (std::int64_t px = x0; px <= x1; ++px) {
            const float dx = (static_cast<float>(px) + 0.5f - x) / rx;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (!(d < 1.0f)) continue;
            float coverage = opacity;
            if (soft > 1e-6f) {
                const float v = d <= 1.0f - soft ? 1.0f : (1.0f - d) / soft;
                coverage = clamp01(v) * opacity;
            }
            fb_blend_pixel(canvas.pixels, canvas.width, canvas.height,
                           static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), coverage,
                           paint.color, paint.blend_mode, paint.color_space);
        }
    }
}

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
