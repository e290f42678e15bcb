// The flat segment set against a reference set: growth, repeats, clearing and reserving.
#include "zunt/raster/line_dedup.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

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

}  // namespace
}  // namespace zunt::raster
