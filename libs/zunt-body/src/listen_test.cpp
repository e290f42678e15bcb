/*
 * Checks the listening plan against small hand-made meshes whose results can be worked out on
 * paper. The plan tests cover refusals, rounding and clamping of the run's numbers, and the
 * placement of grid, ears and mouth. The last test feeds a plan's grid to listen_solid and probes
 * the mask at chosen points. Parameters are written straight into the map, so values outside the
 * usual ranges reach the plan.
 */
#include "zunt/body/listen.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zunt::body {
namespace {

// The plan reads only the positions and whether there are indices, so one token triangle is
// enough, whatever the number of vertices.
BodyMesh cloud(std::vector<float> positions) {
    BodyMesh m;
    m.positions = std::move(positions);
    m.indices = {0, 1, 2};
    return m;
}

// One metre tall. The first two vertices fall in the head region (y at least 0.88, |x| under
// 0.12); the third is high enough but too far out, and the fourth is the foot. Tests copy it
// before changing it.
const BodyMesh kFigure = cloud({0.1f, 1, 0.1f, -0.03f, 0.95f, 0.12f, 0.5f, 1, 0, 0, 0, 0});

TEST(ListenPlan, Failures) {
    const BodyParams d = body_params_default();
    EXPECT_EQ(listen_plan(nullptr, d).error(), "no mesh to listen to; preview a body or simulate first");
    BodyMesh m = kFigure;
    m.indices.clear();
    EXPECT_EQ(listen_plan(&m, d).error(), "no mesh to listen to; preview a body or simulate first");
    m = kFigure;
    m.positions.clear();
    EXPECT_EQ(listen_plan(&m, d).error(), "mesh has no vertices");
    // 100 m across: far over 20,000,000 cells; coordinates so large that the cell counts'
    // product would wrap around must fail the same way.
    for (float far : {100.0f, 1e30f, INFINITY}) {
        // At 100 m each axis needs about 2450 nodes, some 1.5e10 in all. At 1e30 a single axis
        // already exceeds 64 bits, which exercises the saturating count and product.
        const BodyMesh big = cloud({0, 0, 0, far, far, far, 0, 1, 0});
        EXPECT_EQ(listen_plan(&big, d).error(), "signature grid is too large; lower sig_sr") << far;
    }
}

TEST(ListenPlan, StepsRateAndExcitation) {
    const struct {
        double dur, sr, excite;
        std::uint64_t total;
        std::uint32_t rate;
        std::uint8_t code;
    } cases[] = {
        {0.5, 16000, 1, 8000, 16000, 1},  // the defaults
        {0.001, 16000, 1.6, 64, 16000, 2},
        {0.1, 8000, -1, 800, 8000, 0},
        {2, 32000.4, 300, 64001, 32000, 255},
    };
    for (const auto& c : cases) {
        // Raw values, past the parameter table's ranges.
        BodyParams p = body_params_default();
        // The rows in turn: 0.001 s gives 16 steps, raised to 64; excitation 1.6 rounds to 2 and
        // -1 clamps to 0; 2 s at 32000.4 Hz is 64000.8 steps, rounded to 64001, while the rate
        // itself rounds to 32000.
        p["sig_dur"] = c.dur;
        p["sig_sr"] = c.sr;
        p["sig_excite"] = c.excite;
        const auto plan = listen_plan(&kFigure, p);
        ASSERT_TRUE(plan) << plan.error();
        EXPECT_EQ(plan->total, c.total) << c.dur;
        EXPECT_EQ(plan->sample_rate, c.rate) << c.sr;
        EXPECT_EQ(plan->excite, c.code) << c.excite;
    }
}

TEST(ListenPlan, GridHeadEarsAndMouth) {
    const auto plan = listen_plan(&kFigure, body_params_default());
    ASSERT_TRUE(plan);
    // The same formula as the plan's, with the default 343 m/s and 16000 Hz written out.
    const float h = 343.0f * (1.0f / 16000) * std::sqrt(3.0f) / 0.9f;
    EXPECT_FLOAT_EQ(plan->grid.h, h);
    EXPECT_FLOAT_EQ(plan->grid.ox, -0.03f - 14 * h);
    EXPECT_FLOAT_EQ(plan->grid.oy, -14 * h);
    // The two bounds pin nx to the smallest count that covers the padded width: 0.53 / h + 28 is
    // about 40.8, so 41 cells and 42 nodes. The small slack absorbs float rounding.
    EXPECT_GE(static_cast<float>(plan->grid.nx - 1) * h, 0.53f + 28 * h - 1e-5f);
    EXPECT_LE(static_cast<float>(plan->grid.nx - 2) * h, 0.53f + 28 * h);
    EXPECT_FLOAT_EQ(plan->dt, 1.0f / 16000);
    // The head: the two top vertices near x = 0 (not the one at x = 0.5).
    const float cx = 0.035f, cz = 0.11f, half = 0.065f;
    // cx is the mean of 0.1 and -0.03, and half the larger distance from it, 0.065, which beats
    // the 0.05 minimum. Each ear sits 3 cm beyond that.
    EXPECT_FLOAT_EQ(plan->ears[0][0], cx + half + 0.03f);
    EXPECT_FLOAT_EQ(plan->ears[1][0], cx - half - 0.03f);
    EXPECT_FLOAT_EQ(plan->ears[0][1], 0.94f);
    EXPECT_FLOAT_EQ(plan->ears[1][2], cz);
    const BodySource& m = plan->mouth;
    EXPECT_EQ(m.name, "mouth");
    EXPECT_FLOAT_EQ(m.x, cx);
    EXPECT_FLOAT_EQ(m.y, 0.925f);
    // The front is cz + 0.05 = 0.16, since the foremost head vertex reaches only 0.12; the mouth
    // is 4 cm ahead of it.
    EXPECT_FLOAT_EQ(m.z, 0.16f + 0.04f);
    EXPECT_EQ(m.wave, 2);
    EXPECT_EQ(m.freq, 1000);
    EXPECT_FLOAT_EQ(m.duration, 0.02f);

    // No vertex near the middle plane at the top: the head at x = 0, mid-depth, 0.05 H wide.
    const BodyMesh off = cloud({0.5f, 1, 0, -0.5f, 1, 0.2f, 0, 0, -0.2f});
    const auto fallback = listen_plan(&off, body_params_default());
    ASSERT_TRUE(fallback);
    // Half-width 0.05 plus the 0.03 gap.
    EXPECT_FLOAT_EQ(fallback->ears[0][0], 0.08f);
    EXPECT_FLOAT_EQ(fallback->ears[1][0], -0.08f);
    EXPECT_FLOAT_EQ(fallback->ears[0][2], 0.0f);
    EXPECT_FLOAT_EQ(fallback->mouth.x, 0.0f);
    EXPECT_FLOAT_EQ(fallback->mouth.z, 0.09f);
}

TEST(ListenPlan, TheSolidMaskIsTheInsideOfTheMesh) {
    // An octahedron of radius 0.3 about (0, 0.3, 0), faces wound outward.
    BodyMesh m;
    m.positions = {0.3f, 0.3f, 0, -0.3f, 0.3f, 0, 0, 0.6f, 0, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0.3f, -0.3f};
    for (std::uint32_t x : {0u, 1u})
        for (std::uint32_t y : {2u, 3u})
            for (std::uint32_t z : {4u, 5u}) {
                // Mirroring a face across one axis reverses its winding. Faces with an even number
                // of negative directions keep the order x, y, z; the others swap y and z to stay
                // outward.
                const bool even = (x == 0) == (y == 2) ? z == 4 : z == 5;
                m.indices.insert(m.indices.end(), {x, even ? y : z, even ? z : y});
            }
    m.indices.insert(m.indices.end(), {0, 1, 99});  // out of range: left out
    const auto plan = listen_plan(&m, body_params_default());
    ASSERT_TRUE(plan);
    const auto solid = listen_solid(m, plan->grid);
    ASSERT_TRUE(solid) << solid.error();
    const GridSpec& g = plan->grid;
    ASSERT_EQ(solid->size(), g.nx * g.ny * g.nz);
    // Reads the mask at the node nearest to a point; x runs fastest, then y, then z.
    const auto at = [&](float x, float y, float z) {
        const auto i = static_cast<std::uint64_t>(std::lround((x - g.ox) / g.h));
        const auto j = static_cast<std::uint64_t>(std::lround((y - g.oy) / g.h));
        const auto k = static_cast<std::uint64_t>(std::lround((z - g.oz) / g.h));
        return (*solid)[(k * g.ny + j) * g.nx + i];
    };
    // A point is inside when its axis distances from the centre sum to less than 0.3. The second
    // point sums to 0.15; the third sums to 0.75 although it lies within the bounding box, so a
    // mask of the box alone would fail here.
    EXPECT_EQ(at(0, 0.3f, 0), 1);
    EXPECT_EQ(at(0.05f, 0.35f, 0.05f), 1);
    EXPECT_EQ(at(0.25f, 0.55f, 0.25f), 0);
    EXPECT_EQ(at(0, 0.3f, 0.45f), 0);
    // The grid's first corner lies 14 cells outside the mesh on each axis.
    EXPECT_EQ((*solid)[0], 0);
}

}  // namespace
}  // namespace zunt::body
