// The body mesh builtins through the dispatcher, and the body drawing checked on the draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "builtins/body/body_record.hpp"
#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/raster/pipeline3d.hpp"
#include "zunt/raster/render.hpp"

namespace zunt {
namespace {
using namespace family_test;
using raster::DrawKind;

body::BodyState& body_of(Interp& st) {
    return record_of<BodyRecord>(st).state;
}

// A sphere of radius 0.2 on a 9-node cube of 5 cm cells.
body::RestBodyCache sphere_rest() {
    body::RestBodyCache rest;
    // Nine nodes at 0.05 spacing run from -0.2 to 0.2 on each axis, so the origin falls on the
    // middle node, index 4.
    rest.grid = {9, 9, 9, -0.2f, -0.2f, -0.2f, 0.05f};
    // The x loop is innermost, so the node (x, y, z) lands at x + 9 * (y + 9 * z). Swapping the
    // loops would go unnoticed here, because the sphere is symmetric in its axes.
    for (int z = 0; z < 9; ++z)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const float px = -0.2f + 0.05f * x, py = -0.2f + 0.05f * y, pz = -0.2f + 0.05f * z;
                // The value is the distance from the origin less 0.17: negative inside, positive
                // outside. The nearest outer nodes are 0.2 away and hold 0.03, so the zero surface
                // lies wholly within the grid and the mesh comes out closed.
                rest.sdf.push_back(std::sqrt(px * px + py * py + pz * pz) - 0.17f);
            }
    return rest;
}

TEST(BodyMeshBuiltins, AnswersWithoutAMesh) {
    // Without a mesh the lists are empty, while bounds and counts keep their fixed lengths of six
    // and four. Drawing is not an error either; it answers the unit value.
    const Case cases[] = {
        {"body_mesh_positions()", ok("[]")},
        {"body_mesh_normals()", ok("[]")},
        {"body_mesh_indices()", ok("[]")},
        {"body_mesh_bounds()", ok("[0, 0, 0, 0, 0, 0]")},
        {"body_mesh_counts()", ok("[0, 0, 0, 0]")},
        {"body_grid_info()", ok("")},
        {"body_export_mesh(\"a.obj\")\nbody_message()",
         ok("no mesh to export; simulate or preview first")},
        {"body_draw(1)\nbody_draw_creases()", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(BodyMeshBuiltins, PreviewMeshesTheRestBody) {
    Interp st;
    body_of(st).rest = sphere_rest();
    // Set to true so that the last 0 in the expected counts proves the preview cleared it; left at
    // its default, the check could pass without that.
    body_of(st).mesh_from_file = true;
    EXPECT_EQ(eval_in(st, "body_preview()"), ok("1"));
    EXPECT_EQ(eval_in(st, "body_message()"), ok("rest shape ready"));
    // Taken after the preview has made the mesh. The calls below just read the body, so the
    // reference stays good to the end of the test.
    const body::BodyMesh& m = *body_of(st).mesh;
    EXPECT_EQ(eval_in(st, "body_mesh_counts()"),
              ok(fmt::format("[{}, {}, 1, 0]", m.positions.size() / 3, m.indices.size() / 3)));
    EXPECT_EQ(eval_in(st, "body_grid_info()"), ok("9x9x9 @ 50.0 mm"));
    // The lengths are compared inside the script, which ties the separate builtins together: three
    // floats a vertex in positions and normals, three indices a triangle.
    EXPECT_EQ(eval_in(st, "len(body_mesh_positions()) == 3 * body_mesh_counts()[0]"), ok("true"));
    EXPECT_EQ(eval_in(st, "len(body_mesh_normals()) == len(body_mesh_positions())"), ok("true"));
    EXPECT_EQ(eval_in(st, "len(body_mesh_indices()) == 3 * body_mesh_counts()[1]"), ok("true"));
    EXPECT_EQ(eval_in(st, "body_mesh_indices()[2]"), ok(std::to_string(m.indices[2])));
    const auto b = body::mesh_bounds(body_of(st)).value();
    // The expected number goes through the display formatter because the script's answer is text,
    // and a raw float could print with other digits.
    EXPECT_EQ(eval_in(st, "body_mesh_bounds()[4]"), ok(format_display_number(b[4])));
    // A loose limit: the field crosses zero at x = -0.17, and the bound leaves room for what
    // meshing does to the surface.
    EXPECT_LT(b[0], -0.1f);
}

class BodyExportBuiltin : public TempDirTest {};

TEST_F(BodyExportBuiltin, ReportsAndReturns) {
    Interp st;
    body_of(st).rest = sphere_rest();
    ASSERT_EQ(eval_in(st, "body_preview()"), ok("1"));
    // Counted from the mesh itself, so the expected message does not depend on how many triangles
    // the mesher makes.
    const std::size_t t = body_of(st).mesh->indices.size() / 3;
    // The "out" folder is not made by this test and the extension is in capitals, so success needs
    // the export to create the folder and to ignore case.
    const std::string glb = path("out/Body.GLB");
    EXPECT_EQ(eval_in(st, "body_export_mesh(\"" + glb + "\")\nbody_message()"),
              ok(fmt::format("{} triangles → {}", t, glb)));
    EXPECT_TRUE(std::filesystem::is_regular_file(glb));
    // An unknown extension, no path, a number as the path, and a path below /dev/null, which is no
    // folder, so no file can be made there. The extension is fine in the last case, so that
    // failure comes from writing.
    const Case fails[] = {
        {"body_export_mesh(\"x.ply\")", ok("0")},
        {"body_export_mesh()\nbody_message()", ok("export format must be .obj, .stl or .glb")},
        {"body_export_mesh(12)\nbody_message()", ok("export format must be .obj, .stl or .glb")},
        {"body_export_mesh(\"/dev/null/x.stl\")", ok("0")},
    };
    for (const Case& c : fails) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

// A strip of triangles in the plane z = 0 well in front of the default camera.
body::BodyMesh strip(std::size_t triangles) {
    body::BodyMesh m;
    // Two vertices a column. Eight triangles give 6 columns, 12 vertices, though the highest index
    // used is 9; two triangles give 6 vertices and use 4. Checks that count vertices must go by
    // the larger number.
    for (std::size_t i = 0; i < triangles / 2 + 2; ++i) {
        const float x = static_cast<float>(i) * 0.2f;
        m.positions.insert(m.positions.end(), {x, 0, 0, x, 0.3f, 0});
        m.normals.insert(m.normals.end(), {0, 0, -1, 0, 0, -1});
    }
    // Triangle t uses vertices t, t + 1 and t + 2. Odd ones swap the first two, because a strip
    // alternates its turning direction: 0, 1, 2 is followed by 2, 1, 3, and both then face the way
    // of the stored normals.
    for (std::uint32_t t = 0; t < triangles; ++t)
        if (t % 2 == 0) m.indices.insert(m.indices.end(), {t, t + 1, t + 2});
        else m.indices.insert(m.indices.end(), {t + 1, t, t + 2});
    return m;
}

std::size_t count_kind(const raster::GfxState& g, DrawKind k) {
    // Wireframe and solid modes queue different kinds of command, so the tests count one kind at a
    // time.
    return static_cast<std::size_t>(std::count_if(g.draw_list.cmds.begin(), g.draw_list.cmds.end(),
                                                  [&](const raster::DrawCmd& c) { return c.kind() == k; }));
}

TEST(BodyDraw, WireframeDrawsEveryStepthTriangleAndSharedEdgesOnce) {
    Interp st;
    body_of(st).mesh = strip(8);
    raster::GfxState& g = gfx_of(st);
    // Triangles 0, 3 and 6 of the strip: 9 edges, none shared.
    EXPECT_EQ(eval_in(st, "body_draw(1, 0, 0, 0, 0, 1, 3)"), ok("()"));
    EXPECT_EQ(count_kind(g, DrawKind::Line), 9u);
    // Step 0 (raised to 1) in the same frame: only the edges not drawn yet, up to the strip's 17
    // (10 vertices and 8 triangles).
    EXPECT_EQ(eval_in(st, "body_draw(1, 0, 0, 0, 0, 1, 0)"), ok("()"));
    // Vertices 0 to 9 give 9 edges between neighbours (i, i + 1) and 8 between (i, i + 2), 17 in
    // all. Nine were queued by the first call, so this one adds 8.
    EXPECT_EQ(count_kind(g, DrawKind::Line), 17u);
    EXPECT_EQ(count_kind(g, DrawKind::ShadedTriangle), 0u);
    g.draw_list.cmds.clear();
    // The record of drawn edges must be emptied along with the commands. Otherwise the edges from
    // the calls above would still count as drawn and the next call would queue none of them.
    g.line_dedup.clear();
    // A step of 2^32 and more draws the first triangle only; NaN counts as 1.
    EXPECT_EQ(eval_in(st, "body_draw(1, 0, 0, 0, 0, 1, \"1e300\")"), ok("()"));
    EXPECT_EQ(count_kind(g, DrawKind::Line), 3u);
    // Behind the camera nothing is drawn.
    g.draw_list.cmds.clear();
    g.line_dedup.clear();
    EXPECT_EQ(eval_in(st, "body_draw(1, 0, 0, 0, -100)"), ok("()"));
    EXPECT_TRUE(g.draw_list.cmds.empty());
}

TEST(BodyDraw, SolidModesColourAndRestoreTheState) {
    Interp st;
    body::BodyState& b = body_of(st);
    // Two triangles, but six vertices in the mesh, which is why four displacement values below
    // count as incomplete.
    b.mesh = strip(2);
    raster::GfxState& g = gfx_of(st);
    const std::uint32_t base = 0xc86432;  // 200, 100, 50
    // A normal pointing straight away from the key light after the turn (y flips): 0.14 of base.
    for (std::size_t v = 0; v < b.mesh->normals.size(); v += 3) {
        b.mesh->normals[v] = -0.398015f;
        b.mesh->normals[v + 1] = -0.696526f;
        b.mesh->normals[v + 2] = 0.597022f;
    }
    // Mode 4 shades: 0.14 of 200, 100, 50 is 28, 14, 7, or 0x1c0e07. Mode 2 tints by displacement
    // over the seventh argument: 3 / 3 reaches the full warm colour, -3 / 6 goes halfway, (200 +
    // 60) / 2 = 130 = 0x82. Mode 3 maps the turned normal from -1..1 to 0..255: x gives (1 -
    // 0.398) / 2 * 255 = 76 = 0x4c, and y, flipped to 0.697, gives 216 = 0xd8.
    const struct {
        const char* call;
        bool flat_before;
        std::vector<float> displacement;
        std::uint32_t want;
    } cases[] = {
        {"body_draw(4)", false, {}, 0x1c0e07},
        {"body_draw(2)", true, {}, base},           // no displacement: the plain colour
        {"body_draw(2)", true, {1, 1, 1, 1}, base},  // incomplete displacement (4 of 6)
        {"body_draw(2, 0, 0, 0, 0, 1, 3)", true, {3, 3, 3, 3, 3, 3}, 0xff6028},
        {"body_draw(2, 0, 0, 0, 0, 1, 6)", true, {-3, -3, -3, -3, -3, -3},
         0x826e98},  // halfway to (60, 120, 255)
        {"body_draw(3)", false, {}, 0x4cd8cb},
    };
    // The cases share one state, so colour, flat shading, override and displacement are all set
    // anew before the call; that also gives the restore checks known values to compare with.
    for (const auto& c : cases) {
        g.draw_list.cmds.clear();
        g.color = base;
        g.flat_shade = c.flat_before;
        g.normal_override.reset();
        b.displacement = c.displacement;
        EXPECT_EQ(eval_in(st, c.call), ok("()")) << c.call;
        // Asserted before the loop over the commands, which would check nothing if the list were
        // empty.
        ASSERT_EQ(count_kind(g, DrawKind::ShadedTriangle), 2u) << c.call;
        for (const raster::DrawCmd& cmd : g.draw_list.cmds)
            EXPECT_EQ(cmd.color & 0xffffff, c.want) << c.call << std::hex << " " << cmd.color;
        // Drawing changes these while it works, so a call that left one behind would alter
        // whatever the script draws next.
        EXPECT_EQ(g.color, base) << c.call;
        EXPECT_EQ(g.flat_shade, c.flat_before) << c.call;
        EXPECT_FALSE(g.normal_override) << c.call;
    }
    // An override set before the call is there again after it.
    g.normal_override = raster::Vec3{1, 2, 3};
    EXPECT_EQ(eval_in(st, "body_draw(0)"), ok("()"));
    EXPECT_EQ(g.normal_override, (raster::Vec3{1, 2, 3}));
}

TEST(BodyDraw, CreasesDrawAsPolylines) {
    Interp st;
    body::BodyState& b = body_of(st);
    raster::GfxState& g = gfx_of(st);
    EXPECT_EQ(eval_in(st, "body_draw_creases()"), ok("()"));
    EXPECT_TRUE(g.draw_list.cmds.empty());
    // Two segments: 8 points each and the end, 16 lines.
    b.creases.push_back({{0, 0, 0, 0.1f, 0, 0, 0.2f, 0, 0, 0.3f, 0, 0,  //
                          0.3f, 0, 0, 0.4f, 0.1f, 0, 0.5f, 0.1f, 0, 0.6f, 0, 0}});
    // This builtin has no mode argument, so the scale is the fifth argument here and the sixth in
    // body_draw.
    EXPECT_EQ(eval_in(st, "body_draw_creases(0, 0, 0, 0, 2)"), ok("()"));
    ASSERT_EQ(count_kind(g, DrawKind::Line), 16u);
    const auto& first = std::get<raster::LineSegment>(g.draw_list.cmds[0].shape);
    const auto& last = std::get<raster::LineSegment>(g.draw_list.cmds[15].shape);
    const raster::Camera cam = raster::camera_of(g);
    // The last control point is at x = 0.6 and the scale is 2, so the curve must end at 1.2. The
    // start, at x = 0, falls on the camera's centre column whatever the scale.
    const auto end = raster::camera_world_to_view(cam, 1.2f, 0, 0);
    EXPECT_FLOAT_EQ(last.x1, end.sx);
    EXPECT_FLOAT_EQ(first.x0, cam.cx);
    // The points lie at z = 0 but sort at -0.03, an offset that keeps creases apart from a surface
    // at the same depth.
    EXPECT_FLOAT_EQ(g.draw_list.cmds[0].sort_depth, -0.03f);
}

TEST(BodyDraw, HostileArgumentsDrawNothingOrStayFinite) {
    Interp st;
    body_of(st).mesh = strip(4);
    // The calls need only return the unit value. 4294967296 is 2^32, a mode that would turn into 0
    // if it were cut to its low 32 bits.
    for (const char* call : {"body_draw(\"x\", \"nan\", [1], \"inf\", \"-1e308\", \"zz\", 0)",
                             "body_draw(4294967296)", "body_draw(2, 0, 0, 0, 0, 1, \"-1e300\")",
                             "body_draw(1, \"1e300\", 0, 0, 0, \"1e300\", 0)"})
        EXPECT_EQ(eval_in(st, call), ok("()")) << call;
    // Vertices at NaN and infinity, and an index past the vertices, queue nothing that breaks.
    body::BodyMesh& m = *body_of(st).mesh;
    // Positions 0 and 4 are the x of vertex 0 and the y of vertex 1, so triangle 0 has two broken
    // corners while triangles 2 and 3 keep finite ones.
    m.positions[0] = NAN;
    m.positions[4] = INFINITY;
    m.normals[2] = NAN;
    for (const char* call : {"body_draw(1)", "body_draw(3)", "body_draw(4)"})
        EXPECT_EQ(eval_in(st, call), ok("()")) << call;
    // The strip has 8 vertices, so 99 is past the end. The empty list expected below means one bad
    // index stops the whole mesh from being drawn, not just the triangle that holds it.
    m.indices.insert(m.indices.end(), {0, 1, 99});
    gfx_of(st).draw_list.cmds.clear();
    EXPECT_EQ(eval_in(st, "body_draw(4)"), ok("()"));
    EXPECT_TRUE(gfx_of(st).draw_list.cmds.empty());
}

// The sphere drawn as a wireframe (left) and coloured by its normals (right), rasterised into a
// 64 x 32 frame and compared with a checked-in image. ZUNT_UPDATE_GOLDEN=1 rewrites the image
// after a deliberate change.
TEST(BodyDraw, GoldenImageOfWireframeAndNormalColours) {
    constexpr std::size_t kW = 64, kH = 32;
    const std::string golden = ZUNT_BODY_TESTDATA "/body_draw_golden.ppm";
    Interp st;
    body_of(st).rest = sphere_rest();
    ASSERT_EQ(eval_in(st, "body_preview()"), ok("1"));
    raster::GfxState& g = gfx_of(st);
    // The projection centre moves to (32, 16), the middle of the small frame, and the short focal
    // length lets both spheres fit in it.
    g.proj_cx = kW / 2.0f;
    g.proj_cy = kH / 2.0f;
    g.proj_focal = 70;
    g.color = 0xffd040;
    // One script queues both drawings in the same list: the wireframe of every third triangle at x
    // = -1.3 and the normal colours at x = 1.3, both scaled by 5.
    ASSERT_EQ(eval_in(st, "body_draw(1, 0.3, -1.3, 0, 0, 5, 3)\nbody_draw(3, 0.3, 1.3, 0, 0, 5)"),
              ok("()"));
    // The frame starts dark grey instead of black, so background pixels differ from any drawn in
    // pure black.
    std::vector<std::uint32_t> px(kW * kH, 0x101010);
    raster::gfx_render_draw_list(g.draw_list, px, nullptr, false, kW, kH, false,
                                 g.z_distance);
    std::ostringstream got;
    // P3 is the plain text form of PPM, so a changed image can be compared as text. The line
    // breaks after every 64th pixel, one text line for each row.
    got << "P3\n" << kW << ' ' << kH << "\n255\n";
    for (std::size_t i = 0; i < px.size(); ++i)
        got << (px[i] >> 16 & 0xff) << ' ' << (px[i] >> 8 & 0xff) << ' ' << (px[i] & 0xff)
            << ((i + 1) % kW ? ' ' : '\n');
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is opened for reading below. An update run therefore compares the image with
    // itself.
    if (std::getenv("ZUNT_UPDATE_GOLDEN")) std::ofstream(golden) << got.str();
    std::ifstream in(golden);
    ASSERT_TRUE(in) << golden;
    std::stringstream want;
    want << in.rdbuf();
    // The match is exact: a single pixel off by one fails, so deliberate changes to drawing or
    // rasterising need the image rewritten.
    EXPECT_EQ(got.str(), want.str());
}

}  // namespace
}  // namespace zunt
