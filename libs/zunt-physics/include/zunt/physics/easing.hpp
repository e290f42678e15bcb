#pragma once
// Easing curves of the game world's tweens: 21 curves that map a time t in [0, 1] to a progress,
// each named by a code, evaluated in 32-bit floats with the exact constants below so that a tween
// gives the same value on every machine. A curve name is matched after lower-casing (done by the
// caller, which owns the Unicode tables) with every character that is not an ASCII letter or
// digit dropped, so "Quad In", "quad_in" and "QUAD-IN" all read "quadin". The graphics core's
// `ease` builtin has a set of its own with another naming rule; this one is the tweens'.

#include <cstdint>
#include <string_view>

namespace zunt::physics {

enum class EaseCurve : std::uint8_t {
    Linear,
    Step,
    QuadIn,
    QuadOut,
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    SineIn,
    SineOut,
    SineInOut,
    ExpoIn,
    ExpoOut,
    ExpoInOut,
    ElasticIn,
    ElasticOut,
    BackIn,
    BackOut,
    BackInOut,
    BounceIn,
    BounceOut,
};

inline constexpr int kEaseCurveCount = 21;

// The curve of an already lower-cased name: characters other than ASCII letters and digits are
// dropped first; a name that matches nothing (the empty one too) is Linear.
EaseCurve ease_curve_from_lowered(std::string_view lowered) noexcept;

// The eased value of t clamped to [0, 1] (NaN reads as 0).
float ease_eval(EaseCurve curve, float t) noexcept;

}  // namespace zunt::physics
