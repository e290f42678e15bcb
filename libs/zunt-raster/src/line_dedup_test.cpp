// The flat segment set against a reference set: growth, repeats, clearing and reserving.
#include "zunt/raster/line_dedup.hpp"

#include <gtest/gtest.h>

#include "zunt/canvas/convert.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace zunt::raster {
namespace {

TEST(LineDedupSet, AgreesWithAReferenceSet) {
    std::mt19937_64 rng(7);
    // Keys from a small grid so that repeats are common, the extreme 48-bit key included.
    auto key = [&rng] {
        const std::uint64_t field = 0xffff;
        const std::uint64_t a = rng() % 40, b = rng() % 40;
        return LineDedupKey{a == 0 ? (field << 32 | field << 16 | field) : a << 16, b};
    };
    LineDedupSet set;
    std::set<std::pair<std::uint64_t, std::uint64_t>> want;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const LineDedupKey k = key();
            ASSERT_EQ(set.insert(k), want.insert({k.lo, k.hi}).second) << i;
            if (i == 1000) set.reserve(5000);  // growing keeps what is there
        }
        EXPECT_EQ(set.size(), want.size());
        set.clear();
        want.clear();
        EXPECT_EQ(set.size(), 0u);
    }
}

// Batches of every length, with repeats inside a batch and across batches, tell the same as one
// insert at a time, and the table grows in the middle of a batch.
TEST(LineDedupSet, BatchesAgreeWithSingleInserts) {
    std::mt19937_64 rng(11);
    LineDedupSet one, batched;
    for (const std::size_t length : {0, 1, 2, 63, 64, 65, 200, 1000, 7}) {
        std::vector<LineDedupKey> keys;
        for (std::size_t i = 0; i < length; ++i)
            keys.push_back(LineDedupKey::of(rng() % 300, rng() % 300));
        std::vector<std::uint8_t> fresh(length, 9);
        batched.insert_batch(keys, fresh);
        for (std::size_t i = 0; i < length; ++i)
            ASSERT_EQ(fresh[i], one.insert(keys[i]) ? 1 : 0) << length << " " << i;
        EXPECT_EQ(batched.size(), one.size());
    }
    EXPECT_EQ(LineDedupKey::of(5, 3), (LineDedupKey{3, 5}));
}

// The field as the library's rounding gives it.
std::uint64_t field_by_round(float v) {
    const std::int32_t q = std::clamp(canvas::round_sat<std::int32_t>(v * 64.0f), -32768, 32767);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(q));
}

// Every float near a whole or half step of the grid (a few steps either way), across the field
// and past both its ends, the special values, and a spread over all bit patterns.
TEST(LineDedupField, RoundsAsTheLibraryDoes) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> cases = {0.0f,
                                -0.0f,
                                inf,
                                -inf,
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(),
                                1e30f,
                                -1e30f,
                                std::numeric_limits<float>::denorm_min(),
                                0x1.fffffep-8f};
    for (int half = -2 * 33000; half <= 2 * 33000; ++half) {
        float v = static_cast<float>(half) / 128.0f;
        for (int i = 0; i < 4; ++i) v = std::nextafter(v, -inf);
        for (int i = 0; i < 9; ++i, v = std::nextafter(v, inf)) cases.push_back(v);
    }
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 997)
        cases.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    for (const float v : cases)
        ASSERT_EQ(line_dedup_field(v), field_by_round(v)) << std::hexfloat << v;
    EXPECT_EQ(line_dedup_point_key(1.0f, -1.0f / 64.0f, 0.5f / 64.0f), 0x40'ffff'0001u);
}

}  // namespace
}  // namespace zunt::raster
