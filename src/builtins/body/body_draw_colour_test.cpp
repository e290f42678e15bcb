// The run colourings of the body's surface give the plain formula's bits for every triangle,
// whatever the run's length and whatever the sums: not numbers, infinite, zero, tiny, facing away.
#include "builtins/body/body_draw_colour.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zunt::body_builtins {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();
const std::uint32_t kBases[] = {0xc86432, 0xffffff, 0x000000, 0x01ff80};

// Lengths around and between the lane width, so that every lane position meets every value and
// runs end with 0 to 3 triangles for the plain formula.
const std::size_t kLengths[] = {0, 1, 3, 4, 5, 8, 11, 37};

TEST(BodyDrawColour, NormalRunsMatchThePlainFormula) {
    const std::vector<raster::Vec3> values = {{0, 0, 0},
                                              {-0.0f, -0.0f, -0.0f},
                                              {kNaN, 0, 1},
                                              {0, kNaN, 0},
                                              {0, 0, kNaN},
                                              {kInf, 0, 0},
                                              {kInf, -kInf, 1},
                                              {0, 0, -kInf},
                                              {kTiny, 0, 0},
                                              {1e-10f, -1e-10f, 0},
                                              {3e38f, 3e38f, 3e38f},
                                              {0.4f, -0.7f, -0.6f},  // toward the key light
                                              {-0.4f, 0.7f, 0.6f},   // facing away
                                              {1, 2, 3},
                                              {-3, 0.5f, 2},
                                              {0.398015f, -0.696526f, -0.597022f},
                                              {2.5f, -1.0f, 0.25f},
                                              {-1, -1, -1},
                                              {0.5f, 0.5f, 0.5f}};
    for (const int mode : {3, 4})
        for (const std::uint32_t base : kBases)
            for (const std::size_t length : kLengths) {
                std::vector<raster::Vec3> sums;
                for (std::size_t k = 0; k < length; ++k)
                    sums.push_back(values[(k * 7 + length) % values.size()]);
                std::vector<std::uint32_t> out(length, 0xdeadbeef);
                normal_colours(mode, base, sums, out);
                for (std::size_t k = 0; k < length; ++k)
                    EXPECT_EQ(out[k], normal_colour(mode, base, sums[k]))
                        << "mode " << mode << " base " << base << " sum " << sums[k][0] << " "
                        << sums[k][1] << " " << sums[k][2];
            }
}

TEST(BodyDrawColour, DisplacementRunsMatchThePlainFormula) {
    const std::vector<float> values = {0,      -0.0f, kNaN,   -kNaN, kInf,  -kInf, kTiny,
                                       -kTiny, 1,     -1,     2.99f, 3,     3.01f, -30,
                                       29,     0.5f,  -0.25f, 1e30f, -1e30f};
    for (const float range : {10.0f, 0.01f, 1.0f})
        for (const std::uint32_t base : kBases)
            for (const std::size_t length : kLengths) {
                std::vector<float> sums;
                for (std::size_t k = 0; k < length; ++k)
                    sums.push_back(values[(k * 5 + length) % values.size()]);
                std::vector<std::uint32_t> out(length, 0xdeadbeef);
                displacement_colours(base, range, sums, out);
                for (std::size_t k = 0; k < length; ++k)
                    EXPECT_EQ(out[k], displacement_colour(base, sums[k] / (3.0f * range)))
                        << "range " << range << " base " << base << " sum " << sums[k];
            }
}

// The formulas themselves at known points: full light, no light, halfway to warm and to cool.
TEST(BodyDrawColour, PlainFormulasAtKnownPoints) {
    // Facing the key light the intensity rounds to just under 1, and the channels truncate.
    EXPECT_EQ(normal_colour(4, 0xc86432, {0.398015f, -0.696526f, -0.597022f}), 0xc76331u);
    EXPECT_EQ(normal_colour(4, 0xc86432, {0, 0, 0}), 0x1c0e07u);
    EXPECT_EQ(normal_colour(3, 0, {0, 0, 0}), 0x7f7f7fu);
    EXPECT_EQ(normal_colour(3, 0, {kNaN, 2, -2}), 0u);  // the length is not a number
    EXPECT_EQ(displacement_colour(0xc86432, 0.5f), 0xe3622du);
    EXPECT_EQ(displacement_colour(0xc86432, -0.5f), 0x826e98u);
    EXPECT_EQ(displacement_colour(0xc86432, kNaN), 0u);
}

}  // namespace
}  // namespace zunt::body_builtins
