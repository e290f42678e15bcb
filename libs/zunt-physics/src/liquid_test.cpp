// The liquid grid against the values its model fixes: the sizes it is made with, the splat's cone
// and its hard edges, a flow wrapping round the edges, the mixing measure, the cell colours with
// and without rainbow, hostile sizes and numbers, and the parallel step matching the serial one.
#include "zunt/physics/liquid.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::physics {
namespace {

// ASSERT macros need a void function, so this helper can only record a failure and then unwraps
// the result regardless. Callers must pass sizes that liquid_new accepts.
LiquidGrid grid(std::uint64_t w, std::uint64_t h) {
    Result<LiquidGrid> g = liquid_new(w, h);
    EXPECT_TRUE(g.has_value());
    return std::move(*g);
}

// Row-major lookup without wrapping: on a 32-wide grid (10, 8) is element 8 * 32 + 10 = 266. The
// caller keeps x and y inside the grid.
float at(const LiquidGrid& g, const std::vector<float>& f, std::uint64_t x, std::uint64_t y) {
    return f[y * g.width + x];
}

TEST(LiquidNew, RaisesSidesToTwoAndRefusesHugeGrids) {
    struct Case {
        std::uint64_t w, h, want_w, want_h;
    };
    // 2048 x 2048 gives 4194304 cells and is still accepted. 4194304 x 1 has the same count as
    // asked for, but raising its height to 2 doubles it to 8388608, so the limit has to be tested
    // after the raise. The refusal text also shows the raised sides.
    for (const Case& c : {Case{1, 0, 2, 2}, Case{64, 64, 64, 64}, Case{2048, 2048, 2048, 2048},
                          Case{4194304, 1, 4194304, 2 /* raised, then too large */}}) {
        Result<LiquidGrid> g = liquid_new(c.w, c.h);
        if (c.want_w * c.want_h > kLiquidMaxCells) {
            ASSERT_FALSE(g.has_value());
            EXPECT_EQ(g.error(), "grid too large (4194304 x 2 cells)");
            continue;
        }
        ASSERT_TRUE(g.has_value()) << c.w << " x " << c.h;
        EXPECT_EQ(g->width, c.want_w);
        EXPECT_EQ(g->height, c.want_h);
        EXPECT_EQ(g->density_a.size(), c.want_w * c.want_h);
        // The neighbour tables wrap: the column before 0 is the last one, and the row after the
        // last is 0.
        EXPECT_EQ(g->prev_col[0], c.want_w - 1);
        EXPECT_EQ(g->next_row[c.want_h - 1], 0u);
    }
    // Sides whose product does not fit 64 bits: 2^32 x 2^32 wraps to 0 and the all-ones pair wraps
    // to 1, so a limit test on the plain product would let both through. 2^32 x 2 does not wrap,
    // and 2049 x 2048 is only one column over the accepted size.
    const std::uint64_t huge = std::uint64_t{1} << 32;
    for (auto [w, h] : {std::pair{huge, huge}, std::pair{huge, std::uint64_t{2}},
                        std::pair{std::uint64_t{2049}, std::uint64_t{2048}},
                        std::pair{~std::uint64_t{0}, ~std::uint64_t{0}}}) {
        Result<LiquidGrid> g = liquid_new(w, h);
        ASSERT_FALSE(g.has_value()) << w << " x " << h;
        EXPECT_EQ(g.error(), fmt::format("grid too large ({} x {} cells)", w, h));
    }
}

TEST(LiquidSplat, PoursAConeCutAtTheEdges) {
    LiquidGrid g = grid(32, 32);
    liquid_splat(g, 10.0f, 10.0f, 1, 1.0f, 4.0f);
    struct Cell {
        std::uint64_t x, y;
        float b;
    };
    // The cone gives amount * (1 - d / radius): (12, 10) lies 2 from the centre, so 1 - 2 / 4 =
    // 0.5. At d = 4 it has just reached 0, and (10, 15) at d = 5 must stay at 0 instead of going
    // negative.
    for (const Cell& c : {Cell{10, 10, 1.0f}, Cell{14, 10, 0.0f}, Cell{10, 15, 0.0f},
                          Cell{12, 10, 0.5f}, Cell{10, 8, 0.5f}, Cell{6, 10, 0.0f}})
        EXPECT_FLOAT_EQ(at(g, g.density_b, c.x, c.y), c.b) << c.x << ", " << c.y;
    for (float a : g.density_a) ASSERT_EQ(a, 0.0f);  // liquid 1 is B only

    // Any other liquid number pours A; a radius below 0.5 (or NaN) counts as 0.5.
    liquid_splat(g, 20.0f, 20.0f, 7, 2.0f, 0.1f);
    liquid_splat(g, 25.0f, 25.0f, -1, 1.0f, std::numeric_limits<float>::quiet_NaN());
    // The centre cell has d = 0 and takes the whole amount, whatever the radius. With the radius
    // held to 0.5, the neighbour at distance 1 gets nothing.
    EXPECT_FLOAT_EQ(at(g, g.density_a, 20, 20), 2.0f);
    EXPECT_FLOAT_EQ(at(g, g.density_a, 25, 25), 1.0f);
    EXPECT_EQ(at(g, g.density_a, 21, 20), 0.0f);

    // Past the right edge nothing reappears at the left.
    liquid_splat(g, 31.0f, 5.0f, 0, 1.0f, 4.0f);
    // Columns 0 to 3 would be 1 to 4 cells from the centre if the splat wrapped, and column 0
    // would then hold 0.75. Reads wrap round the edges, pours do not.
    EXPECT_FLOAT_EQ(at(g, g.density_a, 31, 5), 1.0f);
    EXPECT_FLOAT_EQ(at(g, g.density_a, 29, 5), 0.5f);
    for (std::uint64_t x = 0; x < 4; ++x) EXPECT_EQ(at(g, g.density_a, x, 5), 0.0f) << x;
}

TEST(LiquidSplat, HostileCentresChangeNothingOrStayFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Besides NaN and the infinities, 1e30 is finite but far beyond any integer cell index, so the
    // range of cells to visit has to be cut before it is converted.
    for (auto [x, y] : {std::pair{nan, 3.0f}, std::pair{inf, 3.0f}, std::pair{-inf, -inf},
                        std::pair{1e30f, 1e30f}, std::pair{-1e30f, 3.0f}}) {
        LiquidGrid g = grid(8, 8);
        liquid_splat(g, x, y, 0, 1.0f, 2.0f);
        for (float a : g.density_a) ASSERT_EQ(a, 0.0f) << x << ", " << y;
    }
    LiquidGrid g = grid(8, 8);
    liquid_splat(g, 3.0f, 3.0f, 0, 1.0f, inf);  // covers the grid with the cone's flat top
    // d / infinity is 0, so even the corners receive the full amount of 1.0.
    for (float a : g.density_a) ASSERT_EQ(a, 1.0f);
}

TEST(LiquidRead, BlendsAndWrapsAtEveryEdge) {
    LiquidGrid g = grid(4, 3);
    // Each cell holds its own index, y * 4 + x, so a blended value tells which cells were read.
    for (std::size_t i = 0; i < g.density_a.size(); ++i) g.density_a[i] = static_cast<float>(i);
    struct Case {
        float px, py, want;
    };
    // Traced through the indices: (1, 1.5) averages cells 5 and 9 to 7, (3.5, 0) averages 3 and 0
    // to 1.5, and (0, 2.5) averages 8 and 0 to 4. Whole cells outside wrap as well: (5, 4) is
    // column 1, row 1, and (-4, -3) is a full turn back to cell 0.
    for (const Case& c :
         {Case{1.0f, 1.0f, 5.0f}, Case{1.5f, 1.0f, 5.5f}, Case{1.0f, 1.5f, 7.0f},
          Case{3.5f, 0.0f, 1.5f},  // half-way from column 3 back to column 0
          Case{0.0f, 2.5f, 4.0f},  // half-way from row 2 back to row 0
          Case{-1.0f, 0.0f, 3.0f}, Case{5.0f, 4.0f, 5.0f}, Case{-4.0f, -3.0f, 0.0f}})
        EXPECT_FLOAT_EQ(liquid_read(g, g.density_a, c.px, c.py), c.want) << c.px << ", " << c.py;
    EXPECT_TRUE(std::isnan(liquid_read(g, g.density_a, std::numeric_limits<float>::infinity(), 0)));
}

// The step as the model states it, one field and one cell at a time with the neighbour tables.
void reference_step(LiquidGrid& g, float dt) {
    const std::uint64_t w = g.width, h = g.height;
    auto i = [&](std::uint64_t x, std::uint64_t y) { return y * w + x; };
    g.time += dt * 0.25f;
    for (std::uint64_t k = 0; k < w * h; ++k) {
        // B weighs 0.55 of A, and an empty cell feels no gravity. A cell with A = 1, gravity 60
        // and dt 0.016 gains 0.96 and keeps 0.95232 after the damping.
        const float c = g.density_a[k] + 0.55f * g.density_b[k];
        g.velocity_x[k] += g.gravity_x * c * dt;
        g.velocity_y[k] += g.gravity_y * c * dt;
        g.velocity_x[k] *= 0.992f;
        g.velocity_y[k] *= 0.992f;
    }
    // Takes out most of the flow's divergence: measure it, solve for a pressure that balances it,
    // then subtract the pressure's gradient. It runs twice per step and starts from zero pressure
    // each time, so nothing carries over from the run before.
    auto project = [&] {
        for (std::uint64_t y = 0; y < h; ++y)
            for (std::uint64_t x = 0; x < w; ++x) {
                g.divergence[i(x, y)] =
                    -0.5f * (g.velocity_x[i(g.next_col[x], y)] - g.velocity_x[i(g.prev_col[x], y)] +
                             g.velocity_y[i(x, g.next_row[y])] - g.velocity_y[i(x, g.prev_row[y])]);
                g.pressure[i(x, y)] = 0.0f;
            }
        // The sweeps work in place, so a cell mostly sees left and upper neighbours already
        // updated in the same sweep, while at column 0 and row 0 those neighbours wrap to cells
        // not yet updated. Another visiting order gives other floats and breaks the exact
        // comparison.
        for (int s = 0; s < 8; ++s)
            for (std::uint64_t y = 0; y < h; ++y)
                for (std::uint64_t x = 0; x < w; ++x)
                    g.pressure[i(x, y)] =
                        (g.divergence[i(x, y)] + g.pressure[i(g.prev_col[x], y)] +
                         g.pressure[i(g.next_col[x], y)] + g.pressure[i(x, g.prev_row[y])] +
                         g.pressure[i(x, g.next_row[y])]) *
                        0.25f;
        // Only finished pressures are read here, so the order of the cells does not matter in this
        // pass.
        for (std::uint64_t y = 0; y < h; ++y)
            for (std::uint64_t x = 0; x < w; ++x) {
                g.velocity_x[i(x, y)] -=
                    0.5f * (g.pressure[i(g.next_col[x], y)] - g.pressure[i(g.prev_col[x], y)]);
                g.velocity_y[i(x, y)] -=
                    0.5f * (g.pressure[i(x, g.next_row[y])] - g.pressure[i(x, g.prev_row[y])]);
            }
    };
    project();
    // Both components are copied before either is overwritten, so each cell traces back through
    // the velocity as it was before the move.
    g.scratch1 = g.velocity_x;
    g.scratch2 = g.velocity_y;
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x) {
            // Looks upstream: with a velocity of 20 and dt 0.05, column x takes the value found at
            // x - 1.
            const float px = static_cast<float>(x) - dt * g.scratch1[i(x, y)];
            const float py = static_cast<float>(y) - dt * g.scratch2[i(x, y)];
            g.velocity_x[i(x, y)] = liquid_read(g, g.scratch1, px, py);
            g.velocity_y[i(x, y)] = liquid_read(g, g.scratch2, px, py);
        }
    // Moving the velocity along itself brings divergence back, so it is projected again before it
    // carries the liquids.
    project();
    // The velocity copies are no longer needed, so their buffers now hold the old densities while
    // the new ones are written.
    for (auto [density, scratch] :
         {std::pair{&g.density_a, &g.scratch1}, std::pair{&g.density_b, &g.scratch2}}) {
        *scratch = *density;
        for (std::uint64_t y = 0; y < h; ++y)
            for (std::uint64_t x = 0; x < w; ++x)
                (*density)[i(x, y)] =
                    liquid_read(g, *scratch, static_cast<float>(x) - dt * g.velocity_x[i(x, y)],
                                static_cast<float>(y) - dt * g.velocity_y[i(x, y)]);
    }
    for (std::uint64_t k = 0; k < w * h; ++k) {
        g.density_a[k] = std::max(g.density_a[k] * 0.9995f, 0.0f);
        g.density_b[k] = std::max(g.density_b[k] * 0.9995f, 0.0f);
    }
}

