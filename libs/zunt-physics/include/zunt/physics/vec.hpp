#pragma once
// Public interface: the three-component f32 vector the simulations share, with the few operations
// they use. Plain arrays, so records stay aggregates and compare with ==.

#include <array>
#include <cmath>

namespace zunt::physics {

using Vec3f = std::array<float, 3>;
using Quatf = std::array<float, 4>;  // x, y, z, w

inline Vec3f operator+(const Vec3f& a, const Vec3f& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3f operator-(const Vec3f& a, const Vec3f& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3f operator*(const Vec3f& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline Vec3f operator/(const Vec3f& a, float s) {
    return {a[0] / s, a[1] / s, a[2] / s};
}
inline float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float length(const Vec3f& a) {
    return std::sqrt(dot(a, a));
}
inline bool is_finite(const Vec3f& a) {
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

}  // namespace zunt::physics
