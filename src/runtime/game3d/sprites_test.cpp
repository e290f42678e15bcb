// Quads, billboards, screen sprites and the field of view.
#include "runtime/game3d/sprites.hpp"

#include <gtest/gtest.h>

#include "runtime/game3d/textures.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::game3d {
namespace {

// Checks the sprite functions through what they leave behind: queued draw commands for quads and
// billboards, framebuffer pixels for screen sprites. This helper follows a command's reference
// into the list's textured triangles, so tests can read vertices, tint and lighting. Expected
// positions rest on the default camera, which has its centre at (960, 540), focal length 1080 and
// a distance of 5 added to the depth.
const raster::TexturedTriangle& sprite_tex_of(const raster::DrawList& list,
                                              const raster::DrawCmd& c) {
    return raster::textured_at(list.textured, std::get<raster::TexturedRef>(c.shape));
}

// Built anew for each test, so fog, window size and queued commands set in one test don't reach
// the next.
struct Sprites : ::testing::Test {
    raster::GfxState g;
    Texture tex = white_pixel_texture();
};

TEST_F(Sprites, DefaultQuadIsATwoByTwoSquareInTheXzPlane) {
    draw_quad(g, tex, {0, 0, 6}, {1, 0, 0}, {0, 0, 1}, 0xffffff, 1, 0, 0);
    ASSERT_EQ(g.draw_list.cmds.size(), 2u);
    const auto corner = [&](std::size_t cmd, int k) {
        const raster::TexVertex& v = sprite_tex_of(g.draw_list, g.draw_list.cmds[cmd]).v[k];
        // Vertex attributes are stored multiplied by q, so dividing by q gives back the world
        // position and texture coordinates.
        return std::array<float, 5>{v.wxq / v.q, v.wyq / v.q, v.wzq / v.q, v.uq / v.q, v.vq / v.q};
    };
    const auto near = [](std::array<float, 5> a, std::array<float, 5> b) {
        for (int i = 0; i < 5; ++i)
            if (std::abs(a[i] - b[i]) > 1e-5f) return false;
        return true;
    };
    EXPECT_TRUE(near(corner(0, 0), {-1, 0, 5, 0, 0}));
    EXPECT_TRUE(near(corner(0, 1), {1, 0, 5, 0.999f, 0}));
    EXPECT_TRUE(near(corner(0, 2), {1, 0, 7, 0.999f, 0.999f}));
    // The second triangle is made of corners 0, 2 and 3, so its last vertex is the corner not seen
    // in the first triangle.
    EXPECT_TRUE(near(corner(1, 2), {-1, 0, 7, 0, 0.999f}));
    for (const raster::DrawCmd& c : g.draw_list.cmds) {
        EXPECT_LT(c.sort_depth, -999000.0f);  // always in translucent order
        EXPECT_EQ(sprite_tex_of(g.draw_list, c).lighting, nullptr);  // no fog set
    }
}

TEST_F(Sprites, QuadDepthBiasAndFog) {
    draw_quad(g, tex, {0, 0, 6}, {1, 0, 0}, {0, 1, 0}, 0xffffff, 1, 0, 0);
    const float plain = g.draw_list.cmds[0].sort_depth;
    g.fog_start = 1, g.fog_end = 30, g.fog_color = 0x102030;
    draw_quad(g, tex, {0, 0, 6}, {1, 0, 0}, {0, 1, 0}, 0xffffff, 1, 0, 2.5f);
    ASSERT_EQ(g.draw_list.cmds.size(), 4u);
    // The first quad queued commands 0 and 1, so command 2 opens the biased one. Both quads have
    // the same geometry, which leaves the bias as the only difference in depth.
    EXPECT_FLOAT_EQ(g.draw_list.cmds[2].sort_depth, plain - 2.5f);
    const auto& rec = sprite_tex_of(g.draw_list, g.draw_list.cmds[2]).lighting;
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->fog_color, 0x102030u);
    // Full ambient and no lights leave the quad's colour unshaded, so fog is the only effect of
    // the record.
    EXPECT_EQ(rec->ambient, 1.0f);
    EXPECT_EQ(rec->lights_on, 0);
    EXPECT_TRUE(rec->point_lights.empty());
}

