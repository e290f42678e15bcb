// Easing curves: the name lookup and the f32 formulas.
#include "zunt/canvas/easing.hpp"

#include <cmath>
#include <initializer_list>
#include <string>

namespace zunt::canvas {

// Folds ASCII capitals to lower case and hyphens to underscores, then compares with the table's
// names: "Bounce-Out" is looked up as "bounce_out". Spaces are kept, so "quad in" does not match
// "quad_in".
EaseCurve easing_from_name(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '-') c = '_';
    }
// Each table row expands to a loop that returns its curve on the first equal name, so an earlier
// row would win over a later duplicate.
#define ZE(curve, ...)                       \
    for (std::string_view n : {__VA_ARGS__}) \
        if (key == n) return EaseCurve::curve;
#include "easing_table.inc"
#undef ZE
    return EaseCurve::QuadInOut;
}

namespace {

// Four parabolas of equal curvature, each reaching 1 where the next begins, with low points at
// 0.75, 0.9375 and 0.984375 after the first. At t = 0.5, u is -0.04545, giving 0.015625 + 0.75 =
// 0.765625.
float bounce_out(float t) {
    constexpr float k = 7.5625f;
    if (t < 0.36363637f) return k * t * t;
    if (t < 0.72727275f) {
        float u = t - 0.54545456f;
        return k * u * u + 0.75f;
    }
    if (t < 0.90909094f) {
        float u = t - 0.8181818f;
        return k * u * u + 0.9375f;
    }
    float u = t - 0.95454544f;
    return k * u * u + 0.984375f;
}

}  // namespace

// Input is clamped to 0..1 but output is not: back and elastic go above 1 on the way. NaN fails
// both comparisons and comes out as NaN.
float ease(EaseCurve curve, float t) {
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    switch (curve) {
        case EaseCurve::Linear: return t;
        case EaseCurve::QuadIn: return t * t;
        case EaseCurve::QuadOut: {
            float u = 1.0f - t;
            return 1.0f - u * u;
        }
        case EaseCurve::QuadInOut: {
            // Both halves give 0.5 at t = 0.5, so the curve joins without a step.
            if (t < 0.5f) return t * (2.0f * t);
            float u = 2.0f - 2.0f * t;
            return 1.0f - 0.5f * (u * u);
        }
        case EaseCurve::CubicIn: return t * t * t;
        case EaseCurve::CubicOut: {
            float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case EaseCurve::CubicInOut: {
            if (t < 0.5f) return 4.0f * t * t * t;
            float u = 2.0f - 2.0f * t;
            return 1.0f - 0.5f * (u * u * u);
        }
        case EaseCurve::QuartOut: {
            float u = 1.0f - t;
            float u2 = u * u;
            return 1.0f - u2 * u2;
        }
        case EaseCurve::SineInOut: return 0.5f - 0.5f * std::cos(3.1415927f * t);
        case EaseCurve::ExpoOut:
            // The formula alone would end at 1 - 2^-10, about 0.999.
            if (t >= 1.0f) return 1.0f;
            return 1.0f - std::exp2(-10.0f * t);
        case EaseCurve::BackOut: {
            float u = t - 1.0f;
            return 1.70158f * (u * u) + (2.70158f * (u * u * u) + 1.0f);
        }
        case EaseCurve::ElasticOut:
            // The sine term has not died out at t = 1, where the formula gives about 1.0005, so
            // the ends are returned exactly.
            if (t == 0.0f || t == 1.0f) return t;
            return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * 2.0943952f) + 1.0f;
        case EaseCurve::BounceOut: return bounce_out(t);
    }
    return t;
}

}  // namespace zunt::canvas
