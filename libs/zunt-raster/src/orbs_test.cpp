/*
 * Checks the draw commands that the particle and shell generators append to a state's draw list:
 * how many come out for ordinary and out-of-range counts, and the colour, place and sort depth of
 * the first. Nothing is rasterised. Every call gets a fresh GfxState, so the list size read
 * afterwards is that one call's output.
 */
#include "zunt/raster/orbs.hpp"

#include <gtest/gtest.h>

#include "zunt/raster/camera.hpp"

namespace zunt::raster {
namespace {

GfxState canvas() {
    GfxState g;
    g.width = 1920, g.height = 1080;
    return g;
}

const LineSegment& line(const DrawCmd& c) {
    return std::get<LineSegment>(c.shape);
}

TEST(OrbParticles, CountIsHeldToOneThrough4000) {
    const struct {
        std::int32_t count;
        std::size_t most;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {10000, 4000}};
    for (const auto& c : cases) {
        GfxState g = canvas();
        orb_particles_draw(g, {0, 0, 0}, 0.0f, c.count, 0.0f, {255, 255, 255});
        EXPECT_EQ(g.draw_list.cmds.size(), c.most) << c.count;  // radius 0: all at the centre
    }
    GfxState none;  // no canvas yet: every particle lies outside it
    orb_particles_draw(none, {0, 0, 0}, 1.0f, 10, 0.0f, {255, 255, 255});
    EXPECT_TRUE(none.draw_list.cmds.empty());
}

TEST(OrbParticles, FirstParticlePlaceAndShade) {
    GfxState g = canvas();
    orb_particles_draw(g, {0, 0, 0}, 1.0f, 1, 0.0f, {255, 255, 255});
    ASSERT_EQ(g.draw_list.cmds.size(), 1u);
    const DrawCmd& c = g.draw_list.cmds[0];
    EXPECT_EQ(c.color, 126u << 16 | 126u << 8 | 126u);
    const LineSegment& s = line(c);
    EXPECT_EQ(s.x0, s.x1);  // dim particles are single points
    // Stands for the state's own camera, whose fields canvas() leaves at their defaults.
    const Camera cam;
    const ViewPoint want = camera_world_to_view(cam, -0.3615f, -0.6807f, 0.0107f);
    EXPECT_NEAR(s.x0, want.sx, 0.1f);
    EXPECT_NEAR(s.y0, want.sy, 0.1f);
    EXPECT_NEAR(c.sort_depth, 0.0107f, 0.0005f);
}

TEST(OrbShell, CurveCountAndCentreShade) {
    const struct {
        std::int32_t k;
        std::size_t curves;
    } cases[] = {{1, 2}, {0, 2}, {100, 96}};
    for (const auto& c : cases) {
        GfxState g = canvas();
        orb_shell_draw(g, {0, 0, 0}, 1.0f, 0.0f, 0.0f, c.k, {230, 230, 235});
        // Each k up to the cap gives two curves of 96 commands; 0 counts as 1, and 100 is held to
        // 48, hence 96 * 96 = 9216.
        EXPECT_EQ(g.draw_list.cmds.size(), c.curves * 96) << c.k;
    }
    GfxState g = canvas();
    // Here f is 0.56, so 200 becomes 112, 100 becomes 56 and blue stays 0.
    orb_shell_draw(g, {0, 0, 0}, 0.0f, 0.0f, 0.0f, 1, {200, 100, 0});
    ASSERT_FALSE(g.draw_list.cmds.empty());
    // Radius 0: brightness 0.5 at every point, so f = 0.12 + 0.88 * 0.5.
    EXPECT_EQ(g.draw_list.cmds[0].color, 112u << 16 | 56u << 8);
}

}  // namespace
}  // namespace zunt::raster
