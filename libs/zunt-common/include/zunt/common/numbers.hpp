#pragma once
// Single-precision circle constants shared by the drawing, sound and simulation code: the float
// nearest to pi and exactly twice it.

#include <numbers>

namespace zunt {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * kPi;

}  // namespace zunt
