#pragma once
// Public interface: exact sRGB <-> linear conversions by table.
//
// Linear-light blending decodes two bytes and encodes one value per channel; the transfer
// function's pow would dominate, so both directions use tables that reproduce the f32 formula
// bit for bit: decoding is a 256-entry table, encoding a binary search in the 256 smallest
// linear values that encode to each byte.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zunt::canvas {

// The f32 formulas the tables reproduce.
float srgb_decode_formula(float c);               // c in 0..1 -> linear
std::uint32_t srgb_encode_byte_formula(float v);  // linear -> byte: clamp, encode, *255 + 0.5

extern const float kSrgbToLinear[256];  // byte -> linear
// kSrgbEncodeThreshold[b]: the smallest f32 in 0..1 that encodes to byte b or above (b >= 1);
// entry 0 is 0.
extern const float kSrgbEncodeThreshold[256];

inline float srgb_byte_to_linear(std::uint32_t byte) noexcept {
    return kSrgbToLinear[byte & 0xff];
}

// Same result as srgb_encode_byte_formula for every f32 (NaN encodes as 0).
std::uint32_t linear_to_srgb_byte(float v) noexcept;

// The encoding for vector loops, which cannot afford a binary search per lane. Values in
// [2^-13, 1) fall into buckets by the top 16 bits of their f32 (128 per octave), and no bucket
// holds more than one threshold, so the byte of v is lo = kSrgbEncodeBucket[bucket] plus one
// when v reaches kSrgbEncodeNext[lo]. Below 2^-13 every value encodes to 0.
inline constexpr std::int32_t kSrgbBucketFirst = 114 << 7;  // the top bits of 2^-13
inline constexpr std::size_t kSrgbBuckets = 13 << 7;        // up to 1.0
extern const std::array<std::int32_t, kSrgbBuckets> kSrgbEncodeBucket;
// kSrgbEncodeThreshold[b + 1], and 2 (never reached) for 255.
extern const std::array<float, 256> kSrgbEncodeNext;

}  // namespace zunt::canvas
