// The landscape, its patches and the background jobs.
#include "runtime/game3d/terrain.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace zunt::game3d {
namespace {

// Checks patch sizes, the repeating landscape, slope terms and background jobs. Grids are compared
// with direct terrain_height calls and with a patch one period away, so the formula's numbers
// aren't written out here. The job test runs real threads and waits for them by polling.
TEST(Terrain, PatchSides) {
    const struct {
        double spacing, half;
        std::optional<std::size_t> side;
    } cases[] = {
        {1.35, 36, 55}, {1.35, 0, 2}, {1.35, -5, 0}, {2, 1, 3},
        {0, 36, std::nullopt}, {0, 0, std::nullopt}, {0.01, 36, std::nullopt}, {0.036, 36, 2002},
    };
    for (const auto& c : cases) {
        // Spacing 1.35 and half 36: 72 / 1.35 = 53.3, floored to 53, plus 2 gives 55. Zero spacing
        // covers infinity and, with half 0, NaN; 0.01 asks for 7202 points, above the limit.
        const auto got = terrain_side(c.spacing, c.half);
        ASSERT_EQ(got.has_value(), c.side.has_value()) << c.spacing << " " << c.half;
        if (got) EXPECT_EQ(*got, *c.side) << c.spacing << " " << c.half;
        else EXPECT_EQ(got.error(), "grid too large");
    }
}

TEST(Terrain, PatchesRepeatWithTheWorldAndHaveUnitSlopes) {
    const TerrainGrid a = terrain_grid(0, 0, 1.35, 36, 55);
    const TerrainGrid b = terrain_grid(1440, 0, 1.35, 36, 55);
    ASSERT_EQ(a.heights.size(), 3025u);
    for (std::size_t i = 0; i < a.heights.size(); ++i) {
        // A tolerance is needed because positions a period apart round differently before they are
        // wrapped.
        EXPECT_NEAR(a.heights[i], b.heights[i], 1e-9);
        const double len = std::hypot(a.slope_x[i], a.slope_y[i], a.slope_z[i]);
        EXPECT_NEAR(len, 1.0, 1e-12);
        EXPECT_GT(a.slope_y[i], 0.0);
    }
    // Point (r, q) lies at (centre - half + r s, centre - half + q s).
    EXPECT_EQ(a.heights[3 * 55 + 7], terrain_height(-36 + 3 * 1.35, -36 + 7 * 1.35));
    // The slope's x term follows the heights along rows, with the height gradient's sign.
    const double gx = (a.heights[11 * 55 + 20] - a.heights[9 * 55 + 20]) / 2.7;
    // Dividing by slope_y cancels the unit length and leaves the plain gradient, taken above over
    // two spacings, 2.7.
    EXPECT_NEAR(a.slope_x[10 * 55 + 20] / a.slope_y[10 * 55 + 20], gx, 1e-12);
    const TerrainGrid two = terrain_grid(5, 6, 1.35, 0, 2);
    EXPECT_EQ(two.heights[0], terrain_height(5, 6));
    // With half 0 the patch starts at the centre itself, so index 3, row 1 and column 1, lies one
    // spacing further on both axes.
    EXPECT_EQ(two.heights[3], terrain_height(6.35, 7.35));
    const TerrainGrid none = terrain_grid(0, 0, 1.35, -1, 0);
    EXPECT_TRUE(none.heights.empty() && none.slope_x.empty() && none.slope_z.empty());
}

TEST(Terrain, TheLandscapeRepeatsEvery1440Units) {
    // Exact equality holds because these whole numbers wrap to 720 without rounding.
    EXPECT_EQ(terrain_height(0, 0), terrain_height(1440, -1440));
    EXPECT_TRUE(std::isfinite(terrain_height(1e12, -1e12)));
}

TEST(Terrain, JobsFinishInTheBackgroundAndStay) {
    auto jobs = std::make_shared<TerrainJobs>();
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const std::string id = terrain_job_start(jobs, 0, 0, 1.35, 36, 55);
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        ids.insert(id);
    }
    // A set drops duplicates, so three entries mean three different ids.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_FALSE(terrain_job_poll(*jobs, "nothing"));
    for (const std::string& id : ids) {
        std::optional<TerrainGrid> g;
        // Sleeps 5 ms between polls, about 10 seconds in total before the test gives up on a job.
        for (int tries = 0; tries < 2000 && !g; ++tries) {
            g = terrain_job_poll(*jobs, id);
            if (!g) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(g);
        EXPECT_EQ(g->heights.size(), 3025u);
        // A second poll must find the same grid, since polling copies and doesn't remove.
        const auto again = terrain_job_poll(*jobs, id);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->heights, g->heights);
    }
}

}  // namespace
}  // namespace zunt::game3d
