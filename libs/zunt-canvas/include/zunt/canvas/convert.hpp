#pragma once
// Public interface: the saturating number conversions that every graphics path and builtin shares.
//
// Converting an out-of-range float to an integer is undefined behaviour in C++, and scripts pass
// anything (NaN, infinities, huge values), so every float-to-integer step of the graphics goes
// through these helpers: truncation toward zero, NaN to 0, values beyond the range to its nearest
// end. Colour packing clamps each channel to 0..255 so an over-bright channel never spills into
// the mark bit or the neighbouring channel.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace zunt::canvas {

// Truncates toward zero into I, saturating; NaN gives 0 (so negatives give 0 for unsigned I).
template <std::integral I, std::floating_point F>
constexpr I trunc_sat(F v) noexcept {
    if (!(v == v)) return 0;
    constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
    // The largest value of a 32- or 64-bit type rounds up to a power of two in F, one past it.
    constexpr F hi_excl = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi_excl) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// Rounds halves away from zero into I, saturating; NaN gives 0.
template <std::integral I, std::floating_point F>
I round_sat(F v) noexcept {
    return trunc_sat<I>(std::round(v));
}

// Floor into I, saturating; NaN gives 0.
template <std::integral I, std::floating_point F>
I floor_sat(F v) noexcept {
    return trunc_sat<I>(std::floor(v));
}

// On/off arguments "by integer": on when the number truncated toward zero is not 0.
constexpr bool on_by_integer(double v) noexcept {
    return trunc_sat<std::int64_t>(v) != 0;
}
// On/off arguments "by half": on when the number is greater than 0.5.
constexpr bool on_by_half(double v) noexcept {
    return v > 0.5;
}

// A script number narrowed to the nearest f32.
constexpr float to_f32(double v) noexcept {
    return static_cast<float>(v);
}

constexpr float clamp01(float v) noexcept {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// One colour channel computed in floating point: truncated, below 0 (or NaN) 0, above 255 255.
constexpr std::uint32_t channel_u8(float v) noexcept {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint32_t>(v);
}

// Packs three integer channels as 0x00RRGGBB, each clamped to 0..255.
constexpr std::uint32_t pack_rgb(std::int64_t r, std::int64_t g, std::int64_t b) noexcept {
    auto c = [](std::int64_t v) -> std::uint32_t {
        return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// Packs three float channels (0..255 scale) as 0x00RRGGBB through `channel_u8`.
constexpr std::uint32_t pack_rgb_f(float r, float g, float b) noexcept {
    return channel_u8(r) << 16 | channel_u8(g) << 8 | channel_u8(b);
}

constexpr std::uint32_t red_of(std::uint32_t c) noexcept {
    return (c >> 16) & 0xff;
}
constexpr std::uint32_t green_of(std::uint32_t c) noexcept {
    return (c >> 8) & 0xff;
}
constexpr std::uint32_t blue_of(std::uint32_t c) noexcept {
    return c & 0xff;
}

// Bit 24 of a pixel word: drawn by a primitive that post-processing must leave alone.
inline constexpr std::uint32_t kMarkBit = 1u << 24;

}  // namespace zunt::canvas