TEST(LiquidStep, MatchesTheModelStepBitForBit) {
    struct Case {
        std::uint64_t w, h;
        float gx, gy;
    };
    // The small and odd sizes stress the wrapping: on 2 x 2 the previous and the next neighbour
    // are the same cell. Gravity varies in direction and sign.
    for (const Case& c : {Case{2, 2, 0, 60}, Case{3, 17, 5, 60}, Case{13, 9, -30, 20},
                          Case{40, 33, 10, 60}, Case{64, 8, 0, -60}}) {
        LiquidGrid fast = grid(c.w, c.h);
        fast.gravity_x = c.gx;
        fast.gravity_y = c.gy;
        const float fw = static_cast<float>(c.w), fh = static_cast<float>(c.h);
        // Centres and radii scale with the grid, and the added 1 keeps the radius above one cell
        // even at width 2, where it is 1.4.
        liquid_splat(fast, fw * 0.3f, fh * 0.4f, 0, 1.0f, fw * 0.2f + 1.0f);
        liquid_splat(fast, fw * 0.6f, fh * 0.5f, 1, 0.7f, fh * 0.2f + 1.0f);
        // Copied after the pours, so both grids start from identical state.
        LiquidGrid slow = fast;
        // dt cycles through 0.016, 0.032 and 0.048, so a result that fits only one step length
        // does not pass.
        for (int k = 0; k < 12; ++k) {
            liquid_step(fast, 0.016f * static_cast<float>(k % 3 + 1));
            reference_step(slow, 0.016f * static_cast<float>(k % 3 + 1));
        }
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // The vectors are compared with exact float equality. Regrouping the arithmetic in
        // liquid_step can change the rounding, so such a change has to be made in reference_step
        // as well.
        EXPECT_EQ(fast.velocity_x, slow.velocity_x);
        EXPECT_EQ(fast.velocity_y, slow.velocity_y);
        EXPECT_EQ(fast.density_a, slow.density_a);
        EXPECT_EQ(fast.density_b, slow.density_b);
        // Guards against a hollow match: two grids that had both lost their liquid would also be
        // equal.
        EXPECT_NE(fast.density_b, grid(c.w, c.h).density_b);
    }
}

