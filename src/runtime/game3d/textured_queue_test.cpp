// The textured triangle queue and model drawing: clipping, culling, translucent order, shading,
// lighting records, the hole and the ripples.
#include "runtime/game3d/textured_queue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "runtime/game3d/model_draw.hpp"
#include "runtime/game3d/textures.hpp"
#include "runtime/game3d/testing/ztm1_builder.hpp"

namespace zunt::game3d {
namespace {

using Clock = std::chrono::steady_clock;

const raster::TexturedTriangle& tex_of(const raster::DrawList& list, const raster::DrawCmd& c) {
    return raster::textured_at(list.textured, std::get<raster::TexturedRef>(c.shape));
}

MeshModel cube_model(int groups = 1) {
    std::vector<testing::GroupSpec> specs;
    for (int i = 0; i < groups; ++i) specs.push_back(testing::cube_group("g"));
    const std::string bytes = testing::ztm1_bytes(specs);
    return *ztm1_parse({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "");
}

// A default camera looks down +z from the origin, with the projection 5 units behind it: the
// near plane is at z = -4.95.
struct Queue : ::testing::Test {
    raster::GfxState g;
    Game3dState s;
    Texture tex = white_pixel_texture();

    int push(std::array<WorldVertex, 3> tri, std::uint8_t cull = 0, bool opaque = true) {
        const TexturedTarget t{g.draw_list, raster::camera_of(g), tex, {}, opaque, cull};
        return push_textured_triangle(t, tri, 0xffffff);
    }
    std::size_t draw(const ModelDraw& p, const MeshModel& m) {
        return draw_model(g, s, m, tex, p, Clock::now());
    }
};

TEST_F(Queue, TheNearPlaneClipsIntoAQuadOrDropsTheTriangle) {
    EXPECT_EQ(push({{{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}}), 1);
    // One corner behind the near plane: the cut edges make a quad of two commands.
    EXPECT_EQ(push({{{0, 0, -10, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}}), 2);
    EXPECT_EQ(g.draw_list.cmds.size(), 3u);
    // The new corners lie on the plane, their texture coordinates interpolated: the first is
    // the cut of edge a -> b at t = (0.05 - 5 + 10) / 10.
    for (std::size_t i = 1; i < 3; ++i)
        for (const raster::TexVertex& v : tex_of(g.draw_list, g.draw_list.cmds[i]).v)
            EXPECT_GE(v.z + 5.0f, 0.05f - 1e-5f);
    const raster::TexVertex& cut = tex_of(g.draw_list, g.draw_list.cmds[1]).v[0];
    EXPECT_NEAR(cut.z, -4.95f, 1e-5f);
    EXPECT_NEAR(cut.uq / cut.q, 0.505f, 1e-6f);
    EXPECT_NEAR(cut.wxq / cut.q, 0.505f, 1e-6f);
    // Entirely behind: nothing.
    EXPECT_EQ(push({{{0, 0, -10, 0, 0}, {1, 0, -9, 1, 0}, {0, 1, -8, 0, 1}}}), 0);
    EXPECT_EQ(g.draw_list.cmds.size(), 3u);
}

TEST_F(Queue, CommandsCarryTheProjectedValues) {
    push({{{1, 2, 5, 0.5f, 0.25f}, {0, 0, 5, 0, 0}, {1, 0, 5, 1, 0}}});
    const raster::DrawCmd& c = g.draw_list.cmds[0];
    const raster::TexVertex& v = tex_of(g.draw_list, c).v[0];
    EXPECT_FLOAT_EQ(v.x, 960.0f + 1080.0f * 1.0f / 10.0f);
    EXPECT_FLOAT_EQ(v.y, 540.0f + 1080.0f * 2.0f / 10.0f);
    EXPECT_FLOAT_EQ(v.z, 5.0f);
    EXPECT_FLOAT_EQ(v.q, 0.1f);
    EXPECT_FLOAT_EQ(v.uq, 0.05f);
    EXPECT_FLOAT_EQ(v.wzq, 0.5f);
    EXPECT_FLOAT_EQ(c.sort_depth, 5.0f);
    EXPECT_EQ(c.mark, 1);
    EXPECT_EQ(tex_of(g.draw_list, c).depth_write, 1);
    EXPECT_EQ(tex_of(g.draw_list, c).texture, tex);
}

TEST_F(Queue, CullModesKeepComplementaryHalvesOfACube) {
    const MeshModel cube = cube_model();
    ModelDraw p;
    p.z = 6;
    std::size_t counts[3];
    for (std::uint8_t mode : {0, 1, 2}) {
        p.cull = mode;
        g.draw_list.cmds.clear();
        counts[mode] = draw(p, cube);
    }
    EXPECT_EQ(counts[0], 12u);
    EXPECT_GT(counts[1], 0u);
    EXPECT_GT(counts[2], 0u);
    EXPECT_EQ(counts[1] + counts[2], 12u);
}

TEST_F(Queue, AlphaAbove097KeepsDepthAndBelowIsDrawnAfterOpaque) {
    const MeshModel cube = cube_model();
    ModelDraw p;
    p.z = 6;
    p.alpha = 0.98f;
    draw(p, cube);
    for (const raster::DrawCmd& c : g.draw_list.cmds) {
        EXPECT_GT(c.sort_depth, 0.0f);
        EXPECT_EQ(tex_of(g.draw_list, c).depth_write, 1);
        EXPECT_FLOAT_EQ(c.alpha, 0.98f);
    }
    g.draw_list.cmds.clear();
    p.alpha = 0.97f;
    draw(p, cube);
    for (const raster::DrawCmd& c : g.draw_list.cmds) {
        EXPECT_LT(c.sort_depth, -999000.0f);
        EXPECT_EQ(tex_of(g.draw_list, c).depth_write, 0);
    }
    // Additive blending is translucent whatever the alpha; the list's paint comes back.
    g.draw_list.cmds.clear();
    g.alpha = 0.5f, g.blend_mode = 3;
    p.alpha = 1, p.blend = 1;
    draw(p, cube);
    EXPECT_EQ(tex_of(g.draw_list, g.draw_list.cmds[0]).depth_write, 0);
    EXPECT_EQ(g.draw_list.cmds[0].blend, 1);
    EXPECT_EQ(g.draw_list.alpha, 0.5f);
    EXPECT_EQ(g.draw_list.blend, 3);
}

TEST_F(Queue, GroupsOutOfRangeQueueNothing) {
    const MeshModel m = cube_model(3);
    ModelDraw p;
    p.z = 6;
    EXPECT_EQ(draw(p, m), 36u);
    p.group = 1;
    EXPECT_EQ(draw(p, m), 12u);
    p.group = 5;
    EXPECT_EQ(draw(p, m), 0u);
}

TEST(Shading, ParallelGivesFullColourAndPerpendicular35Percent) {
    const WorldVertex a{0, 0, 0, 0, 0}, b{1, 0, 0, 0, 0}, c{0, 0, 1, 0, 0};
    const std::array<float, 3> along = {0.3562906f, -0.81437856f, -0.45808792f};
    const std::array<float, 3> across = {0.0f, -0.45808792f, 0.81437856f};  // dot 0
    struct Case {
        std::array<float, 3> n;
        float shade;
        std::uint32_t want;
    } cases[] = {
        {along, 1.0f, 0xc86432},
        {across, 1.0f, 0x462311},  // 200 * 0.35 = 70, 100 * 0.35 = 35, 50 * 0.35 = 17.5
        {across, 0.0f, 0xc86432},
        {across, 0.5f, 0x874321},  // factor 0.675
        // A short normal falls back to the face normal (0, -1, 0) of a, b, c: |dot| 0.81437856,
        // factor 0.879346.
        {{0.1f, 0.0f, 0.0f}, 1.0f, 0xaf572b},
        // A normal with a coordinate that is not finite has no direction: the face normal again.
        {{INFINITY, 0.0f, 0.0f}, 1.0f, 0xaf572b},
        {{NAN, 1.0f, 0.0f}, 1.0f, 0xaf572b},
        // An infinite shade: channels go to 0 as the factor does, also where it is NaN.
        {along, INFINITY, 0x000000},
    };
    for (const Case& k : cases)
        EXPECT_EQ(shade_color(0xc86432, k.shade, k.n, a, b, c), k.want) << k.shade;
    // Corners so far apart that the face normal's length overflows (the fuzzer's model): its
    // direction is lost, so the triangle shades like a degenerate one, by (0, -1, 0).
    const WorldVertex far_b{1e30f, 0, 0, 0, 0}, far_c{0, 0, 1e30f, 0, 0};
    EXPECT_EQ(shade_color(0xc86432, 1.0f, {0.1f, 0.0f, 0.0f}, a, far_b, far_c), 0xaf572bu);
    const WorldVertex nan_b{NAN, 0, 0, 0, 0};
    EXPECT_EQ(shade_color(0xc86432, 1.0f, {0.1f, 0.0f, 0.0f}, a, nan_b, c), 0xaf572bu);
    // A normal too long for its squared length keeps its direction.
    EXPECT_EQ(shade_color(0xc86432, 1.0f, {3e38f, 3e38f, 0.0f}, a, b, c),
              shade_color(0xc86432, 1.0f, {1.0f, 1.0f, 0.0f}, a, b, c));
}

TEST_F(Queue, LightingRecordsOnlyWhenSomethingLights) {
    const MeshModel cube = cube_model();
    ModelDraw p;
    p.z = 6;
    draw(p, cube);
    EXPECT_EQ(tex_of(g.draw_list, g.draw_list.cmds[0]).lighting, nullptr);
    // Ripples with the animation flag clear neither age nor light.
    s.ripples.push_back({Clock::now(), 0, 6, 1, 60, 5, 1.8f});
    g.draw_list.cmds.clear();
    draw(p, cube);
    EXPECT_EQ(tex_of(g.draw_list, g.draw_list.cmds[0]).lighting, nullptr);
    s.ripple_animation = true;
    g.draw_list.cmds.clear();
    draw(p, cube);
    const auto& lit = tex_of(g.draw_list, g.draw_list.cmds[0]).lighting;
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->ripples.size(), 1u);
    EXPECT_EQ(lit->lights_on, 0);
    // Lights: one near, one far with a short range, one without range (reaches everywhere).
    g.lights = {{0, 0, 6, 1, 1, 1, 1, 3}, {100, 0, 6, 1, 1, 1, 1, 2}, {-100, 0, 0, 1, 0, 0, 1, 0}};
    p.light = 0.25f;
    s.ripples.clear();
    g.draw_list.cmds.clear();
    draw(p, cube);
    for (const raster::DrawCmd& c : g.draw_list.cmds) {
        const auto& rec = tex_of(g.draw_list, c).lighting;
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(rec->point_lights.size(), 2u);
        EXPECT_EQ(rec->point_lights[0].radius, 3.0f);
        EXPECT_EQ(rec->point_lights[1].radius, 1000000.0f);
        EXPECT_EQ(rec->ambient, 0.25f);
        EXPECT_EQ(rec->lights_on, 1);
    }
}

TEST_F(Queue, SharedRecordsHoldWhatEachTriangleWouldBuildAlone) {
    // Lights that reach only some faces of a cube of side 2 at z 6, and a ripple front crossing it.
    g.lights = {{-2.5f, 0, 6, 1, 0, 0, 1, 1}, {0, 2.5f, 6, 0, 1, 0, 1, 1}, {0, 0, 3.5f, 0, 0, 1, 1, 1}};
    const MeshModel cube = cube_model();
    LightingInputs in;
    in.lights = g.lights;
    in.waves = {{1.5f, 6, 1, 1, 2, 0.1f}};
    in.strength = 0.5f;
    in.lights_on = true;
    const auto record_text = [](const raster::SceneLighting& r) {
        std::string t;
        for (const auto& l : r.point_lights) t += std::to_string(l.x) + "," + std::to_string(l.y) + ";";
        return t + "|" + std::to_string(r.ripples.size());
    };
    LightingShare share;
    const raster::Camera cam = raster::camera_of(g);
    const TexturedTarget shared{g.draw_list, cam, tex, {}, true, 0, &in, &share};
    const TexturedTarget alone{g.draw_list, cam, tex, {}, true, 0, &in, nullptr};
    std::set<std::string> seen;
    for (const auto& t : cube.groups[0].triangles) {
        std::array<WorldVertex, 3> tri;
        for (int k = 0; k < 3; ++k) {
            const auto& q = cube.groups[0].positions[t[k]];
            tri[k] = {q[0], q[1], q[2] + 6, 0, 0};
        }
        g.draw_list.cmds.clear();
        ASSERT_EQ(push_textured_triangle(shared, tri, 0xffffff), 1);
        ASSERT_EQ(push_textured_triangle(alone, tri, 0xffffff), 1);
        const std::string a = record_text(*tex_of(g.draw_list, g.draw_list.cmds[0]).lighting);
        EXPECT_EQ(a, record_text(*tex_of(g.draw_list, g.draw_list.cmds[1]).lighting));
        seen.insert(a);
    }
    EXPECT_GE(seen.size(), 4u);  // the records differ from face to face
}

TEST_F(Queue, RipplesFadeAndExpire) {
    s.ripple_animation = true;
    const auto now = Clock::now();
    s.ripples.push_back({now - std::chrono::milliseconds(500), 1, 2, 2, 10, 4, 1});
    s.ripples.push_back({now - std::chrono::seconds(2), 0, 0, 1, 60, 5, 1.8f});
    s.ripples.push_back({now + std::chrono::seconds(1), 3, 4, 1, 60, 5, 1.8f});
    const auto waves = ripple_waves(s, now);
    ASSERT_EQ(s.ripples.size(), 2u);
    ASSERT_EQ(waves.size(), 2u);
    // Age 0.5 of life 1: radius 5, amplitude 2 * 0.25 / 1.15, wavelength 1.3 * 4, width 0.6 + 3.6.
    EXPECT_NEAR(waves[0].front_radius, 5.0f, 1e-4f);
    EXPECT_NEAR(waves[0].amplitude, 0.5f / 1.15f, 1e-4f);
    EXPECT_NEAR(waves[0].wavelength, 5.2f, 1e-4f);
    EXPECT_NEAR(waves[0].front_width, 4.2f, 1e-4f);
    // Made after `now`: age 0.
    EXPECT_EQ(waves[1].front_radius, 0.0f);
    EXPECT_EQ(waves[1].amplitude, 1.0f);
}

TEST_F(Queue, TheHoleIsProjectedOrZero) {
    const raster::Camera cam = raster::camera_of(g);
    const raster::TexHole none = screen_hole(cam, {1, 2, 3, 0});
    EXPECT_EQ(none.radius, 0.0f);
    EXPECT_EQ(none.center_x, 0.0f);
    const raster::TexHole h = screen_hole(cam, {1, 0, 5, 2});
    EXPECT_FLOAT_EQ(h.center_x, 960.0f + 108.0f);
    EXPECT_FLOAT_EQ(h.center_y, 540.0f);
    EXPECT_FLOAT_EQ(h.radius, 216.0f);
    EXPECT_FLOAT_EQ(h.depth_limit, 4.6f);
    s.hole = {1, 0, 5, 2};
    ModelDraw p;
    p.z = 6;
    draw(p, cube_model());
    EXPECT_FLOAT_EQ(tex_of(g.draw_list, g.draw_list.cmds[0]).hole.radius, 216.0f);
}

}  // namespace
}  // namespace zunt::game3d
