// HSL to RGB.
#include "zunt/canvas/hsl.hpp"

#include <cmath>

#include <fmt/format.h>

#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {
namespace {

// round(v * 255), halves away from zero, within 0..255; NaN gives 0.
std::uint32_t to_byte(double v) {
    const double x = std::round(v * 255.0);
    if (!(x > 0.0)) return 0;
    return x >= 255.0 ? 255u : static_cast<std::uint32_t>(x);
}

}  // namespace

// Hue is in degrees and is not wrapped; saturation and lightness are percentages and are not
// clamped. Out-of-range results are caught by to_byte alone.
std::uint32_t hsl_to_word(double hue, double saturation, double lightness) {
    const double l = lightness / 100.0;
    const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * saturation / 100.0;
    // The middle channel rises and falls within each 120 degrees: hue 30 gives c * 0.5. Hue 400
    // gives c * 2 / 3 and lands in the last case, so it differs from hue 40.
    const double x = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    // Shifts the channels so that the mean of the largest and smallest is l.
    const double m = l - c / 2.0;
    double r = c, g = 0.0, b = x;  // 300 and above, and NaN
    if (hue < 60.0)
        r = c, g = x, b = 0.0;
    else if (hue < 120.0)
        r = x, g = c, b = 0.0;
    else if (hue < 180.0)
        r = 0.0, g = c, b = x;
    else if (hue < 240.0)
        r = 0.0, g = x, b = c;
    else if (hue < 300.0)
        r = x, g = 0.0, b = c;
    return to_byte(r + m) << 16 | to_byte(g + m) << 8 | to_byte(b + m);
}

std::string hsl_to_rgb(double hue, double saturation, double lightness) {
    const std::uint32_t w = hsl_to_word(hue, saturation, lightness);
    return fmt::format("#{:02x}{:02x}{:02x}", red_of(w), green_of(w), blue_of(w));
}

}  // namespace zunt::canvas
