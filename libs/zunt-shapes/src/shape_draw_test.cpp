#include "zunt/shapes/shape_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "zunt/canvas/convert.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/render.hpp"
#include "zunt/raster/test_canvas.hpp"
#include "zunt/shapes/shape_cache.hpp"
#include "zunt/shapes/shapes.hpp"

namespace zunt::shapes {

using canvas::blue_of;
using canvas::green_of;
using canvas::red_of;
using raster::blank_canvas;
using raster::Camera;
using raster::camera_depth;
using raster::DrawCmd;
using raster::DrawKind;
using raster::GfxState;
using raster::Light;
using raster::ShadedTriangle;
using raster::ShadedVertex;
using raster::ViewPoint;

namespace {

ShapeMesh placed(const char* kind, ShapeTransform t = {}, float a = 0, float b = 0) {
    return *shape_build_transformed(kind, t, a, b, 0);
}

std::size_t count_kind(const GfxState& g, DrawKind k) {
    return static_cast<std::size_t>(std::count_if(g.draw_list.cmds.begin(), g.draw_list.cmds.end(),
                                                  [k](const DrawCmd& c) { return c.kind() == k; }));
}

TEST(ShapeDraw, ModesQueueFacesEdgesOrBoth) {
    const ShapeMesh cube = placed("cube");
    struct {
        std::int32_t mode;
        std::size_t faces, lines;
    } cases[] = {{0, 12, 0}, {1, 0, 24}, {2, 12, 24}, {3, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        GfxState g;
        shape_mesh_draw(g, cube, c.mode);
        EXPECT_EQ(count_kind(g, DrawKind::ShadedTriangle), c.faces) << c.mode;
        EXPECT_EQ(count_kind(g, DrawKind::Line), c.lines) << c.mode;
        EXPECT_EQ(g.draw_list.cmds.size(), c.faces + c.lines) << c.mode;
    }
}

// In mode 2 the faces come first, then each edge sorted 0.03 in front of its mean depth.
TEST(ShapeDraw, EdgesOfMode2SortSlightlyNearer) {
    const ShapeMesh cube = placed("cube");
    GfxState g;
    shape_mesh_draw(g, cube, 2);
    ASSERT_EQ(g.draw_list.cmds.size(), 36u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NE(g.draw_list.cmds[i].kind(), DrawKind::Line);
    const Camera cam = camera_of(g);
    const auto [i, j] = cube.edges[0];
    const float mean =
        (camera_depth(cam, cube.positions[i][0], cube.positions[i][1], cube.positions[i][2]) +
         camera_depth(cam, cube.positions[j][0], cube.positions[j][1], cube.positions[j][2])) /
        2.0f;
    EXPECT_FLOAT_EQ(g.draw_list.cmds[12].sort_depth, mean - 0.03f);
    GfxState lines_only;
    shape_mesh_draw(lines_only, cube, 1);
    EXPECT_FLOAT_EQ(lines_only.draw_list.cmds[0].sort_depth, mean);
}

TEST(ShapeDraw, ShadeModesPickTheFacePath) {
    const ShapeMesh cube = placed("cube");
    GfxState smooth;
    smooth.cel_bands = 6;
    shape_mesh_draw(smooth, cube, 0);
    const auto& tri = std::get<ShadedTriangle>(smooth.draw_list.cmds[0].shape);
    EXPECT_EQ(tri.cel_bands, 6u);
    EXPECT_EQ(smooth.draw_list.cmds[0].color, tri.v[0].color);

    GfxState flat;
    flat.shade_mode = 0;
    flat.flat_shade = true;
    flat.color = 0x123456;
    shape_mesh_draw(flat, cube, 0);
    ASSERT_EQ(count_kind(flat, DrawKind::FlatTriangle), 12u);
    for (const DrawCmd& c : flat.draw_list.cmds) EXPECT_EQ(c.color, 0x123456u);
    // flat_shade has no effect on the smooth path.
    GfxState smooth_flat;
    smooth_flat.flat_shade = true;
    shape_mesh_draw(smooth_flat, cube, 0);
    EXPECT_EQ(count_kind(smooth_flat, DrawKind::ShadedTriangle), 12u);
}

TEST(ShapeDraw, NearPlaneDropsOrCutsFaces) {
    GfxState g;  // near limit at depth 0.05 - 5
    ShapeTransform far_behind;
    far_behind.position = {0, 0, -20};
    shape_mesh_draw(g, placed("cube", far_behind), 2);
    EXPECT_TRUE(g.draw_list.cmds.empty());

    ShapeTransform straddling;
    straddling.position = {0, 0, -4.95f};
    const ShapeMesh cube = placed("cube", straddling);
    shape_mesh_draw(g, cube, 0);
    EXPECT_GT(g.draw_list.cmds.size(), 0u);
    for (const DrawCmd& c : g.draw_list.cmds)
        for (const ShadedVertex& v : std::get<ShadedTriangle>(c.shape).v)
            EXPECT_GE(v.z, -4.95f - 1e-4f);
    // The back face is dropped and the front face kept whole (2); each of the four side faces
    // splits along a diagonal into a triangle with one corner in front (clipped to 3 corners, one
    // command) and one with two (4 corners, two commands).
    EXPECT_EQ(g.draw_list.cmds.size(), 2u + 4u * 3u);
}

TEST(ShapeDraw, BuildPlacesACopyWithSmoothNormals) {
    ShapeTransform t;
    t.position = {1, 2, 3};
    const ShapeMesh m = placed("sphere", t);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    EXPECT_NEAR(m.positions[0][1], 3.0f, 1e-6f);  // the north pole, moved up by 2
    EXPECT_TRUE(shape_mesh_cached("sphere", 0, 0, 0)->normals.empty());
    EXPECT_FALSE(shape_build_transformed("chain", t, 0, 0, 0));
}

// A shape mirrored by a negative scale still has its normals on the outside.
TEST(ShapeDraw, MirroredShapesKeepOutwardNormals) {
    for (const Vec3f scale : {Vec3f{-1, 1, 1}, Vec3f{1, -2, -1}, Vec3f{-1, -1, -0.5f}}) {
        ShapeTransform t;
        t.scale = scale;
        const ShapeMesh m = *shape_build_transformed("icosphere", t, 2, 0, 0);
        for (std::size_t i = 0; i < m.positions.size(); ++i) {
            const Vec3f& n = m.normals[i];
            const Vec3f& p = m.positions[i];
            ASSERT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0.0f) << scale[0] << " " << i;
        }
    }
}

// Rendering into a canvas: one light in front of the shapes, up and to the left (screen y grows
// downwards). The camera stands 6 in front of them, so the picture is projected from z = -11, or
// stays at the origin among them, projected from z = -5 with a shorter focal length that gives
// the same picture size.
constexpr std::size_t kSide = 160;
constexpr Vec3f kLight{-3, -3, -4};

struct View {
    float cam_z, focal;
};
constexpr View kMovedCamera{-6, 480}, kDefaultCamera{0, 216};

GfxState lit_canvas(std::uint8_t shade_mode, View view = kMovedCamera) {
    GfxState g = blank_canvas(kSide, kSide);
    g.proj_cx = g.proj_cy = 80;
    g.proj_focal = view.focal;
    g.cam_pos = {0, 0, view.cam_z};
    g.lights.push_back(Light{kLight[0], kLight[1], kLight[2]});
    g.shade_mode = shade_mode;
    g.color = 0x3ca0e6;
    return g;
}

void render(GfxState& g, const char* kind, const ShapeTransform& t = {}) {
    shape_mesh_draw(g, placed(kind, t), 0);
    gfx_flush_draw_list(g);
}

std::uint32_t at(const GfxState& g, float x, float y) {
    return g.framebuffer[static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)];
}

int brightness(std::uint32_t c) {
    return static_cast<int>(red_of(c) + green_of(c) + blue_of(c));
}

// The sphere (44 pixels in radius on screen) is bright where it faces the light, in both paths.
TEST(ShapeDraw, SphereIsBrightOnTheSideOfTheLight) {
    for (const View view : {kMovedCamera, kDefaultCamera})
        for (std::uint8_t mode : {0, 1, 2}) {
            GfxState g = lit_canvas(mode, view);
            render(g, "sphere");
            const int upper_left = brightness(at(g, 60, 60));
            const int lower_right = brightness(at(g, 100, 100));
            EXPECT_GT(upper_left, lower_right + 150) << int{mode} << " " << view.cam_z;
            EXPECT_GT(lower_right, 0) << int{mode} << " " << view.cam_z;  // in the shadow
        }
}

// The rim light adds its colour along the silhouette and nothing where the surface faces the
// viewer: compared with the same picture without a rim, and without cel bands so that the colours
// run smoothly, the gain grows from nothing at the centre to most at the edge, along the radii on
// the shadowed side (on the lit side the light alone nearly fills the channels). With the camera
// left at the origin, inside the sphere, the viewer is still where the picture is projected from.
TEST(ShapeDraw, RimLightsTheSilhouetteNotTheCentre) {
    for (const View view : {kMovedCamera, kDefaultCamera}) {
        auto picture = [&](float rim_strength) {
            GfxState g = lit_canvas(2, view);
            g.cel_bands = 0;
            g.shape_light.rim_strength = rim_strength;
            render(g, "sphere");
            return g;
        };
        const GfxState plain = picture(0), rim = picture(0.6f);
        auto gain = [&](float x, float y) {
            return brightness(at(rim, x, y)) - brightness(at(plain, x, y));
        };
        EXPECT_LE(std::abs(gain(80, 80)), 3) << view.cam_z;
        for (const auto& [dx, dy] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {0.7f, 0.7f}}) {
            int last = 0;
            for (float r = 2; r <= 42; r += 2) {
                const int now = gain(80 + dx * r, 80 + dy * r);
                EXPECT_GE(now, last - 3) << dx << " " << dy << " " << r << " " << view.cam_z;
                last = std::max(last, now);
            }
            EXPECT_LE(gain(80 + dx * 21, 80 + dy * 21), 10) << dx << " " << dy << " " << view.cam_z;
            EXPECT_GT(last, 100) << dx << " " << dy << " " << view.cam_z;
        }
    }
}

// A cube turned to show its front, right and bottom faces: the front faces the light, the other
// two turn away from it. In every shading mode the front is the brightest face (the smooth
// modes round the cube's corners and add the rim on its edges, so faces are compared by their
// mean over a grid spread across each).
TEST(ShapeDraw, CubeFaceTowardTheLightIsBrightest) {
    ShapeTransform t;
    t.rotation = {-0.6155f, 0.785f, 0.0f};
    for (std::uint8_t mode : {0, 1, 2}) {
        GfxState g = lit_canvas(mode);
        g.color = 0x78c85a;
        render(g, "cube", t);
        const Camera cam = camera_of(g);
        auto face = [&](int axis, float side) {
            ShapeMesh grid;
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j) {
                    Vec3f p{};
                    p[axis] = side;
                    p[(axis + 1) % 3] = 0.3f * static_cast<float>(i);
                    p[(axis + 2) % 3] = 0.3f * static_cast<float>(j);
                    grid.positions.push_back(p);
                }
            mesh_transform(grid, t);
            int sum = 0;
            for (const Vec3f& p : grid.positions) {
                const ViewPoint v = camera_world_to_view(cam, p[0], p[1], p[2]);
                sum += brightness(at(g, v.sx, v.sy));
            }
            return sum / 25;
        };
        const int front = face(2, -1), right = face(0, 1), bottom = face(1, 1);
        EXPECT_GT(front, right + 60) << int{mode};
        EXPECT_GT(front, bottom + 60) << int{mode};
        EXPECT_GT(std::min(right, bottom), 0) << int{mode};
    }
}

}  // namespace
}  // namespace zunt::shapes
