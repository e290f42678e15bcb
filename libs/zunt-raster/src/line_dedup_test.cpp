// The flat segment set against a reference set: growth, repeats, clearing and reserving.
#include "zunt/raster/line_dedup.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zunt::raster
