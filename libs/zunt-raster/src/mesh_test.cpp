/*
 * Checks mesh parsing, indexed drawing, posed coloured drawing, baked meshes and the mesh cache by
 * looking at returned values and at the commands queued in the draw list, so no pixels are needed.
 * The drawing tests share one scene whose projection makes a world unit at z = 0 exactly 48
 * pixels, which lets expected positions be worked out by hand. The scene starts with flat shading,
 * so a colour arrives unchanged unless a test turns lighting on. The cache test depends on its
 * order of calls, since each step uses the slots freed by the one before.
 */
#include "zunt/raster/mesh.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zunt::raster {
namespace {

// Builds a 16-byte header with the magic at 0, the height at 8 and the triangle count at 12,
// followed by a zeroed body. The count and the body size are separate arguments so that a test can
// make them disagree.
std::vector<std::uint8_t> zmsh(std::uint32_t n, std::size_t body_bytes) {
    std::vector<std::uint8_t> b(16 + body_bytes, 0);
    std::memcpy(b.data(), "ZMSH", 4);
    const float h = 1.5f;
    std::memcpy(b.data() + 8, &h, 4);
    std::memcpy(b.data() + 12, &n, 4);
    return b;
}

TEST(Zmsh, Parse) {
    auto empty = zmsh_parse(zmsh(0, 0), "a.zmsh");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->positions.empty());
    EXPECT_EQ(empty->h, 1.5f);

    // One triangle takes 39 bytes: nine floats in 36, then three colour bytes, which therefore
    // start at 16 + 36 = 52.
    std::vector<std::uint8_t> one = zmsh(1, 39);
    const float corners[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(one.data() + 16, corners, 36);
    one[52] = 10, one[53] = 20, one[54] = 30;
    auto m = zmsh_parse(one, "b");
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->positions.size(), 3u);
    EXPECT_EQ(m->positions[2], (std::array<float, 3>{7, 8, 9}));
    EXPECT_EQ(m->colors, (std::vector<std::uint8_t>{10, 20, 30}));

    struct Bad {
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<std::uint8_t> wrong_magic = zmsh(0, 0);
    wrong_magic[0] = 'X';
    // Two triangles need 78 bytes, so 77 is one short. The four-byte input has the right magic but
    // no complete header, and is reported as a bad header rather than as truncated.
    const Bad bad[] = {
        {zmsh(2, 77), "mesh_load: truncated (p)"},
        // A count whose byte size would wrap 32-bit arithmetic.
        {zmsh(0xffffffffu, 39), "mesh_load: truncated (p)"},
        {std::vector<std::uint8_t>{'Z', 'M', 'S', 'H'}, "mesh_load: bad header (p)"},
        {wrong_magic, "mesh_load: bad header (p)"},
    };
    for (const Bad& c : bad) {
        auto r = zmsh_parse(c.bytes, "p");
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error(), c.message);
    }
}

// The offset of 5 puts world z = 0 at depth 5, where one unit spans 240 / 5 = 48 pixels, so x = 1
// lands on 208 and y = 1 on 168.
GfxState mesh_scene() {
    GfxState g;
    g.proj_cx = 160, g.proj_cy = 120, g.proj_focal = 240, g.z_distance = 5;
    g.color = 0x336699;
    g.flat_shade = true;
    return g;
}

// std::get throws if the command holds another shape, so a wrong kind of command fails the test
// instead of being misread.
const FlatTriangle& flat(const DrawCmd& c) {
    return std::get<FlatTriangle>(c.shape);
}

TEST(DrawMesh, QueuesVisibleTrianglesInColour) {
    GfxState g = mesh_scene();
    // 11 numbers give 3 vertices, so index 3 names nothing; a trailing pair is no triangle.
    const std::vector<float> world = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5};
    const std::vector<std::uint64_t> idx = {0, 1, 2, 0, 1, 3, 2, 1};
    draw_mesh_triangles(g, world, idx, false);
    ASSERT_EQ(g.draw_list.cmds.size(), 1u);
    const DrawCmd& c = g.draw_list.cmds[0];
    EXPECT_EQ(c.kind(), DrawKind::FlatTriangle);
    EXPECT_EQ(c.color, 0x336699u);
    EXPECT_EQ(flat(c).v[1].x, 160 + 240 / 5.0f);
    EXPECT_EQ(flat(c).v[2].y, 120 + 240 / 5.0f);
}

