// The terrain builtins as scripts call them: what is refused before any job starts.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "runtime/game3d/state.hpp"

namespace zunt {
namespace {

using namespace family_test;

TEST(Game3dTerrain, BadRequestsStartNoJob) {
    Interp st;
    const Case cases[] = {
        {"terrain_grid_start(\"north\")", err("cannot convert 'north' to number")},
        {"terrain_grid_start(0, 0, 0)", err("terrain_grid_start: grid too large")},
        {"terrain_grid_start(0, 0, 0.001)", err("terrain_grid_start: grid too large")},
        {"terrain_grid_poll()", ok("[]")},
        {"len(terrain_grid_start(0, 0, 1, -3))", ok("32")},  // a job with an empty grid
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    const auto& jobs = game3d::game3d_of(st).terrain;
    std::lock_guard guard(jobs->lock);
    EXPECT_EQ(jobs->jobs.size(), 1u);
}

}  // namespace
}  // namespace zunt
