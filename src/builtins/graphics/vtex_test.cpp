// Vector pattern builtins through the dispatcher: placement by the camera, counts, errors.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "zunt/raster/camera.hpp"

namespace zunt {

using namespace raster;

namespace {
using namespace family_test;

// Runs the pattern in a fresh interpreter with no window opened. The expected ends of the first
// line go through the state's own camera, so the test pins the world points (-2, 0, -2.5) and (-2,
// 0, 2.5) and the queue order, not fixed screen coordinates.
TEST(VectorPatternBuiltins, ToriiQueuesTwentyFiveLines) {
    Interp st;
    ASSERT_EQ(eval_in(st, "vtex_torii()"), ok("()"));
    const auto& cmds = gfx_of(st).draw_list.cmds;
    ASSERT_EQ(cmds.size(), 25u);
    const Camera cam = camera_of(gfx_of(st));
    const ViewPoint a = camera_world_to_view(cam, -2, 0, -2.5f);
    const ViewPoint b = camera_world_to_view(cam, -2, 0, 2.5f);
    const auto& first = std::get<LineSegment>(cmds[0].shape);
    EXPECT_FLOAT_EQ(first.x0, a.sx);
    EXPECT_FLOAT_EQ(first.y0, a.sy);
    EXPECT_FLOAT_EQ(first.x1, b.sx);
    EXPECT_FLOAT_EQ(first.y1, b.sy);
    EXPECT_EQ(cmds[0].color, 0x80ee12u);
}

// A star queues two lines per count: 2.9 truncates to 2 and gives 4, while -3 and NaN give none.
// Huge counts stop at 4096 for the star and at 256 by 256 for the rings; the cog still has its 46
// lines at count 0.
TEST(VectorPatternBuiltins, CountsAreTruncatedAndCapped) {
    const struct {
        const char* body;
        std::size_t lines;
    } cases[] = {
        {"vtex_star(0, 0, 0, 1, 0, 0, 0, 0, 1, 2.9)", 4},
        {"vtex_star(0, 0, 0, 1, 0, 0, 0, 0, 1, -3)", 0},
        {"vtex_star(0, 0, 0, 1, 0, 0, 0, 0, 1, 0 / 0)", 0},
        {"vtex_star(0, 0, 0, 1, 0, 0, 0, 0, 1, 1000000000000)", 2 * 4096},
        {"vtex_rings(0, 0, 0, 1, 0, 0, 0, 0, 1, 1000000000, 1000000000)", 256 * 256},
        {"vtex_spiked_cog(0, 0, 0, 1, 0, 0, 0, 0, 1, 0)", 24 + 16 + 6},
        {"vtex_grid(0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 4, \"1\")", 9},
    };
    for (const auto& c : cases) {
        Interp st;
        ASSERT_EQ(eval_in(st, c.body), ok("()")) << c.body;
        EXPECT_EQ(gfx_of(st).draw_list.cmds.size(), c.lines) << c.body;
    }
    // A list where a number is expected fails the call before a single line is queued.
    Interp st;
    EXPECT_EQ(eval_in(st, "vtex_lotus(0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 2, [])"),
              err("expected number, got List([])"));
    EXPECT_TRUE(gfx_of(st).draw_list.cmds.empty());
}

}  // namespace
}  // namespace zunt
