#pragma once
// Public interface: colours from hue, saturation and lightness.
//
// The hue is not wrapped: below 0 falls into the red-to-yellow band and 360 or more into the
// magenta-to-red band, each with the remainder that fmod gives; out-of-range saturation and
// lightness saturate per channel. Scripts see the colour as "#rrggbb" text.

#include <cstdint>
#include <string>

namespace zunt::canvas {

// The 0x00RRGGBB word of hue (degrees), saturation and lightness (percent), in f64.
std::uint32_t hsl_to_word(double hue, double saturation, double lightness);

// The same colour as "#" and two lower-case hexadecimal digits per channel, red first.
std::string hsl_to_rgb(double hue, double saturation, double lightness);

}  // namespace zunt::canvas