TEST(LiquidStep, AFreshGridStaysEmpty) {
    LiquidGrid g = grid(16, 12);
    // Gravity acts only through the density, so without liquid there is nothing to set the grid
    // moving.
    for (int k = 0; k < 20; ++k) liquid_step(g, 0.016f);
    for (const std::vector<float>* f : {&g.velocity_x, &g.velocity_y, &g.density_a, &g.density_b})
        for (float v : *f) ASSERT_EQ(v, 0.0f);
    // The clock runs even on an empty grid, at a quarter of the time stepped: 20 * 0.016 * 0.25 =
    // 0.08.
    EXPECT_FLOAT_EQ(g.time, 20 * 0.016f * 0.25f);
    EXPECT_EQ(liquid_mix(g), 0.0f);
    EXPECT_EQ(liquid_cell_colour(g, 3, 3), 0x05060eu);
}

TEST(LiquidStep, FlowCarriesLiquidRoundTheRightEdge) {
    LiquidGrid g = grid(16, 8);
    g.gravity_y = 0.0f;
    for (float& v : g.velocity_x) v = 20.0f;  // uniform, so the projection leaves it alone
    for (std::uint64_t y = 0; y < 8; ++y) g.density_a[y * 16 + 15] = 1.0f;
    // Damping comes first, so the shift is 20 * 0.992 * 0.05 = 0.992 columns. Column 0 reads at
    // -0.992, which wraps to 15.008 and takes 0.992 of column 15. Column 15 reads at 14.008 and
    // keeps only 0.008 of its own liquid.
    liquid_step(g, 0.05f);  // about one column to the right
    for (std::uint64_t y = 0; y < 8; ++y) {
        EXPECT_GT(at(g, g.density_a, 0, y), 0.9f) << y;
        EXPECT_LT(at(g, g.density_a, 15, y), 0.1f) << y;
        EXPECT_FLOAT_EQ(at(g, g.velocity_x, 4, y), 20.0f * 0.992f);
    }
}

