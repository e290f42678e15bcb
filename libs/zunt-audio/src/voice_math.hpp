#pragma once
// The small formulas the mixer and the source builders share: the noise generator of the morph
// notes' delay lines and the placement of a point around the listener. All in 32-bit floats.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "zunt/audio/engine.hpp"

namespace zunt::audio {

inline constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

inline std::uint32_t noise_step(std::uint32_t& state) noexcept {
    state = state * 1664525u + 1013904223u;
    return state;
}

// Morph notes: [-1, 1) from the top 23 bits.
inline float morph_noise(std::uint32_t& state) noexcept {
    return static_cast<float>(noise_step(state) >> 9) * 0x1p-22f - 1.0f;
}

// The generator's start, from the bit pattern of the frequency.
inline std::uint32_t noise_seed(float frequency) noexcept {
    return std::bit_cast<std::uint32_t>(frequency) * 2654435761u + 1u;
}

// Distance gain and equal-power pan of a point already taken relative to the listener. A point so
// far out that the arithmetic overflows is silent.
inline PanGains place_point(const AudioEngine& e, float x, float y, float z) noexcept {
    const Orientation& o = e.listener;
    const float a = z * o.yaw_cos + x * o.yaw_sin;
    const float rx = x * o.yaw_cos - z * o.yaw_sin;
    const float ry = y * o.pitch_cos - a * o.pitch_sin;
    const float rz = a * o.pitch_cos + y * o.pitch_sin;
    const float d = std::sqrt(rx * rx + ry * ry + rz * rz);
    const float g = std::min(1.0f, 1.0f / (1.0f + 0.18f * std::max(d, 0.5f)));
    const float pan = std::clamp(rx / std::max(e.pan_width, 1.0f), -1.0f, 1.0f);
    const float angle = (pan + 1.0f) * 0.5f * kHalfPi;
    PanGains out{std::cos(angle) * g, std::sin(angle) * g, e.listener_epoch};
    if (!std::isfinite(out.left) || !std::isfinite(out.right)) out.left = out.right = 0;
    return out;
}

// The gains of a source, recomputed only when the listener moved since they were taken.
// `relative` subtracts the listener position first (every placed source but the tone slots).
inline const PanGains& placed(const AudioEngine& e, PanGains& cache, float x, float y, float z,
                              bool relative) noexcept {
    if (cache.listener_epoch != e.listener_epoch) {
        cache = relative ? place_point(e, x - e.listener_x, y - e.listener_y, z - e.listener_z)
                         : place_point(e, x, y, z);
    }
    return cache;
}

}  // namespace zunt::audio
