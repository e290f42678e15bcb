#include "zunt/canvas/srgb.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace zunt::canvas {
namespace {

TEST(Srgb, DecodeTableMatchesFormulaBitForBit) {
    for (std::uint32_t b = 0; b < 256; ++b)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(kSrgbToLinear[b]),
                  std::bit_cast<std::uint32_t>(srgb_decode_formula(static_cast<float>(b) / 255.0f)))
            << b;
}

TEST(Srgb, EachEncodeThresholdIsTheFirstFloatOfItsByte) {
    EXPECT_EQ(kSrgbEncodeThreshold[0], 0.0f);
    for (std::uint32_t b = 1; b < 256; ++b) {
        const float t = kSrgbEncodeThreshold[b];
        ASSERT_GT(t, kSrgbEncodeThreshold[b - 1]) << b;
        EXPECT_GE(srgb_encode_byte_formula(t), b) << b;
        EXPECT_LT(srgb_encode_byte_formula(std::nextafter(t, 0.0f)), b) << b;
    }
}

TEST(Srgb, TableEncodingAgreesWithFormulaAcrossTheRange) {
    // Every 4099th f32 of 0..1 plus the values around each threshold.
    for (std::uint32_t bits = 0; bits <= 0x3f800000u; bits += 4099) {
        const float v = std::bit_cast<float>(bits);
        ASSERT_EQ(linear_to_srgb_byte(v), srgb_encode_byte_formula(v)) << v;
    }
    for (float t : kSrgbEncodeThreshold)
        for (float v : {std::nextafter(t, 0.0f), t, std::nextafter(t, 2.0f)})
            ASSERT_EQ(linear_to_srgb_byte(v), srgb_encode_byte_formula(v)) << v;
    EXPECT_EQ(linear_to_srgb_byte(-1.0f), 0u);
    EXPECT_EQ(linear_to_srgb_byte(2.0f), 255u);
    EXPECT_EQ(linear_to_srgb_byte(std::nanf("")), 0u);
}

// The bucket encoding is exact when each bucket starts at its own byte and holds at most one
// threshold, and nothing below the first bucket encodes above 0.
TEST(Srgb, EachEncodeBucketHoldsAtMostOneThreshold) {
    ASSERT_GE(kSrgbEncodeThreshold[1], std::bit_cast<float>(kSrgbBucketFirst << 16));
    for (std::size_t i = 0; i < kSrgbBuckets; ++i) {
        const auto top =
            static_cast<std::uint32_t>(kSrgbBucketFirst + static_cast<std::int32_t>(i));
        const float first = std::bit_cast<float>(top << 16);
        const float next_first = std::bit_cast<float>((top + 1) << 16);
        const std::uint32_t lo = linear_to_srgb_byte(first);
        ASSERT_EQ(kSrgbEncodeBucket[i], static_cast<std::int32_t>(lo)) << i;
        ASSERT_EQ(kSrgbEncodeNext[lo], lo < 255 ? kSrgbEncodeThreshold[lo + 1] : 2.0f) << i;
        // The bucket ends just below the next one.
        ASSERT_LE(linear_to_srgb_byte(std::nextafter(next_first, 0.0f)), lo + 1) << i;
    }
}

TEST(Srgb, EveryByteSurvivesARoundTrip) {
    for (std::uint32_t b = 0; b < 256; ++b) EXPECT_EQ(linear_to_srgb_byte(kSrgbToLinear[b]), b);
}

}  // namespace
}  // namespace zunt::canvas