TEST(DrawMesh, NearLimitDropsWholeTriangles) {
    const struct {
        float depth;
        std::size_t drawn;
    } cases[] = {{-4.99f, 0}, {-4.97f, 1}};
    // The limit in this scene is 0.02 - 5 = -4.98, and the two depths lie 0.01 to either side of
    // it.
    for (const auto& c : cases) {
        GfxState g = mesh_scene();
        const std::vector<float> world = {0, 0, c.depth, 1, 0, c.depth, 0, 1, c.depth};
        const std::vector<std::uint64_t> idx = {0, 1, 2};
        draw_mesh_triangles(g, world, idx, false);
        EXPECT_EQ(g.draw_list.cmds.size(), c.drawn) << c.depth;
    }
}

TEST(DrawMesh, RainbowColours) {
    EXPECT_EQ(mesh_rainbow_color(0), (130u << 16) | (194u << 8) | 65u);
    GfxState g = mesh_scene();
    const std::vector<float> world = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The second triangle has the same vertices in the opposite order. Both must be queued, which
    // shows that facing does not matter here, and the second takes its colour from its place in
    // the list.
    const std::vector<std::uint64_t> idx = {0, 1, 2, 0, 2, 1};
    draw_mesh_triangles(g, world, idx, true);
    ASSERT_EQ(g.draw_list.cmds.size(), 2u);
    EXPECT_EQ(g.draw_list.cmds[1].color, mesh_rainbow_color(1));
}

TEST(DrawMesh, GivenColourTakesThePlaceOfTheCurrentOne) {
    const std::vector<float> world = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // There are four vertices, so index 4 is out of range and the middle triangle is skipped. This
    // sends both widths of index through the checked loop and leaves two commands each.
    const std::vector<std::uint64_t> wide = {0, 1, 2, 0, 1, 4, 1, 3, 2};
    const std::vector<std::uint32_t> narrow(wide.begin(), wide.end());
    // The lit round matters because shading starts from the base colour, which the two overloads
    // obtain in different ways.
    for (bool unlit : {true, false}) {
        GfxState by_state = mesh_scene(), given = mesh_scene();
        by_state.flat_shade = given.flat_shade = unlit;
        by_state.lights.push_back({0, 0, -3});
        given.lights.push_back({0, 0, -3});
        by_state.color = 0x20A040;
        draw_mesh_triangles(by_state, world, wide, false);
        draw_mesh_triangles(given, world, narrow, 0x20A040u);
        ASSERT_EQ(given.draw_list.cmds.size(), 2u);
        ASSERT_EQ(by_state.draw_list.cmds.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(given.draw_list.cmds[i].color, by_state.draw_list.cmds[i].color);
            EXPECT_EQ(flat(given.draw_list.cmds[i]).v[2].y,
                      flat(by_state.draw_list.cmds[i]).v[2].y);
        }
        if (unlit) {
            EXPECT_EQ(given.draw_list.cmds[0].color, 0x20A040u);
        }
        // The overload with a colour argument must leave the current colour of the state as it
        // was.
        EXPECT_EQ(given.color, 0x336699u);
    }
}

