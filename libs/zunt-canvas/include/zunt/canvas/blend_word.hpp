#pragma once
// Public interface: whole-word forms of the pixel blends, for loops that have already clipped
// their pixel to the buffer.

#include <algorithm>
#include <cstdint>

#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {

// A blend source prepared once per colour, alpha and mode, so that loops over many pixels pay
// only for the destination's part of the formula. Every per-pixel result equals
// `fb_blend_pixel`'s bit for bit: the prepared terms are the formula's own sub-expressions.
struct BlendSource {
    std::uint8_t mode;  // 0..5
    bool linear;
    float t, omt;  // alpha in (0, 1] and 1 - alpha
    float C[3];    // red, green, blue as 0..255
    float s[3];    // /255 (byte space) or decoded (linear light)
    float st[3];   // 255 s t (byte space) or s t (linear light)
    float ct[3];   // C t (byte space)
    float oms[3];  // 1 - s
};

// t must already be in (0, 1]; modes above 5 act as 0.
BlendSource blend_source(std::uint32_t color, float t, std::uint8_t mode, bool linear_light);

// The blended pixel for destination word `dst`; bit 24 of the result is clear.
std::uint32_t blend_with(const BlendSource& src, std::uint32_t dst);

// `fb_blend_pixel`'s result for destination word `dst`; t must already be in (0, 1].
inline std::uint32_t blend_word(std::uint32_t dst, std::uint32_t color, float t, std::uint8_t mode,
                                bool linear_light) {
    return blend_with(blend_source(color, t, mode, linear_light), dst);
}

// `fb_plot_coverage`'s result for destination word `dst`; c must already be in (0, 1]. Bit 24 of
// the result is set.
inline std::uint32_t coverage_word(std::uint32_t dst, std::uint32_t color, float c, bool additive) {
    std::uint32_t out = kMarkBit;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const float C = static_cast<float>((color >> shift) & 0xff);
        const float D = static_cast<float>((dst >> shift) & 0xff);
        const float v = additive ? std::min(D + C * c, 255.0f) : D * (1.0f - c) + C * c;
        out |= channel_u8(v) << shift;
    }
    return out;
}

// Saturating per-channel add of an additive source; bit 24 of the result is clear.
constexpr std::uint32_t add_word(std::uint32_t dst, std::uint32_t src) noexcept {
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const std::uint32_t v = ((dst >> shift) & 0xff) + ((src >> shift) & 0xff);
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

}  // namespace zunt::canvas

namespace zunt::canvas {

// The source of an additive line or flat triangle: below alpha 0.999 each channel is scaled by
// max(alpha, 0) and truncated, otherwise the colour is used as it is.
std::uint32_t additive_source(std::uint32_t color, float alpha);

}  // namespace zunt::canvas
