// The one-pixel blend in byte space and in linear light, and the coverage plot of anti-aliased
// lines and fills.

#include "zunt/canvas/blend.hpp"

#include <algorithm>

#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/srgb.hpp"

namespace zunt::canvas {

// Computes once the per-colour terms that `blend_with` then applies to a destination pixel. Modes
// above `kBlendOverlay` are turned into alpha here. `t` is taken as given, so the caller must
// bring it into 0..1 first.
BlendSource blend_source(std::uint32_t color, float t, std::uint8_t mode, bool linear_light) {
    BlendSource b;
    b.mode = mode > kBlendOverlay ? std::uint8_t{kBlendAlpha} : mode;
    b.linear = linear_light;
    b.t = t;
    b.omt = 1.0f - t;
    for (int k = 0; k < 3; ++k) {
        // Red is k = 0 (shift 16), green k = 1 (shift 8), blue k = 2 (shift 0); `blend_channels`
        // relies on the same order.
        const std::uint32_t byte = (color >> (16 - 8 * k)) & 0xff;
        b.C[k] = static_cast<float>(byte);
        b.s[k] = linear_light ? srgb_byte_to_linear(byte) : b.C[k] / 255.0f;
        // The source term already weighted by alpha, on the scale its formulas work in: 0..1 in
        // linear light, 0..255 in byte space.
        b.st[k] = linear_light ? b.s[k] * t : 255.0f * b.s[k] * t;
        b.ct[k] = b.C[k] * t;
        b.oms[k] = 1.0f - b.s[k];
    }
    return b;
}

namespace {

// Overlay of source s on destination d (both 0..1).
inline float overlay(float s, float oms, float d) {
    // The destination picks the branch. Both meet at d = 0.5, where each gives s, so there is no
    // jump.
    return d < 0.5f ? 2.0f * s * d : 1.0f - 2.0f * oms * (1.0f - d);
}

// One channel in byte space, destination D in 0..255.
template <std::uint8_t Mode>
inline float blend_byte(const BlendSource& b, int k, float D) {
    // The mode is a template argument, so one formula remains per instantiation, and alpha is what
    // falls through to the last line.
    if constexpr (Mode == kBlendAdditive) return std::min(D + b.ct[k], 255.0f);
    if constexpr (Mode == kBlendMultiply) return D * b.omt + 255.0f * b.s[k] * (D / 255.0f) * b.t;
    if constexpr (Mode == kBlendScreen)
        return D * b.omt + 255.0f * (1.0f - b.oms[k] * (1.0f - D / 255.0f)) * b.t;
    if constexpr (Mode == kBlendSubtract) return std::max(D - b.ct[k], 0.0f);
    if constexpr (Mode == kBlendOverlay)
        return D * b.omt + 255.0f * overlay(b.s[k], b.oms[k], D / 255.0f) * b.t;
    return D * b.omt + b.st[k];
}

// One channel in linear light, destination d decoded to 0..1.
template <std::uint8_t Mode>
inline float blend_linear(const BlendSource& b, int k, float d) {
    if constexpr (Mode == kBlendAdditive) return std::min(b.st[k] + d, 1.0f);
    if constexpr (Mode == kBlendMultiply) return b.s[k] * d * b.t + d * b.omt;
    if constexpr (Mode == kBlendScreen) return (1.0f - b.oms[k] * (1.0f - d)) * b.t + d * b.omt;
    if constexpr (Mode == kBlendSubtract) return std::max(d - b.st[k], 0.0f);
    if constexpr (Mode == kBlendOverlay) return overlay(b.s[k], b.oms[k], d) * b.t + d * b.omt;
    return b.st[k] + d * b.omt;
}

// Starts from zero and fills only the three colour bytes, so the bits above them in `dst`, the
// mark included, are dropped from the result.
template <std::uint8_t Mode, bool Linear>
std::uint32_t blend_channels(const BlendSource& b, std::uint32_t dst) {
    std::uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        const std::uint32_t D = (dst >> shift) & 0xff;
        std::uint32_t v;
        if constexpr (Linear) {
            v = linear_to_srgb_byte(blend_linear<Mode>(b, k, srgb_byte_to_linear(D)));
        } else {
            // The fraction is cut off, not rounded: white at alpha 0.5 over black is 127.5 and is
            // stored as 127.
            v = channel_u8(blend_byte<Mode>(b, k, static_cast<float>(D)));
        }
        out |= v << shift;
    }
    return out;
}

// Turns the run-time mode into a template argument once per pixel, which keeps the mode test out
// of the channel loop.
template <bool Linear>
std::uint32_t blend_mode(const BlendSource& b, std::uint32_t dst) {
    switch (b.mode) {
        case kBlendAdditive: return blend_channels<kBlendAdditive, Linear>(b, dst);
        case kBlendMultiply: return blend_channels<kBlendMultiply, Linear>(b, dst);
        case kBlendScreen: return blend_channels<kBlendScreen, Linear>(b, dst);
        case kBlendSubtract: return blend_channels<kBlendSubtract, Linear>(b, dst);
        case kBlendOverlay: return blend_channels<kBlendOverlay, Linear>(b, dst);
        default: return blend_channels<kBlendAlpha, Linear>(b, dst);
    }
}

}  // namespace