TEST(LiquidStep, GravityPullsTheLiquidDown) {
    LiquidGrid g = grid(32, 32);
    liquid_splat(g, 16.0f, 8.0f, 0, 1.0f, 4.0f);
    // Density-weighted mean row; the integer division i / g.width turns an index into its row. It
    // needs some liquid in the grid, or it divides by zero.
    auto mean_row = [&] {
        double sum = 0.0, mass = 0.0;
        for (std::uint64_t i = 0; i < g.density_a.size(); ++i) {
            sum += static_cast<double>(g.density_a[i]) * static_cast<double>(i / g.width);
            mass += g.density_a[i];
        }
        return sum / mass;
    };
    const double before = mean_row();
    for (int k = 0; k < 30; ++k) liquid_step(g, 0.016f);
    // Rows count downwards, so falling raises the mean, which starts at the splat's centre row, 8.
    EXPECT_GT(mean_row(), before + 0.5);
}

TEST(LiquidStep, HostileGravityLeavesNoLiquidAndNoCrash) {
    // 3e38 is finite but close to the largest float, so it tests values that can overflow on the
    // way, not just ones that begin as NaN or infinity.
    for (float gy :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f}) {
        LiquidGrid g = grid(8, 8);
        g.gravity_y = gy;
        liquid_splat(g, 4.0f, 4.0f, 0, 1.0f, 3.0f);
        for (int k = 0; k < 3; ++k) liquid_step(g, 0.016f);
        for (float a : g.density_a) ASSERT_FALSE(std::isnan(a)) << gy;
        // Colours are 0xRRGGBB, so the top byte has to stay clear whatever the densities became.
        EXPECT_EQ(liquid_cell_colour(g, 4, 4) >> 24, 0u);
    }
}