TEST(MeshColored, FileColoursAndHue) {
    LoadedMesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.colors = {200, 100, 51};
    m.h = 1.0f;
    const struct {
        float shift, mix;
        std::uint32_t want;
    } cases[] = {{0.0f, 1.0f, 0xc86433}, {0.0f, 0.5f, 0x643219}};
    // With no shift the turn only scales: half of 200, 100 and 51 is 100, 50 and 25.5, and the
    // last is cut to 25, giving 0x643219.
    for (const auto& c : cases) {
        GfxState g = mesh_scene();
        g.mesh_hue_shift = c.shift, g.mesh_hue_mix = c.mix;
        MeshPose pose;
        pose.x = 1.0f;
        mesh_colored_draw(g, m, pose);
        ASSERT_EQ(g.draw_list.cmds.size(), 1u);
        EXPECT_EQ(g.draw_list.cmds[0].color, c.want) << c.mix;
        const FlatTriangle& t = flat(g.draw_list.cmds[0]);
        EXPECT_EQ(t.v[0].x, 160 + 240 / 5.0f);  // moved to x = 1
    }
    // Near plane at depth -4.95: a triangle wholly behind it is dropped, one with a single corner
    // behind it is cut into a quadrilateral (two commands).
    const struct {
        std::array<float, 3> z;
        std::size_t cmds;
    } near[] = {{{-6, -6, -6}, 0}, {{-6, 0, 0}, 2}, {{-6, -6, 0}, 1}};
    // In the third case two corners are behind the plane, so the cut leaves a smaller triangle and
    // a single command.
    for (const auto& c : near) {
        GfxState g = mesh_scene();
        LoadedMesh cut = m;
        cut.positions = {{0, 0, c.z[0]}, {1, 0, c.z[1]}, {0, 1, c.z[2]}};
        mesh_colored_draw(g, cut, MeshPose{});
        EXPECT_EQ(g.draw_list.cmds.size(), c.cmds) << c.z[1];
    }
}

TEST(BakedMesh, DrawPlacesCornersOnTheAxes) {
    GfxState g = mesh_scene();
    // All corners have local z = 1, so the depth checked below comes from the derived third axis
    // alone.
    const std::size_t id = mesh_bake_finish(g, {BakeTri{{0, 0, 1, 1, 0, 1, 0, 1, 1}, 0xff0000}});
    EXPECT_EQ(id, 0u);
    BakePlacement at;
    at.a = {2, 0, 0}, at.b = {0, 2, 0};
    baked_mesh_draw(g, id, at, true);
    baked_mesh_draw(g, 7, at, true);  // names nothing
    ASSERT_EQ(g.draw_list.cmds.size(), 1u);
    EXPECT_EQ(g.color, 0x336699u);  // restored after the baked colours
    // z doubled twice: depth 4, so x = 160 + 2 * 240 / 9.
    const ShadedTriangle& t = std::get<ShadedTriangle>(g.draw_list.cmds[0].shape);
    EXPECT_EQ(t.v[0].color & 0xffffff, 0xff0000u);  // flat shading keeps the baked colour
    EXPECT_FLOAT_EQ(t.v[0].z, 4.0f);
    EXPECT_FLOAT_EQ(t.v[1].x, 160 + 2 * 240 / 9.0f);
}

TEST(MeshCache, PurgeFreesEachNumberOnce) {
    GfxState g = mesh_scene();
    const std::size_t m = mesh_bake_finish(g, {BakeTri{}});
    mesh_cache_put(g, 1, m);
    // Two keys for one mesh: clearing must put its number on the free list once, not twice.
    mesh_cache_put(g, 2, m);
    mesh_cache_put(g, 3, 99);  // names no baked mesh
    mesh_cache_clear(g);
    EXPECT_TRUE(g.mesh_cache.empty());
    EXPECT_EQ(g.baked_free_ids, std::vector<std::size_t>{m});
    EXPECT_TRUE(g.baked_meshes[m].empty());
    // The freed slot is handed out first. With the free list empty again, the next mesh gets a new
    // slot at the end.
    EXPECT_EQ(mesh_bake_finish(g, {}), m);
    EXPECT_EQ(mesh_bake_finish(g, {}), m + 1);

    // Keys 0 to 255 fill the cache, and key 256 finds it full, so the cache is cleared before that
    // key is stored.
    for (std::int64_t k = 0; k < 257; ++k) mesh_cache_put(g, k, m);
    ASSERT_EQ(g.mesh_cache.size(), 1u);
    EXPECT_EQ(g.mesh_cache.count(256), 1u);
}

}  // namespace
}  // namespace zunt::raster
