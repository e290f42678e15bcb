#include "gfx/shape_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gfx/camera.hpp"
#include "gfx/shape_cache.hpp"
#include "gfx/shapes.hpp"

namespace zunt {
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

}  // namespace
}  // namespace zunt