TEST(LiquidMix, CountsCellsHoldingBoth) {
    LiquidGrid g = grid(16, 16);
    // An empty grid has no cells to divide by and must give 0, not NaN.
    EXPECT_EQ(liquid_mix(g), 0.0f);
    liquid_splat(g, 4.0f, 4.0f, 0, 1.0f, 3.0f);
    liquid_splat(g, 12.0f, 12.0f, 1, 1.0f, 3.0f);
    EXPECT_EQ(liquid_mix(g), 0.0f);  // apart
    // Pours the other liquid with the same centre and radius, so the two cones cover exactly the
    // same cells.
    liquid_splat(g, 4.0f, 4.0f, 1, 1.0f, 3.0f);
    liquid_splat(g, 12.0f, 12.0f, 0, 1.0f, 3.0f);
    EXPECT_EQ(liquid_mix(g), 1.0f);  // together
    g.density_b[0] = 0.5f;           // one cell of B alone beside 2 x 25 shared ones (d < 2.94)
    // The measure is cells holding both over cells holding either: 50 shared and one of B alone
    // give 50 / 51.
    EXPECT_FLOAT_EQ(liquid_mix(g), 50.0f / 51.0f);
}

TEST(LiquidColour, BlendsTheTwoColoursOrDrawsTheRainbow) {
    LiquidGrid g = grid(4, 4);
    struct Case {
        float a, b;
        bool rainbow;
        std::uint32_t want;
    };
    // Channels are cut, not rounded: A's red is 5 + 40 * 0.999999, just under 45, hence 0x2c (44).
    // The even mix averages the two colours, so its red is 5 + 140, again cut to 144 = 0x90. A
    // negative density draws the same base colour as an empty cell.
    for (const Case& c : {
             Case{0.0f, 0.0f, false, 0x05060e},
             Case{0.005f, 0.004f, false, 0x05060e},  // l below 0.01
             Case{1.0f, 0.0f, false, 0x2c73f8},      // (40, 110, 235) x 0.999999, plus the base
             Case{0.0f, 3.0f, false, 0xf4b43a},      // B, held to 1
             Case{0.5f, 0.5f, false, 0x909499},
             Case{1.0f, 0.0f, true, 0xff0c0c},  // hue 0: red, lifted by 1 - 0.95
             Case{0.0f, 0.5f, true, 0x269f07},  // hue 0.3: sector 1, (X, t, 0) + 0.03125
             Case{-2.0f, 0.0f, true, 0x05060e},
         }) {
        g.density_a[0] = c.a;
        g.density_b[0] = c.b;
        g.rainbow = c.rainbow;
        EXPECT_EQ(liquid_cell_colour(g, 0, 0), c.want) << c.a << ", " << c.b << ", " << c.rainbow;
    }
    // Columns and rows past the grid read its last cell.
    g.rainbow = false;
    // Index 15 is column 3, row 3, the cell that both oversized coordinates must be held to. The
    // largest 64-bit row would overflow if it were multiplied by the width first.
    g.density_a[15] = 1.0f;
    EXPECT_EQ(liquid_cell_colour(g, 99, ~std::uint64_t{0}), 0x2c73f8u);
}

