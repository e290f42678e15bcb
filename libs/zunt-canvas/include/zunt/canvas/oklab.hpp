#pragma once
// Public interface: perceptual colour mixing in OKLab.
//
// Mixing sRGB bytes darkens the middle of a gradient (black to white gives 127, which looks too
// dark); OKLab interpolates lightness as the eye sees it (99 for the same midpoint). All in f32.
// Gradients convert their end colours once and call `oklab_to_rgb` per pixel or row.

#include <cstdint>

namespace zunt::canvas {

struct Oklab {
    float l, a, b;
};

// A 0x00RRGGBB word (bits above 23 ignored) in OKLab.
Oklab oklab_from_rgb(std::uint32_t color);

// Back to a 0x00RRGGBB word: linear channels clamped to 0..1, sRGB-encoded, rounded to bytes.
std::uint32_t oklab_to_rgb(Oklab c);

// a + (b - a) * t per component, t as given.
Oklab oklab_lerp(const Oklab& a, const Oklab& b, float t);

// c1 mixed towards c2 at t (clamped to 0..1; NaN mixes to black) in OKLab.
std::uint32_t mix_color_oklab(std::uint32_t c1, std::uint32_t c2, float t);

}  // namespace zunt::canvas
