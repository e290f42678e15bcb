// OKLab conversions with the published matrices (Ottosson, 2020); the sRGB transfer function comes
// from the exact tables that linear-light blending uses.
#include "zunt/canvas/oklab.hpp"

#include <cmath>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/srgb.hpp"

namespace zunt::canvas {

Oklab oklab_from_rgb(std::uint32_t color) {
    const float r = srgb_byte_to_linear(red_of(color));
    const float g = srgb_byte_to_linear(green_of(color));
    const float b = srgb_byte_to_linear(blue_of(color));
    // Each row of weights sums to about 1, so a grey gives three nearly equal values and comes out
    // with a and b close to 0.
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

std::uint32_t oklab_to_rgb(Oklab c) {
    float l = c.l + 0.3963377774f * c.a + 0.2158037573f * c.b;
    float m = c.l - 0.1055613458f * c.a - 0.0638541728f * c.b;
    float s = c.l - 0.0894841775f * c.a - 1.2914855480f * c.b;
    // Cubing undoes the cube root of oklab_from_rgb and keeps the sign, which matters because a
    // mixed colour may give a negative value here.
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    const float r = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
    const float g = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
    const float b = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
    // The bytes are joined without masking, so each conversion must return at most 255 or it would
    // spill into its neighbour.
    return linear_to_srgb_byte(r) << 16 | linear_to_srgb_byte(g) << 8 | linear_to_srgb_byte(b);
}

// t is not limited here: a value outside 0 to 1 extrapolates past the ends. mix_color_oklab clamps
// it first.
Oklab oklab_lerp(const Oklab& a, const Oklab& b, float t) {
    return {a.l + (b.l - a.l) * t, a.a + (b.a - a.a) * t, a.b + (b.b - a.b) * t};
}

std::uint32_t mix_color_oklab(std::uint32_t c1, std::uint32_t c2, float t) {
    return oklab_to_rgb(oklab_lerp(oklab_from_rgb(c1), oklab_from_rgb(c2), clamp01(t)));
}

}  // namespace zunt::canvas