TEST(LiquidStepAll, MatchesSteppingOneByOne) {
    std::vector<LiquidGrid> serial;
    for (int k = 0; k < 5; ++k) {
        // The widths run from 24 to 56, so the grids differ in work and a result stored under the
        // wrong index shows up as a mismatch.
        serial.push_back(grid(24 + 8 * static_cast<std::uint64_t>(k), 20));
        liquid_splat(serial.back(), 6.0f + static_cast<float>(k), 5.0f, 0, 1.0f, 4.0f);
        liquid_splat(serial.back(), 12.0f, 9.0f, 1, 0.8f, 3.0f);
        serial.back().gravity_x = static_cast<float>(k) * 7.0f;
    }
    // Copied once the setup is complete, so both sets start equal and only the way of stepping
    // differs.
    std::vector<LiquidGrid> parallel = serial;
    canvas::set_worker_count(3);
    for (int step = 0; step < 6; ++step) {
        for (LiquidGrid& g : serial) liquid_step(g, 0.02f);
        liquid_step_all(parallel, 0.02f);
    }
    canvas::set_worker_count(0);
    for (std::size_t k = 0; k < serial.size(); ++k) {
        EXPECT_EQ(parallel[k].density_a, serial[k].density_a) << k;
        EXPECT_EQ(parallel[k].density_b, serial[k].density_b) << k;
        EXPECT_EQ(parallel[k].velocity_x, serial[k].velocity_x) << k;
        EXPECT_EQ(parallel[k].time, serial[k].time) << k;
    }
    // Shows that the liquid really moved; grids that stood still would match too.
    EXPECT_GT(*std::max_element(serial[0].velocity_y.begin(), serial[0].velocity_y.end()), 0.0f);
}

}  // namespace
}  // namespace zunt::physics
