#include "zunt/body/grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zunt::body {
namespace {

std::size_t index_of(const GridSpec& g, std::size_t x, std::size_t y, std::size_t z) {
    return (z * g.ny + y) * g.nx + x;
}

TEST(DistanceTransform, MatchesBruteForceOnRandomMasks) {
    const GridSpec grids[] = {
        {20, 20, 20, 0, 0, 0, 1}, {23, 17, 11, 0, 0, 0, 1}, {1, 9, 30, 0, 0, 0, 1}};
    std::mt19937 rng(12345);
    for (const GridSpec& g : grids) {
        SCOPED_TRACE(testing::Message() << g.nx << "x" << g.ny << "x" << g.nz);
        const std::size_t n = g.nx * g.ny * g.nz;
        Mask mask(n);
        std::vector<std::array<std::int64_t, 3>> set;
        for (std::size_t z = 0; z < g.nz; ++z)
            for (std::size_t y = 0; y < g.ny; ++y)
                for (std::size_t x = 0; x < g.nx; ++x)
                    if (rng() % 40 == 0) {
                        mask[index_of(g, x, y, z)] = 1;
                        set.push_back({std::int64_t(x), std::int64_t(y), std::int64_t(z)});
                    }
        ASSERT_GT(set.size(), 2u);
        const std::vector<float> d = distance_transform(mask, g);
        ASSERT_EQ(d.size(), n);
        for (std::size_t z = 0; z < g.nz; ++z)
            for (std::size_t y = 0; y < g.ny; ++y)
                for (std::size_t x = 0; x < g.nx; ++x) {
                    std::int64_t best = INT64_MAX;
                    for (const auto& s : set) {
                        const std::int64_t dx = s[0] - std::int64_t(x), dy = s[1] - std::int64_t(y),
                                           dz = s[2] - std::int64_t(z);
                        best = std::min(best, dx * dx + dy * dy + dz * dz);
                    }
                    ASSERT_EQ(d[index_of(g, x, y, z)], std::sqrt(static_cast<float>(best)))
                        << x << "," << y << "," << z;
                }
    }
}

TEST(DistanceTransform, EmptyMaskIsFarEverywhere) {
    const GridSpec g{5, 4, 3, 0, 0, 0, 1};
    for (float v : distance_transform(Mask(60, 0), g)) EXPECT_EQ(v, 1e10f);
    EXPECT_TRUE(distance_transform(Mask(59, 0), g).empty());
}

// A gap of up to 2·S clear samples between two set samples on a grid line closes after S passes.
TEST(MaskDilate, ClosesGapsOfTwiceTheCount) {
    const GridSpec g{16, 16, 16, 0, 0, 0, 1};
    for (std::uint64_t s : {1u, 3u})
        for (int axis = 0; axis < 3; ++axis)
            for (std::uint64_t gap : {2 * s, 2 * s + 1}) {
                SCOPED_TRACE(testing::Message() << "S " << s << " axis " << axis << " gap " << gap);
                auto at = [&](std::size_t t) {
                    std::size_t c[3] = {8, 8, 8};
                    c[axis] = t;
                    return index_of(g, c[0], c[1], c[2]);
                };
                Mask m(16 * 16 * 16, 0);
                m[at(2)] = 1;
                m[at(3 + gap)] = 1;
                mask_dilate(m, g, s);
                bool closed = true;
                for (std::size_t t = 3; t < 3 + gap; ++t) closed &= m[at(t)] == 1;
                EXPECT_EQ(closed, gap <= 2 * s);
            }
}

TEST(MaskDilate, GrowsByFaceNeighboursOnly) {
    const GridSpec g{9, 9, 9, 0, 0, 0, 1};
    const struct {
        std::uint64_t count;
        std::size_t want;  // samples within that many face steps of one sample
    } cases[] = {{0, 1}, {1, 7}, {2, 25}, {3, 63}};
    for (const auto& c : cases) {
        Mask m(729, 0);
        m[index_of(g, 4, 4, 4)] = 1;
        mask_dilate(m, g, c.count);
        std::size_t set = 0;
        for (std::uint8_t v : m) set += v;
        EXPECT_EQ(set, c.want) << c.count;
    }
    // At the grid's edge a neighbour outside the grid is ignored; a huge count stops once full.
    Mask m(729, 0);
    m[0] = 1;
    mask_dilate(m, g, 1);
    EXPECT_EQ(m[1] + m[9] + m[81], 3);
    mask_dilate(m, g, UINT64_MAX);
    for (std::uint8_t v : m) ASSERT_EQ(v, 1);
}

}  // namespace
}  // namespace zunt::body
