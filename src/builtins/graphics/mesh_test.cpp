/*
 * Runs small scripts through the interpreter and checks both the value they give and the graphics
 * state they leave. The drawing tests fix the projection first, so that a queued triangle's screen
 * position can be worked out by hand or compared with a direct draw. The bake and cache tests
 * follow mesh numbers from mesh_bake_end into the cache and back after a purge. The loading tests
 * write tiny mesh files to a temporary folder and compare the stderr text exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt {

using namespace raster;

namespace {
using namespace family_test;

// Fixes a projection with round numbers: with centre x 160, focal length 240 and z distance 5, the
// point (1, 0, 0) lands at x = 160 + 240 / 5 = 208.
void small_view(Interp& st) {
    gfx_of(st).proj_cx = 160, gfx_of(st).proj_cy = 120, gfx_of(st).proj_focal = 240,
    gfx_of(st).z_distance = 5;
}

// Each body is a whole script and the expected value is that of its last call. The bodies cover
// missing arguments, unknown mesh numbers, numbers that do not convert and a key truncated from
// 3.9 to 3.
TEST(MeshBuiltins, Results) {
    const Case cases[] = {
        {"draw_mesh(5)", ok("()")},
        {"draw_mesh([0, 0, 0], [0, 0, 0], \"x\")", err("cannot convert 'x' to number")},
        {"mesh_bake_end()", ok("0")},
        {"mesh_cache_get(3)", ok("-1")},
        {"mesh_cache_put(3.9, 2)\nmesh_cache_get(3)", ok("2")},
        {"mesh_bake_draw(\"a\")", err("cannot convert 'a' to number")},
        {"mesh_bake_draw(5)\nmesh_bake_draw_col(5)", ok("()")},
        {"mesh_draw(0, \"a\")", err("cannot convert 'a' to number")},
        {"mesh_draw(3)\n메시그리기()", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

// The list holds four vertices, so the second triangle's index 99 names none of them. That
// triangle is dropped and the first is still queued, which leaves one command.
TEST(MeshBuiltins, DrawMeshQueuesTheTriangleInItsColour) {
    Interp st;
    small_view(st);
    ASSERT_EQ(eval_in(st,
                      "set_color(255, 0, 0)\nset_flat_shade(1)\n"
                      "draw_mesh([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1], [0, 1, 2, 0, 1, 99])"),
              ok("()"));
    ASSERT_EQ(gfx_of(st).draw_list.cmds.size(), 1u);
    EXPECT_EQ(gfx_of(st).draw_list.cmds[0].color & 0xffffff, 0xff0000u);
    const auto& t = std::get<FlatTriangle>(gfx_of(st).draw_list.cmds[0].shape);
    EXPECT_EQ(t.v[1].x, 160 + 240 / 5.0f);
}

// Draws the same triangle directly and through a bake in two interpreters with equal projections,
// so the direct result serves as the expected value.
TEST(MeshBuiltins, BakeRecordsAndRedrawsTheTriangle) {
    Interp direct, baked;
    small_view(direct), small_view(baked);
    const std::string tri = "triangle3d(0, 0, 0, 1, 0, 0, 0, 1, 0)";
    ASSERT_EQ(eval_in(direct, tri), ok("()"));
    ASSERT_EQ(eval_in(baked, "mesh_bake_begin()\n" + tri + "\nmesh_bake_end()"), ok("0"));
    EXPECT_TRUE(gfx_of(baked).draw_list.cmds.empty());  // recording draws nothing
    ASSERT_EQ(eval_in(baked, "mesh_bake_draw(0)"), ok("()"));
    ASSERT_EQ(gfx_of(baked).draw_list.cmds.size(), gfx_of(direct).draw_list.cmds.size());
    // Guards the [0] accesses below, since two empty lists would also pass the size comparison.
    ASSERT_FALSE(gfx_of(direct).draw_list.cmds.empty());
    const auto& want = std::get<ShadedTriangle>(gfx_of(direct).draw_list.cmds[0].shape);
    const auto& got = std::get<ShadedTriangle>(gfx_of(baked).draw_list.cmds[0].shape);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got.v[i].x, want.v[i].x);
        EXPECT_EQ(got.v[i].y, want.v[i].y);
        EXPECT_EQ(got.v[i].color, want.v[i].color);
    }
}

TEST(MeshBuiltins, CacheHoldsAtMost256Keys) {
    Interp st;
    ASSERT_EQ(eval_in(st, "mesh_bake_end()"), ok("0"));
    // Keys 0 to 255 fill the cache; key 256 is the 257th, and storing it empties the cache first.
    // One entry is left, so key 0 gives -1 and key 256 gives mesh 0.
    for (int k = 0; k < 257; ++k)
        ASSERT_EQ(eval_in(st, "mesh_cache_put(" + std::to_string(k) + ", 0)"), ok("()"));
    EXPECT_EQ(gfx_of(st).mesh_cache.size(), 1u);
    EXPECT_EQ(eval_in(st, "[mesh_cache_get(0), mesh_cache_get(256)]"), ok("[-1, 0]"));
    // The purge freed mesh 0 once: the next two bakes get 0, then a new number.
    EXPECT_EQ(eval_in(st, "[mesh_bake_end(), mesh_bake_end()]"), ok("[0, 1]"));
}

class MeshLoad : public TempDirTest {
  protected:
    // Writes a 16-byte header followed by body zero bytes: the magic text at 0, the height at 8
    // and the triangle count n at 12. The four bytes at 4 stay zero. n and body are independent,
    // so a file can claim more triangles than it holds.
    std::string write(const std::string& name, std::uint32_t n, std::size_t body) {
        std::vector<char> b(16 + body, 0);
        std::memcpy(b.data(), "ZMSH", 4);
        const float h = 0.5f;
        std::memcpy(b.data() + 8, &h, 4);
        std::memcpy(b.data() + 12, &n, 4);
        // The stream is a temporary, so the file is flushed and closed before the path is returned
        // to the caller.
        std::ofstream(path(name), std::ios::binary).write(b.data(), std::streamsize(b.size()));
        return path(name);
    }
};

TEST_F(MeshLoad, ResultsAndMessages) {
    const struct {
        std::uint32_t n;
        std::size_t body;
        const char* result;
        const char* message;
    } cases[] = {
        {0, 0, "0", "mesh_load: {} (0 tris, h=0.50)\n"},
        {2, 77, "-1", "mesh_load: truncated ({})\n"},
    };
    for (const auto& c : cases) {
        // A new interpreter for each case, so a mesh that loads gets number 0 again.
        Interp st;
        const std::string p = write("m.zmsh", c.n, c.body);
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval_in(st, "mesh_load(\"" + p + "\")"), ok(c.result));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), fmt::format(fmt::runtime(c.message), p));
    }
    Interp st;
    // A relative name is looked up in this folder, yet the messages show the name as the script
    // wrote it.
    st.module_folder = dir_.string();
    write("rel.zmsh", 0, 0);
    testing::internal::CaptureStderr();
    // No argument names the script folder itself: a folder fails like any unreadable file.
    EXPECT_EQ(eval_in(st, "[mesh_load(\"rel.zmsh\"), mesh_load(\"none.zmsh\"), mesh_load()]"),
              ok("[0, -1, -1]"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "mesh_load: rel.zmsh (0 tris, h=0.50)\n"
              "mesh_load failed (none.zmsh): No such file or directory\n"
              "mesh_load failed (): Is a directory\n");
}

}  // namespace
}  // namespace zunt
