#pragma once
// Public interface: the named cosine palettes of the procedural textures.
//
// A palette maps a number t to a colour with one cosine per channel,
// channel(t) = clamp(A + B * cos(2 * pi * (F * t + P)), 0, 1), in f32. Channels never exceed 1,
// so a palette colour always fits in 24 bits and never sets the pixel mark.

#include <array>
#include <cstdint>
#include <string_view>

namespace zunt::canvas {

// A, B, F, P of one channel.
struct PaletteChannel {
    float a, b, f, p;
};

struct Palette {
    std::array<PaletteChannel, 3> rgb;
};

// The palette of `name`, compared byte for byte; any unknown name (also "rainbow") selects the
// default rainbow.
const Palette& palette_by_name(std::string_view name) noexcept;

// The three channels at t, each in 0..1 (NaN when t is NaN).
std::array<float, 3> palette_sample(const Palette& p, float t) noexcept;

// The palette colour at t as 0x00RRGGBB, each channel truncated from channel * 255 (NaN 0).
std::uint32_t palette_color(const Palette& p, float t) noexcept;

// Channels (nominally 0..1) as 0x00RRGGBB, each truncated from channel * 255 with saturation.
std::uint32_t palette_pack(float r, float g, float b) noexcept;

}  // namespace zunt::canvas