std::uint32_t blend_with(const BlendSource& b, std::uint32_t dst) {
    return b.linear ? blend_mode<true>(b, dst) : blend_mode<false>(b, dst);
}

void fb_blend_pixel(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                    std::int32_t x, std::int32_t y, float alpha, std::uint32_t color,
                    std::uint8_t mode, bool linear_light) {
    // The sign is tested before the casts, because a negative coordinate would become a huge
    // unsigned value.
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= width ||
        static_cast<std::size_t>(y) >= height)
        return;
    const std::size_t i = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
    // Covers a buffer shorter than width * height.
    if (i >= pixels.size()) return;
    const float t = std::clamp(alpha, 0.0f, 1.0f);
    // Written as a negation so that a NaN alpha, which passes through `clamp`, also returns. The
    // pixel then keeps its whole word, mark included.
    if (!(t > 0.0f)) return;
    pixels[i] = blend_word(pixels[i], color, t, mode, linear_light);
}

// `a` runs along the line's major axis and `b` across it, so a steep line has them swapped: `a` is
// then the row.
void fb_plot_coverage(const CoveragePlotter& p, std::span<std::uint32_t> pixels, std::int32_t a,
                      std::int32_t b, float coverage) {
    const std::int32_t x = p.steep ? b : a;
    // `pixels` starts at row `first_row` of the canvas, so with `first_row` 64, row 70 lands in
    // buffer row 6. The 64-bit subtraction cannot overflow.
    const std::int64_t y = std::int64_t{p.steep ? a : b} - static_cast<std::int64_t>(p.first_row);
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= p.width ||
        static_cast<std::size_t>(y) >= p.height)
        return;
    const std::size_t i = static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x);
    if (i >= pixels.size()) return;
    const float c = std::clamp(coverage, 0.0f, 1.0f);
    // Zero or NaN coverage leaves the pixel unmarked as well as unchanged.
    if (!(c > 0.0f)) return;
    pixels[i] = coverage_word(pixels[i], p.color, c, p.additive);
}

// Scales a colour by alpha ahead of an additive draw: 0xc8c8c8 at 0.5 becomes 0x646464. An alpha
// of 0.999 or more, or NaN, returns the word untouched, and a negative one gives black.
std::uint32_t additive_source(std::uint32_t color, float alpha) {
    if (!(alpha < 0.999f)) return color;
    const float a = std::max(alpha, 0.0f);
    return pack_rgb_f(static_cast<float>(red_of(color)) * a,
                      static_cast<float>(green_of(color)) * a,
                      static_cast<float>(blue_of(color)) * a);
}

}  // namespace zunt::canvas
