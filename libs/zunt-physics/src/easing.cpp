// The easing curves in 32-bit floats and their name table.
#include "zunt/physics/easing.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/common/numbers.hpp"

namespace zunt::physics {

namespace {

// Maps a lower-cased curve name to an enum value and evaluates that curve at a given time. The
// lookup reduces the name to its ASCII letters and digits and searches a constant table;
// evaluation clamps the time to 0..1 and then applies one closed formula per curve. Neither step
// reports an error, since an unknown name falls back to Linear. Nothing is stored between calls.
struct EaseName {
    std::string_view name;
    EaseCurve curve;
};

// Searched from the top, so the first match wins. An entry is reachable only if it is all ASCII
// letters and digits and at most 16 characters, because the lookup key is built that way.
constexpr EaseName kEaseNames[] = {
#include "ease_names_table.inc"
};

constexpr float kC1 = 1.70158f;                 // back overshoot
constexpr float kC2 = 2.5949094f;               // kC1 * 1.525, the in-out overshoot
constexpr float kC3 = 2.70158f;                 // kC1 + 1
constexpr float kC4 = 2.0943952f;               // 2 pi / 3, the elastic period
constexpr float kBounce = 7.5625f;              // the bounce parabola's factor
constexpr float kBounceDiv = 2.75f;             // the bounce's time divisor

// Explicit ranges keep the result independent of the locale and reject bytes outside ASCII, even
// where char is signed.
bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Four parabolas that meet at height 1. For t = 0.5 the second applies: 0.5 - 1.5 / 2.75 is about
// -0.04545, and 7.5625 times its square plus 0.75 gives 0.765625.
float bounce_out(float t) {
    if (t < 1.0f / kBounceDiv) return kBounce * t * t;
    if (t < 2.0f / kBounceDiv) {
        t -= 1.5f / kBounceDiv;
        return kBounce * t * t + 0.75f;
    }
    if (t < 2.5f / kBounceDiv) {
        t -= 2.25f / kBounceDiv;
        return kBounce * t * t + 0.9375f;
    }
    t -= 2.625f / kBounceDiv;
    return kBounce * t * t + 0.984375f;
}

}  // namespace

EaseCurve ease_curve_from_lowered(std::string_view lowered) noexcept {
    char key[16];
    std::size_t n = 0;
    for (char c : lowered) {
        if (!ascii_alnum(c)) continue;
        // Tested only for kept characters, so punctuation takes no room; a 17th letter or digit
        // ends the search before it could overrun the key.
        if (n == sizeof key) return EaseCurve::Linear;  // longer than every name
        key[n++] = c;
    }
    const std::string_view k(key, n);
    for (const EaseName& e : kEaseNames)
        if (e.name == k) return e.curve;
    return EaseCurve::Linear;
}

float ease_eval(EaseCurve curve, float t) noexcept {
    // NaN fails the comparison and becomes 0, which is why the test is written as t > 0.
    t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    switch (curve) {
        case EaseCurve::Linear: return t;
        case EaseCurve::Step: return t < 1.0f ? 0.0f : 1.0f;
        case EaseCurve::QuadIn: return t * t;
        case EaseCurve::QuadOut: return (2.0f - t) * t;
        case EaseCurve::QuadInOut: return t < 0.5f ? 2.0f * t * t : t * (4.0f - 2.0f * t) - 1.0f;
        case EaseCurve::CubicIn: return t * t * t;
        case EaseCurve::CubicOut: {
            const float u = t - 1.0f;
            return u * u * u + 1.0f;
        }
        case EaseCurve::CubicInOut: {
            if (t < 0.5f) return 4.0f * t * t * t;
            const float u = 2.0f * t - 2.0f;
            return (t - 1.0f) * u * u + 1.0f;
        }
        case EaseCurve::SineIn: return 1.0f - std::cos(t * kPi / 2.0f);
        case EaseCurve::SineOut: return std::sin(t * kPi / 2.0f);
        case EaseCurve::SineInOut: return (1.0f - std::cos(kPi * t)) / 2.0f;
        // The exponential alone would give 2^-10, about 0.001, at t = 0, so the end is pinned to
        // be exact.
        case EaseCurve::ExpoIn: return t == 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
        case EaseCurve::ExpoOut: return t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
        case EaseCurve::ExpoInOut:
            if (t == 0.0f || t == 1.0f) return t;
            return t < 0.5f ? std::exp2(20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::exp2(10.0f - 20.0f * t)) / 2.0f;
        case EaseCurve::ElasticIn:
            if (t == 0.0f || t == 1.0f) return t;
            return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * kC4);
        case EaseCurve::ElasticOut:
            if (t == 0.0f || t == 1.0f) return t;
            return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * kC4) + 1.0f;
        // kC3 - kC1 is 1, so the curve ends at 1 after dipping below 0, to about -0.064 at t =
        // 0.25.
        case EaseCurve::BackIn: return kC3 * t * t * t - kC1 * t * t;
        case EaseCurve::BackOut: {
            const float u = t - 1.0f;
            return 1.0f + kC3 * u * u * u + kC1 * u * u;
        }
        case EaseCurve::BackInOut: {
            if (t < 0.5f) {
                const float u = 2.0f * t;
                return u * u * ((kC2 + 1.0f) * u - kC2) / 2.0f;
            }
            const float u = 2.0f * t - 2.0f;
            return (u * u * ((kC2 + 1.0f) * u + kC2) + 2.0f) / 2.0f;
        }
        // The outward bounce run backwards and upside down: t = 0.25 gives 1 - bounce_out(0.75),
        // about 0.0273.
        case EaseCurve::BounceIn: return 1.0f - bounce_out(1.0f - t);
        case EaseCurve::BounceOut: return bounce_out(t);
    }
    // Reached only by a value that matches no case; it then acts like Linear on the clamped time.
    return t;
}

}  // namespace zunt::physics
