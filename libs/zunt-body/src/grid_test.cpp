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

// Every sample within the radius of a set sample (or of its cell's centre), by brute force.
Mask ball_by_brute_force(const Mask& m, const GridSpec& g, double r, bool centred) {
    Mask out = m;
    const double shift = centred ? 0.5 : 0.0;
    for (std::size_t s = 0; s < m.size(); ++s) {
        if (!m[s]) continue;
        const double sx = double(s % g.nx) + shift, sy = double(s / g.nx % g.ny) + shift,
                     sz = double(s / g.nx / g.ny) + shift;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const double dx = double(i % g.nx) - sx, dy = double(i / g.nx % g.ny) - sy,
                         dz = double(i / g.nx / g.ny) - sz;
            if (dx * dx + dy * dy + dz * dz <= r * r) out[i] = 1;
        }
    }
    return out;
}

TEST(MaskDilateBall, MatchesBruteForceInEveryDirection) {
    const GridSpec grids[] = {{13, 11, 9, 0, 0, 0, 1}, {1, 7, 16, 0, 0, 0, 1}};
    std::mt19937 rng(777);
    for (const GridSpec& g : grids)
        for (double r : {0.0, 0.5, 1.0, 1.5, 2.9, 3.0, 4.0, 8.0})
            for (bool centred : {false, true}) {
                SCOPED_TRACE(testing::Message() << g.nx << "x" << g.ny << "x" << g.nz << " r " << r
                                                << (centred ? " centred" : ""));
                Mask m(g.nx * g.ny * g.nz, 0);
                for (auto& v : m) v = rng() % 97 == 0;
                m[index_of(g, 0, g.ny - 1, g.nz / 2)] = 1;  // a sample on the grid's faces
                const Mask want = ball_by_brute_force(m, g, r, centred);
                mask_dilate_ball(m, g, r, centred);
                ASSERT_EQ(m, want);
            }
}

// From one sample, a ball of radius 3 holds the 123 samples within 3 (a face-neighbour dilation
// three times would hold 63, reaching only 3/√3 along the diagonals); around a cell's centre it
// holds the 8 corners of the cell at radius 1, and a set sample stays set at any radius.
TEST(MaskDilateBall, GrowsAlikeAlongAxesAndDiagonals) {
    const GridSpec g{11, 11, 11, 0, 0, 0, 1};
    const struct {
        double r;
        bool centred;
        std::size_t want;
    } cases[] = {{3, false, 123}, {1, true, 8}, {0.8, true, 1}};
    for (const auto& c : cases) {
        Mask m(1331, 0);
        m[index_of(g, 5, 5, 5)] = 1;
        mask_dilate_ball(m, g, c.r, c.centred);
        std::size_t set = 0;
        for (std::uint8_t v : m) set += v;
        EXPECT_EQ(set, c.want) << c.r;
        EXPECT_EQ(m[index_of(g, 7, 7, 6)], c.r == 3) << c.r;  // distance 3 along a diagonal
    }
    // A radius beyond the grid sets every sample; a mask of the wrong size or a NaN radius is left.
    Mask m(1331, 0);
    m[0] = 1;
    mask_dilate_ball(m, g, NAN, false);
    EXPECT_EQ(m[1], 0);
    mask_dilate_ball(m, g, 1e300, true);
    for (std::uint8_t v : m) ASSERT_EQ(v, 1);
    Mask small(10, 0);
    small[0] = 1;
    mask_dilate_ball(small, g, 2, false);
    EXPECT_EQ(small[1], 0);
}

}  // namespace
}  // namespace zunt::body
