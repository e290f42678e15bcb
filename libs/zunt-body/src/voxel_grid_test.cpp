#include "zunt/body/voxel_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zunt::body {
namespace {

const VoxelGrid kGrid{4, 3, 5, -1.0f, 0.5f, 2.0f, 0.5f};

// A field linear in each axis, which trilinear blending reproduces.
std::vector<float> linear_field(const VoxelGrid& g) {
    std::vector<float> v;
    for (std::uint64_t z = 0; z < g.nz; ++z)
        for (std::uint64_t y = 0; y < g.ny; ++y)
            for (std::uint64_t x = 0; x < g.nx; ++x)
                v.push_back(static_cast<float>(x) + 10.0f * static_cast<float>(y) +
                            100.0f * static_cast<float>(z));
    return v;
}

TEST(Grid, StencilCornersAndWeights) {
    // (x, y, z) in grid units (1.25, 0.5, 3.75): corners x 1..2, y 0..1, z 3..4.
    const GridStencil s = grid_stencil(kGrid, {-1.0f + 0.625f, 0.75f, 3.875f});
    const std::uint64_t x0 = 1, y0 = 0, z0 = 3;
    float sum = 0;
    for (int c = 0; c < 8; ++c) {
        const std::uint64_t x = x0 + (c & 1), y = y0 + ((c >> 1) & 1), z = z0 + ((c >> 2) & 1);
        EXPECT_EQ(s.index[c], x + 4 * (y + 3 * z)) << c;
        const float want = ((c & 1) ? 0.25f : 0.75f) * ((c & 2) ? 0.5f : 0.5f) *
                           ((c & 4) ? 0.75f : 0.25f);
        EXPECT_FLOAT_EQ(s.weight[c], want) << c;
        sum += s.weight[c];
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
    const std::vector<float> f = linear_field(kGrid);
    EXPECT_NEAR(stencil_read(s, f), 1.25f + 5.0f + 375.0f, 1e-4);
}

TEST(Grid, PositionsOutsideOrNotFiniteStayInside) {
    const std::vector<float> f = linear_field(kGrid);
    const struct {
        std::array<float, 3> pos;  // grid units
        float want;                // the field's value at the clamped position
    } cases[] = {
        {{-5, -5, -5}, 0},
        {{50, 50, 50}, 3 + 20 + 400},
        {{NAN, 1, 1}, 110},
        {{INFINITY, -INFINITY, NAN}, 0},
        {{1.5f, 2, 4}, 1.5f + 20 + 400},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(grid_sample(kGrid, f, c.pos), c.want, 1e-3) << c.pos[0];
        const std::array<float, 3> world = {kGrid.ox + c.pos[0] * kGrid.h,
                                            kGrid.oy + c.pos[1] * kGrid.h,
                                            kGrid.oz + c.pos[2] * kGrid.h};
        const GridStencil s = grid_stencil(kGrid, world);
        for (std::uint64_t i : s.index) EXPECT_LT(i, f.size());
        // The stencil stops 0.001 short of the last node.
        EXPECT_NEAR(stencil_read(s, f), c.want, 0.12) << c.pos[0];
    }
}

TEST(Grid, SampleOfAShortFieldOrAnEmptyGridIsZero) {
    // A detail base without a level set, or a field cut short, reads nothing outside its array.
    const std::vector<float> f = linear_field(kGrid);
    EXPECT_EQ(grid_sample(kGrid, std::span(f).first(f.size() - 1), {1, 1, 1}), 0.0f);
    EXPECT_EQ(grid_sample(VoxelGrid{}, {}, {0, 0, 0}), 0.0f);
    EXPECT_EQ(grid_sample(VoxelGrid{4, 0, 4, 0, 0, 0, 1}, f, {0, 0, 0}), 0.0f);
}

}  // namespace
}  // namespace zunt::body
