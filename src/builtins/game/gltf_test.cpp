// The glTF builtins through the dispatcher: the failure line and the list's indices, the readers'
// defaults, indices that name no model, hostile paths and numbers, and what drawing queues at rest,
// posed and without a rig.
#include <gtest/gtest.h>

#include <fstream>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/physics/testing/gltf_fixture.hpp"

namespace zunt {
namespace {

using namespace family_test;
using physics::testing::GltfDoc;
using raster::DrawCmd;
using raster::FlatTriangle;

// A 2 x 2 x 2 box around the origin: 8 corners, 12 triangles, in the mesh named `name`.
GltfDoc box(const std::string& name = "TopCoat") {
    GltfDoc d;
    const int pos = d.positions({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,  //
                                 -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1});
    // Two triangles for each of the six faces, 36 indices in all. The tests rely on the resulting
    // count of 12.
    const int idx = d.indices({0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                               3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5});
    // Doubled braces are fmt's way to write a literal brace. The two numbers filled in are the
    // accessors returned by the calls above.
    d.mesh({fmt::format(R"({{"attributes":{{"POSITION":{}}},"indices":{}}})", pos, idx)}, name);
    return d;
}

// Unlike a fixture with its own interpreter, this one takes it as a parameter, so a test can start
// several clean runs in the same folder.
class GltfBuiltins : public TempDirTest {
  protected:
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    // A run with the box as model 0 and a 320 x 240 view five units behind the origin.
    void load_box(Interp& st, const std::string& name = "TopCoat") {
        // Scripts name the model by a relative path, which is resolved against this folder.
        st.module_folder = dir_.string();
        write("box.glb", box(name).glb());
        raster::GfxState& g = gfx_of(st);
        g.width = 320, g.height = 240;
        g.framebuffer.assign(320 * 240, 0);
        g.proj_cx = 160, g.proj_cy = 120, g.proj_focal = 240, g.z_distance = 5;
        // A failed assert leaves this helper but not the test that called it.
        ASSERT_EQ(eval_in(st, "gltf_load(\"box.glb\")"), ok("0"));
    }
    // This is the live queue, not a snapshot. A test that clears the queue and compares later has
    // to copy it first.
    static const std::vector<DrawCmd>& queued(Interp& st) { return gfx_of(st).draw_list.cmds; }
};

TEST_F(GltfBuiltins, LoadFailsWithOneLineThenCountsFromZero) {
    Interp st;
    st.module_folder = dir_.string();
    write("box.glb", box().glb());
    std::filesystem::create_directory(path("folder.glb"));
    testing::internal::CaptureStderr();
    // All six loads run in one script, from left to right. Failures take no index, so the second
    // good load is 1 and not 5. `/dev/zero` must be refused before reading, since it never ends.
    EXPECT_EQ(eval_in(st,
                      "[gltf_load(\"missing.glb\"), gltf_load(\"box.glb\"), "
                      "gltf_load(\"folder.glb\"), gltf_load(\"/dev/zero\"), gltf_load(), "
                      "gltf_load(\"box.glb\")]"),
              ok("[-1, 0, -1, -1, -1, 1]"));
    // The lines show the name as the script wrote it, not the resolved path.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "mesh_load failed (missing.glb): No such file or directory (os error 2)\n"
              "mesh_load failed (folder.glb): not a regular file\n"
              "mesh_load failed (/dev/zero): not a regular file\n"
              "mesh_load failed (): not a regular file\n");
}

TEST_F(GltfBuiltins, ReadersAnswerTheirDefaults) {
    Interp st;
    load_box(st);
    // Indices are cut to whole numbers, so 0.9 means model 0. 4294967296 is 2 to the 32nd and
    // would turn into 0 in 32 bits; the answer 0 triangles shows that it does not. The rows share
    // one run, so gltf_joint_count must come before gltf_autorig, which then answers 20 both
    // times.
    const Case cases[] = {
        {"gltf_tris(0)", ok("12")},
        {"gltf_tris(0.9)", ok("12")},
        {"[gltf_tris(), gltf_tris(1), gltf_tris(-1), gltf_tris(4294967296), gltf_tris(1 / 0)]",
         ok("[0, 0, 0, 0, 0]")},
        {"gltf_tris(0 / 0)", ok("12")},  // NaN reads as model 0
        {"[gltf_anim_count(0), gltf_anim_dur(0), gltf_anim_dur(0, -3), gltf_joint_count(0)]",
         ok("[0, 0, 0, 0]")},
        {"gltf_anim_name(0) + gltf_joint_name(0, 0 / 0) + gltf_anim_name() + gltf_joint_name()"
         " + \"|\"",
         ok("|")},
        {"[gltf_autorig(), gltf_autorig(-1 / 0), gltf_autorig(0), gltf_autorig(0)]",
         ok("[0, 0, 20, 20]")},
        {"gltf_draw()", ok("()")},
        {"gltf_pose_draw(7, 0, 0, 0, 1, 0, [1, 2, 3])", ok("()")},
        {"gltf_tris(\"x\")", err("cannot convert 'x' to number")},
        {"gltf_anim_dur(0, [1])", err("expected number, got List([Number(1.0)])")},
        {"gltf_draw(0, 0, 0, \"far\")", err("cannot convert 'far' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    // Neither the draws without a model nor the one with a bad argument may leave a command
    // behind.
    EXPECT_TRUE(queued(st).empty());
}

TEST_F(GltfBuiltins, DrawsEachMeshInItsColour) {
    const struct {
        const char* name;
        std::uint32_t colour;
    } cases[] = {{"Hair_Back", 0x7A4A28},
                 {"TopCoat", 0x4A86E0},
                 {"Laptop", 0x4A86E0},
                 {"starwing", 0xE6ECF5},
                 {"", 0xF2D6B8}};
    for (const auto& c : cases) {
        // A new run for each name makes the box model 0 again and leaves just this draw in the
        // queue.
        Interp st;
        load_box(st, c.name);
        // Flat shading keeps lighting out of the colour, so the commands carry the mesh's colour
        // exactly.
        ASSERT_EQ(eval_in(st, "set_flat_shade(1)\ngltf_draw(0, 0, 0, 0, 0.5)"), ok("()"));
        // Without this check an empty queue would pass, as the loop below would compare nothing.
        ASSERT_FALSE(queued(st).empty()) << c.name;
        for (const DrawCmd& cmd : queued(st)) EXPECT_EQ(cmd.color, c.colour) << c.name;
    }
}

void expect_same_triangles(const std::vector<DrawCmd>& a, const std::vector<DrawCmd>& b,
                           float tolerance) {
    // The sizes are compared first because the loop indexes both lists with one counter.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].color, b[i].color) << i;
        // std::get throws if a command holds another shape, so this also requires plain flat
        // triangles.
        const auto& ta = std::get<FlatTriangle>(a[i].shape);
        const auto& tb = std::get<FlatTriangle>(b[i].shape);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(ta.v[k].x, tb.v[k].x, tolerance) << i;
            EXPECT_NEAR(ta.v[k].y, tb.v[k].y, tolerance) << i;
        }
    }
}

TEST_F(GltfBuiltins, PoseDrawWithoutAnglesMatchesTheRestShape) {
    // Without a rig the angles change nothing; rigged, no angles leave every bone where it was.
    for (const char* rig : {"", "gltf_autorig(0)\n"}) {
        Interp st;
        load_box(st);
        const std::string lit = std::string(rig) + "add_light(0, 0, -4)\n";
        ASSERT_FALSE(eval_in(st, lit + "gltf_draw(0, 0.2, 0, 1, 0.7, 0.5)").error);
        // A copy is needed, because the next line empties the list that queued() refers to.
        const std::vector<DrawCmd> rest = queued(st);
        gfx_of(st).draw_list.cmds.clear();
        const std::string angles = *rig ? "[]" : "[1, 2, 3, 4, 5, 6]";
        ASSERT_FALSE(eval_in(st, "gltf_pose_draw(0, 0.2, 0, 1, 0.7, 0.5, " + angles + ")").error);
        EXPECT_FALSE(rest.empty());
        // Unrigged, both draws must agree exactly, hence a tolerance of 0. Rigged, the points go
        // through the bones' arithmetic, so small rounding differences are allowed.
        expect_same_triangles(queued(st), rest, *rig ? 1e-3f : 0.0f);
    }
}

TEST_F(GltfBuiltins, PosedModelsMoveAndHostileAnglesStaySafe) {
    Interp st;
    load_box(st);
    // The rig has 20 bones with three angles each, so at most 60 numbers of a pose list are read.
    ASSERT_EQ(eval_in(st, "gltf_autorig(0)"), ok("20"));
    ASSERT_FALSE(eval_in(st, "gltf_draw(0)").error);
    const std::vector<DrawCmd> rest = queued(st);
    // The first body bends one bone. The second mixes NaN, infinities, text, a list and 1e40,
    // which fits a double but not a float. The third puts such numbers in the placement and passes
    // 5 where the list belongs, which counts as no angles.
    const char* bodies[] = {
        "gltf_pose_draw(0, 0, 0, 0, 1, 0, [0, 0, 1.5])",
        "gltf_pose_draw(0, 0, 0, 0, 1, 0, [0 / 0, 1 / 0, -1 / 0, \"x\", [], 100000000000000000000 "
        "* 100000000000000000000])",
        "gltf_pose_draw(0, 0 / 0, 1 / 0, 0, 100000000000000000000 * 100000000000000000000, 0 / 0, "
        "5)",
    };
    for (const char* body : bodies) {
        gfx_of(st).draw_list.cmds.clear();
        ASSERT_EQ(eval_in(st, body), ok("()")) << body;
    }
    // A pose list far longer than the rig's 60 angles.
    Args args = {Value::number(0),
                 Value::number(0),
                 Value::number(0),
                 Value::number(0),
                 Value::number(1),
                 Value::number(0),
                 Value::list(std::vector<Value>(1'000'000, Value::number(0.5)))};
    // The body is called directly, so the million values need not be written out in a script. The
    // draw reads the first 60 of them.
    EXPECT_EQ(body_of(BuiltinId::gltf_pose_draw)(st, args).signal, SignalKind::None);
    gfx_of(st).draw_list.cmds.clear();
    // The plain bend is repeated after the hostile calls, which shows that they did not alter the
    // stored model.
    ASSERT_FALSE(eval_in(st, bodies[0]).error);
    ASSERT_EQ(queued(st).size(), rest.size());
    const auto& a = std::get<FlatTriangle>(queued(st)[0].shape);
    const auto& b = std::get<FlatTriangle>(rest[0].shape);
    // The first corner has to move by more than one pixel in total, so a pose that is ignored
    // cannot pass.
    EXPECT_GT(std::abs(a.v[0].x - b.v[0].x) + std::abs(a.v[0].y - b.v[0].y), 1.0f);
}

TEST_F(GltfBuiltins, MeshesWithoutVerticesAreSkipped) {
    Interp st;
    st.module_folder = dir_.string();
    GltfDoc d = box("Hair");
    d.mesh({R"({"attributes":{}})"}, "Empty");
    // This mesh borrows the box's eight corners and has no indices. Corners are taken three at a
    // time, which gives two whole triangles with two corners left over.
    d.mesh({fmt::format(R"({{"attributes":{{"POSITION":{}}}}})", 0)}, "Star");
    // The empty mesh now comes first, so the test fails if drawing stops at it, or if the meshes
    // after it get the wrong positions.
    std::swap(d.meshes[0], d.meshes[1]);
    write("three.gltf", d.json());
    ASSERT_EQ(eval_in(st, "gltf_load(\"three.gltf\")"), ok("0"));
    raster::GfxState& g = gfx_of(st);
    g.proj_cx = 160, g.proj_cy = 120, g.proj_focal = 240, g.z_distance = 5;
    // The count is the box's 12 plus the star's 2; the empty mesh adds none.
    ASSERT_EQ(eval_in(st, "set_flat_shade(1)\ngltf_draw(0, 0, 0, 0, 0.5)\ngltf_tris(0)"), ok("14"));
    std::size_t hair = 0, star = 0;
    // Any colour other than the hair's counts as the star, which works because just two of the
    // meshes can draw.
    for (const DrawCmd& cmd : queued(st)) (cmd.color == 0x7A4A28 ? hair : star)++;
    EXPECT_GT(hair, 0u);
    EXPECT_GT(star, 0u);
}

}  // namespace
}  // namespace zunt
