#pragma once
// Easing curves for animation: a progress value in 0..1 mapped through a named curve. Everything is
// computed in 32-bit floats with the float library functions, because scripts compare the results
// against fixed values (an f32 overshoot of "back" at 0.5 is 1.0876975, not its f64 neighbour).

#include <cstdint>
#include <string_view>

namespace zunt::canvas {

enum class EaseCurve : std::uint8_t {
    Linear,
    QuadIn,
    QuadOut,
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    QuartOut,
    SineInOut,
    ExpoOut,
    BackOut,
    ElasticOut,
    BounceOut,
};

// The curve a name selects, ignoring ASCII case and reading "-" as "_"; unknown names (the empty
// one too) select QuadInOut. Never fails.
EaseCurve easing_from_name(std::string_view name);

// The curve at t, t first clamped to 0..1 (a NaN stays NaN).
float ease(EaseCurve curve, float t);

}  // namespace zunt::canvas
