#include "zunt/raster/pipeline3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/render.hpp"

namespace zunt::raster {

using canvas::blue_of;
using canvas::green_of;
using canvas::red_of;

namespace {

// A 320x240 canvas as a window opens it (centre 160, 120, focal 240, z distance 5), camera at
// z -2 looking down +z.
GfxState pipeline_scene() {
    GfxState g;
    g.width = 320, g.height = 240;
    g.framebuffer.assign(320 * 240, 0);
    g.proj_cx = 160, g.proj_cy = 120, g.proj_focal = 240, g.z_distance = 5;
    g.cam_pos = {0, 0, -2};
    return g;
}

const ShadedTriangle& shaded(const DrawCmd& c) {
    return std::get<ShadedTriangle>(c.shape);
}

TEST(Pipeline3d, ProjectsThroughTheCamera) {
    GfxState g = pipeline_scene();
    EXPECT_EQ(project_3d(g, 0, 0, 0), (std::array<float, 3>{160, 120, 2}));
    const auto p = project_3d(g, 1, -1, 0);
    EXPECT_FLOAT_EQ(p[0], 160 + 240.0f / 7);
    EXPECT_FLOAT_EQ(p[1], 120 - 240.0f / 7);
    // The camera's own position: the screen centre while z distance > 0.05, behind otherwise.
    EXPECT_EQ(project_3d(g, 0, 0, -2), (std::array<float, 3>{160, 120, 0}));
    g.z_distance = 0.05f;
    EXPECT_EQ(project_3d(g, 0, 0, -2), (std::array<float, 3>{-99999, -99999, 0}));
    // A quarter turn of yaw looks down +x.
    g = pipeline_scene();
    g.cam_pos = {0, 0, 0};
    g.cam_yaw_cos = 0, g.cam_yaw_sin = 1;
    EXPECT_FLOAT_EQ(project_3d(g, 3, 0, 0)[2], 3);
}

// The eye lies where depth + z distance is 0, on the view axis: camera-space (0, 0, -z distance)
// whatever the turn and position.
TEST(Pipeline3d, EyeIsZDistanceBehindTheCamera) {
    for (const float yaw : {0.0f, 1.0f, -2.5f})
        for (const float pitch : {0.0f, 0.4f, -1.2f}) {
            Camera c;
            c.yaw_cos = std::cos(yaw), c.yaw_sin = std::sin(yaw);
            c.pitch_cos = std::cos(pitch), c.pitch_sin = std::sin(pitch);
            c.pos = {1, -2, 3};
            c.z_distance = 4;
            const auto e = camera_eye(c);
            const CameraSpace s = camera_space(c, e[0], e[1], e[2]);
            EXPECT_NEAR(s.x, 0.0f, 1e-5f) << yaw << " " << pitch;
            EXPECT_NEAR(s.y, 0.0f, 1e-5f) << yaw << " " << pitch;
            EXPECT_NEAR(s.depth, -4.0f, 1e-5f) << yaw << " " << pitch;
        }
}

TEST(Pipeline3d, TriangleClipping) {
    struct Case {
        float z0, z1, z2;
        std::size_t commands;
    };
    // Camera at the origin: depth is z, the near plane at 0.05 - 5.
    const float near = 0.05f - 5.0f;
    const Case cases[] = {
        {1, 1, 1, 1},
        {-9, 1, 1, 2},  // one corner behind: a quadrilateral in two commands
        {-9, -9, 1, 1},
        {-9, -9, -9, 0},
        {near, 1, 1, 2},  // exactly on the plane counts as behind
        {std::nextafter(near, 0.0f), 1, 1, 1},
    };
    for (const Case& c : cases) {
        GfxState g = pipeline_scene();
        g.cam_pos = {0, 0, 0};
        gfx_push_triangle3d(g, {0, 0, c.z0}, {1, 0, c.z1}, {0, 1, c.z2});
        ASSERT_EQ(g.draw_list.cmds.size(), c.commands) << c.z0 << " " << c.z1 << " " << c.z2;
        for (const DrawCmd& cmd : g.draw_list.cmds) {
            const auto& t = shaded(cmd);
            EXPECT_EQ(t.cel_bands, 3u);
            EXPECT_EQ(t.cel_softness, 0.0f);
            EXPECT_FLOAT_EQ(cmd.sort_depth, (t.v[0].z + t.v[1].z + t.v[2].z) / 3);
            EXPECT_EQ(cmd.color, t.v[0].color);
            for (const auto& v : t.v) EXPECT_GE(v.z, near - 1e-4f);
        }
    }
}

TEST(Pipeline3d, FlatShadeIgnoresLightsAndMarks) {
    GfxState g = pipeline_scene();
    g.flat_shade = true;
    g.color = 0x123456;
    g.lights.push_back(Light{});
    gfx_push_triangle3d(g, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_EQ(g.draw_list.cmds.size(), 1u);
    EXPECT_EQ(g.draw_list.cmds[0].mark, 1);
    for (const auto& v : shaded(g.draw_list.cmds[0]).v) EXPECT_EQ(v.color, 0x123456u);
}

// The triangle path shades with the current colour as albedo; the polygon path keeps the
// material's own albedo and ignores the normal override.
TEST(Pipeline3d, MaterialAlbedoAndNormalOverride) {
    GfxState g = pipeline_scene();
    g.material = Material{};
    g.material->albedo = 0xff0000;
    g.color = 0x00ff00;
    g.ambient = 1.0f;
    const Vec3 quad[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    gfx_push_triangle3d(g, quad[0], quad[1], quad[2]);
    polygon3d_draw(g, quad);
    ASSERT_EQ(g.draw_list.cmds.size(), 3u);
    EXPECT_EQ(shaded(g.draw_list.cmds[0]).v[0].color, 0x00ff00u);
    EXPECT_EQ(shaded(g.draw_list.cmds[1]).v[0].color, 0xff0000u);
    EXPECT_EQ(g.material->albedo, 0xff0000u);

    // Without a material: Lambert from the face normal, or from the override.
    GfxState h = pipeline_scene();
    h.ambient = 0.0f;
    h.color = 0xffffff;
    h.lights.push_back(Light{0, 0, -10});
    gfx_push_triangle3d(h, quad[0], quad[1], quad[2]);
    h.normal_override = Vec3{1, 0, 0};
    gfx_push_triangle3d(h, quad[0], quad[1], quad[2]);
    const std::uint32_t facing = shaded(h.draw_list.cmds[0]).v[0].color;
    const std::uint32_t edge_on = shaded(h.draw_list.cmds[1]).v[0].color;
    EXPECT_EQ(facing, light_scale_color(0xffffff, {0, 0, 4}, quad[0], h.lights, 0.0f));
    EXPECT_EQ(edge_on, light_scale_color(0xffffff, {1, 0, 0}, quad[0], h.lights, 0.0f));
    EXPECT_GT(facing & 0xff, edge_on & 0xff);
}

TEST(Pipeline3d, Fog) {
    struct Case {
        float start, end, depth;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0, 0, 50, 0x204060},       // the default: fog off
        {10, 5, 50, 0x204060},      // end before start: off
        {10, 20, 5, 0x204060},      // nearer than the start
        {10, 20, 20.5f, 0xa0a0a0},  // beyond the end: the fog colour exactly
        {10, 20, 15, 0x607080},     // halfway
    };
    for (const Case& c : cases) {
        GfxState g;
        g.fog_color = 0xa0a0a0, g.fog_start = c.start, g.fog_end = c.end;
        EXPECT_EQ(gfx_fog_factor(g, 0x204060, c.depth), c.want) << c.depth;
    }
    // Triangles fog each vertex by its own depth.
    GfxState g = pipeline_scene();
    g.flat_shade = true;
    g.color = 0x204060;
    g.fog_color = 0xa0a0a0, g.fog_start = 2.5f, g.fog_end = 3;
    gfx_push_triangle3d(g, {0, 0, 0}, {1, 0, 10}, {0, 1, 0});
    const auto& v = shaded(g.draw_list.cmds[0]).v;
    EXPECT_EQ(v[0].color, 0x204060u);
    EXPECT_EQ(v[1].color, 0xa0a0a0u);
}

TEST(Pipeline3d, PolygonClipAndFan) {
    const float near = -4.95f;
    // A corner exactly on the plane is behind: both of its edges cross there.
    const PolyVertex tri[3] = {
        {0, 0, 0, 1, 0xff0000}, {1, 0, 0, near, 0x00ff00}, {0, 1, 0, 1, 0x0000ff}};
    std::array<PolyVertex, kPolygon3dMaxClipped> out;
    ASSERT_EQ(polygon3d_clip_near(tri, out, near), 4u);
    EXPECT_EQ(out[1].depth, near);
    EXPECT_EQ(out[1].color, 0x00ff00u);  // t = 1: the corner's own colour
    EXPECT_EQ(out[2].depth, near);

    // An octagon crossing the plane becomes nine corners and seven triangles.
    GfxState g = pipeline_scene();
    g.cam_pos = {0, 0, 0};
    std::vector<Vec3> octagon;
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.785398f + 0.3f;
        octagon.push_back({std::cos(a), 0, -3.15f + 2 * std::sin(a)});
    }
    polygon3d_draw(g, octagon);
    EXPECT_EQ(g.draw_list.cmds.size(), 7u);
    // More than eight corners: the rest are ignored.
    g.draw_list.cmds.clear();
    octagon.push_back({0, 5, 5});
    polygon3d_draw(g, octagon);
    EXPECT_EQ(g.draw_list.cmds.size(), 7u);
    g.draw_list.cmds.clear();
    polygon3d_draw(g, std::span(octagon).first(2));
    EXPECT_TRUE(g.draw_list.cmds.empty());
}

TEST(Pipeline3d, BakeRecordsInsteadOfDrawing) {
    GfxState g = pipeline_scene();
    g.color = 0x010203;
    g.bake_buffer.emplace();
    triangle3d_draw(g, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const Vec3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    polygon3d_draw(g, quad);
    EXPECT_TRUE(g.draw_list.cmds.empty());
    ASSERT_EQ(g.bake_buffer->size(), 3u);
    EXPECT_EQ((*g.bake_buffer)[2].p, (std::array<float, 9>{0, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ((*g.bake_buffer)[2].color, 0x010203u);
}

TEST(Pipeline3d, Line3dIsDrawnOncePerSegmentUntilCleared) {
    struct Case {
        Vec3 a, b, c, d;
        std::size_t lines;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, 1},
        {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, 1},       // reversed
        {{0, 0, 0}, {1, 1, 0}, {0.007f, 0, 0}, {1, 1, 0}, 1},  // rounds to the same 1/64
        {{0, 0, 0}, {1, 1, 0}, {0.008f, 0, 0}, {1, 1, 0}, 2},
        {{-600, 0, 0}, {1, 1, 0}, {-512, 0, 0}, {1, 1, 0}, 1},  // both saturate at -32768/64
        {{0, 0, -50}, {0, 0, -40}, {0, 0, 0}, {0, 0, 0}, 1},    // wholly behind: only the second
    };
    for (const Case& c : cases) {
        GfxState g = pipeline_scene();
        line3d_draw(g, c.a, c.b);
        line3d_draw(g, c.c, c.d);
        EXPECT_EQ(g.draw_list.cmds.size(), c.lines) << c.c[0];
    }
    GfxState g = pipeline_scene();
    line3d_draw(g, {0, 0, 0}, {1, 1, 0});
    g.line_dedup.clear();  // what the frame clear does
    line3d_draw(g, {0, 0, 0}, {1, 1, 0});
    EXPECT_EQ(g.draw_list.cmds.size(), 2u);
}

TEST(Pipeline3d, SegmentsAreClippedAtTheNearPlane) {
    GfxState g = pipeline_scene();
    g.cam_pos = {0, 0, 0};
    g.color = 0x00ff00;
    g.fog_color = 0xff0000, g.fog_start = 1, g.fog_end = 2;
    line3d_draw(g, {0, 0, -10}, {0, 1, 5});
    ASSERT_EQ(g.draw_list.cmds.size(), 1u);
    const DrawCmd& cmd = g.draw_list.cmds[0];
    const auto& l = std::get<LineSegment>(cmd.shape);
    const float near = 0.05f - 5.0f;
    // The clipped end sits on the near plane: depth + z distance = 0.05.
    EXPECT_NEAR(cmd.sort_depth, (near + 5) / 2, 1e-4f);
    EXPECT_NEAR(l.y1, 120 + 240.0f / 10, 1e-3f);
    EXPECT_EQ(cmd.color, gfx_fog_factor(g, 0x00ff00, cmd.sort_depth));

    // The plain segment push: no fog, no de-duplication, sorted 0.06 nearer.
    DrawList list;
    const Camera cam = camera_of(pipeline_scene());
    draw_list_push_segment3d(list, cam, 0x0000ff, {0, 0, 0}, {1, 1, 0});
    draw_list_push_segment3d(list, cam, 0x0000ff, {0, 0, 0}, {1, 1, 0});
    draw_list_push_segment3d(list, cam, 0x0000ff, {0, 0, -9}, {1, 1, -9});
    ASSERT_EQ(list.cmds.size(), 2u);
    EXPECT_FLOAT_EQ(list.cmds[0].sort_depth, 2 - 0.06f);
    EXPECT_EQ(list.cmds[0].color, 0x0000ffu);
}

// One light, an orange quad facing the camera and a white diagonal drawn twice.
TEST(Pipeline3d, LitQuadWithOneDiagonal) {
    GfxState g = pipeline_scene();
    g.depth_test = true;
    g.lights.push_back(Light{0, -3, 3});
    g.color = 0xff8000;
    const Vec3 quad[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    polygon3d_draw(g, quad);
    g.color = 0x3c3c3c;
    g.draw_list.blend = 1;  // additive: a second copy would show twice as bright
    line3d_draw(g, {-1, -1, 0}, {1, 1, 0});
    line3d_draw(g, {1, 1, 0}, {-1, -1, 0});
    gfx_flush_draw_list(g);
    auto at = [&](int x, int y) { return g.framebuffer[y * 320 + x]; };
    const std::uint32_t face = at(180, 110) & 0xffffff;
    EXPECT_GT(red_of(face), 150u);
    EXPECT_GT(red_of(face), green_of(face));
    EXPECT_GT(green_of(face), blue_of(face));
    EXPECT_EQ(blue_of(face), 0u);
    EXPECT_EQ(at(10, 10), 0u);             // outside the quad
    EXPECT_EQ(blue_of(at(165, 120)), 0u);  // beside the diagonal: plain face
    const std::uint32_t diag = at(160, 120) & 0xffffff;
    EXPECT_EQ(blue_of(diag), 0x3cu);
    EXPECT_NEAR(g.depth[130 * 320 + 150], 2.0f, 1e-4f);
}

}  // namespace
}  // namespace zunt::raster