TEST_F(Sprites, BillboardSizeLimitsAndFog) {
    // Half size h = size * 1080 * 0.5 / (5 + z): 54 * size at z = 5.
    struct Case {
        // A billboard queues both of its triangles or none, hence 2 or 0.
        float z, size;
        std::size_t queued;
    } cases[] = {
        {5, 1, 2},
        {5, 0.31f / 54, 2},
        {5, 0.2f / 54, 0},    // h = 0.2
        {5, 5000.0f / 54, 0},  // h = 5000
        {-4.96f, 1, 0},              // behind the near plane
    };
    for (const Case& c : cases) {
        g.draw_list.cmds.clear();
        draw_billboard(g, tex, {0, 0, c.z}, 0xffffff, 0, c.size, 0, 1);
        EXPECT_EQ(g.draw_list.cmds.size(), c.queued) << c.z << " " << c.size;
    }
    g.draw_list.cmds.clear();
    draw_billboard(g, tex, {0, 0, 5}, 0xffffff, 0, 1, 0, 1);
    const raster::DrawCmd& c = g.draw_list.cmds[0];
    EXPECT_FLOAT_EQ(c.sort_depth, 5.0f - 1.0e6f);
    // Corner 0 lies half a side left of the screen centre and corner 1 half a side above it, as
    // screen y grows downwards.
    EXPECT_FLOAT_EQ(sprite_tex_of(g.draw_list, c).v[0].x, 960.0f - 54.0f);
    EXPECT_FLOAT_EQ(sprite_tex_of(g.draw_list, c).v[1].y, 540.0f - 54.0f);
    EXPECT_EQ(sprite_tex_of(g.draw_list, c).tint, 0xffffffu);
    // Fog 10..20 at depth 15: additive halves the colour, alpha blending moves half way.
    g.fog_start = 10, g.fog_end = 20, g.fog_color = 0x204060;
    g.draw_list.cmds.clear();
    draw_billboard(g, tex, {0, 0, 15}, 0xffffff, 1, 1, 0, 1);
    draw_billboard(g, tex, {0, 0, 15}, 0xffffff, 0, 1, 0, 1);
    // Commands 0 and 1 belong to the additive square, 2 and 3 to the blended one. Additive: 255 *
    // 0.5 = 127.5, cut to 0x7f. Blended red: 255 + (32 - 255) * 0.5 = 143.5, cut to 0x8f.
    EXPECT_EQ(sprite_tex_of(g.draw_list, g.draw_list.cmds[0]).tint, 0x7f7f7fu);
    EXPECT_EQ(sprite_tex_of(g.draw_list, g.draw_list.cmds[2]).tint, 0x8f9fafu);
    // Fog end 0: no fog.
    g.fog_end = 0;
    g.draw_list.cmds.clear();
    draw_billboard(g, tex, {0, 0, 15}, 0x123456, 1, 1, 0, 1);
    EXPECT_EQ(sprite_tex_of(g.draw_list, g.draw_list.cmds[0]).tint, 0x123456u);
}

// Covers both excluded ends: exactly 1 degree already falls back to the window height, as do 0 and
// 180. For 60 degrees over 1000 pixels the result is 500 / tan(30 degrees).
TEST_F(Sprites, FieldOfView) {
    EXPECT_EQ(fov_focal(90, 800, 600), 400.0f);
    EXPECT_EQ(fov_focal(180, 800, 600), 600.0f);
    EXPECT_EQ(fov_focal(1, 800, 600), 600.0f);
    EXPECT_EQ(fov_focal(0, 800, 600), 600.0f);
    EXPECT_NEAR(fov_focal(60, 1000, 600), 866.0254f, 1e-3f);
}

TEST_F(Sprites, OneBandAndSixteenBandsPaintTheSamePixels) {
    raster::GameTexture checker{std::vector<std::uint32_t>(64), 8, 8};
    // Adding i makes each texel's value unique, so sampling a wrong texel would show in the
    // comparison. It stays below 64 and doesn't carry out of the low byte.
    for (std::uint32_t i = 0; i < 64; ++i)
        checker.texels[i] = ((i + i / 8) % 2 ? 0xff00ff00u : 0x80ff0000u) + i;
    std::vector<std::uint32_t> frames[2];
    for (int run = 0; run < 2; ++run) {
        // 61 rows don't divide evenly by 16, so the banded run includes a short last band.
        g.width = 97, g.height = 61;
        g.framebuffer.assign(g.width * g.height, 0x203040);
        draw_sprite(g, checker, 40.5f, 30.0f, 70, 45, 0.4f, 0xc0e0ff, 0.9f, 0, run == 0 ? 1 : 16);
        // Overlaps the first sprite with additive blending, so the result also depends on the
        // first call having finished painting.
        draw_sprite(g, checker, 60, 20, 30, 30, -1.0f, 0xffffff, 1, 1, run == 0 ? 1 : 16);
        frames[run] = g.framebuffer;
    }
    EXPECT_EQ(frames[0], frames[1]);
    // Two untouched frames would be equal as well; this count proves that the sprites were
    // painted.
    std::size_t changed = 0;
    for (std::uint32_t p : frames[0]) changed += p != 0x203040;
    EXPECT_GT(changed, 1500u);
    // Without a framebuffer of the window's size nothing is painted.
    g.framebuffer.assign(10, 0);
    // The window is still 97 x 61, far more than the 10 pixels held, so the size check has to stop
    // the call before any write.
    draw_sprite(g, checker, 5, 5, 10, 10, 0, 0xffffff, 1, 0, 4);
    EXPECT_EQ(g.framebuffer, std::vector<std::uint32_t>(10, 0));
}

}  // namespace
}  // namespace zunt::game3d
