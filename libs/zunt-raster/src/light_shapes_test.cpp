/*
 * Checks how many triangles the two lights queue, that the list's blend and alpha return to the
 * script's settings, and that fogged-out or tiny lights queue nothing.
 */
#include "zunt/raster/light_shapes.hpp"

#include <gtest/gtest.h>

#include "zunt/raster/gfx_state.hpp"

namespace zunt::raster {
namespace {

TEST(LightShapes, QueueAdditiveFansAndRestoreTheList) {
    GfxState g;
    g.blend_mode = 3;
    g.alpha = 0.5f;
    light_beam(g, 0, 1, 10, 0, 2, {1, 0.5f, 0.25f}, 1);
    // The beam has 14 segments of two triangles each; the pool below has 20 segments of three.
    ASSERT_EQ(g.draw_list.cmds.size(), 28u);
    EXPECT_EQ(g.draw_list.cmds[0].blend, 1);
    EXPECT_EQ(g.draw_list.cmds[0].alpha, 1.0f);
    EXPECT_EQ(g.draw_list.blend, 3);
    EXPECT_EQ(g.draw_list.alpha, 0.5f);
    light_pool(g, 0, 1, 10, 2, {1, 1, 1}, 1);
    EXPECT_EQ(g.draw_list.cmds.size(), 28u + 60u);
    // Beyond the fog's end the light has faded to nothing; tiny radii queue nothing.
    GfxState f;
    f.fog_start = 1;
    f.fog_end = 5;
    light_beam(f, 0, 1, 10, 0, 2, {1, 1, 1}, 1);
    light_pool(f, 0, 1, 10, 2, {1, 1, 1}, 1);
    // The radius test is a strict greater-than, so exactly 0.01 is still rejected.
    light_pool(g, 0, 1, 10, 0.01f, {1, 1, 1}, 1);
    EXPECT_TRUE(f.draw_list.cmds.empty());
    EXPECT_EQ(g.draw_list.cmds.size(), 88u);
}

}  // namespace
}  // namespace zunt::raster
