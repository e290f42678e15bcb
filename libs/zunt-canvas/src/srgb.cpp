/*
 * Converts between sRGB bytes and linear floats, by formula and by table. The threshold table
 * drives a binary search, and the bucket and next-threshold tables are derived from that search
 * and those thresholds, so all of them must agree.
 */
#include "zunt/canvas/srgb.hpp"

#include <bit>
#include <cmath>

namespace zunt::canvas {

const float kSrgbToLinear[256] = {
#include "srgb_decode_table.inc"
};

const float kSrgbEncodeThreshold[256] = {
#include "srgb_encode_table.inc"
};

float srgb_decode_formula(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::uint32_t srgb_encode_byte_formula(float v) {
    // The negated comparison also sends NaN to 0.
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    float x = e * 255.0f + 0.5f;
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<std::uint32_t>(x);
}

std::uint32_t linear_to_srgb_byte(float v) noexcept {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // The encoding never decreases, so the byte is the number of thresholds (after entry 0) at
    // or below v: a branch-free binary search over the 256 entries.
    std::uint32_t lo = 0;
    // The steps add up to 255, so the index stays inside the table. For a value of byte 5, steps 4
    // and 1 are taken and the others refused.
    for (std::uint32_t step = 128; step > 0; step >>= 1)
        if (kSrgbEncodeThreshold[lo + step] <= v) lo += step;
    return lo;
}

const std::array<std::int32_t, kSrgbBuckets> kSrgbEncodeBucket = [] {
    std::array<std::int32_t, kSrgbBuckets> t{};
    for (std::size_t i = 0; i < kSrgbBuckets; ++i) {
        const auto top =
            static_cast<std::uint32_t>(kSrgbBucketFirst + static_cast<std::int32_t>(i));
        // Each entry is the byte of the lowest float with these upper 16 bits.
        t[i] = static_cast<std::int32_t>(linear_to_srgb_byte(std::bit_cast<float>(top << 16)));
    }
    return t;
}();

const std::array<float, 256> kSrgbEncodeNext = [] {
    std::array<float, 256> t{};
    for (std::size_t b = 0; b < 255; ++b) t[b] = kSrgbEncodeThreshold[b + 1];
    // No byte follows 255, so this bound lies above the whole 0..1 range.
    t[255] = 2.0f;
    return t;
}();

}  // namespace zunt::canvas
