// The exported files of a whole figure read back by programs that are not ours: Assimp reads all
// three formats, ADMesh checks the STL's solid, and the Khronos validator checks the GLB. A reader
// that is not installed skips its part with the reason.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "zunt/body/mesh_export.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::body {
namespace {

// The number after `label` on its line of a report, or -1.
double field(const std::string& report, const std::string& label) {
    // The label is spliced into the pattern as it stands, so characters special to a regex would
    // act as such. The first match in the report counts, and a missing label gives -1, which no
    // expected count equals.
    std::smatch m;
    if (!std::regex_search(report, m, std::regex(label + R"(\s*:?\s*(-?[0-9.]+))"))) return -1;
    return std::stod(m[1]);
}

class MeshReaders : public TempDirTest {
  protected:
    // Builds one figure, meshes it and exports it in all three formats before each test. The mesh
    // stays in st_, so the tests can compare the readers' counts with its own.
    void SetUp() override {
        TempDirTest::SetUp();
        RestBodyCache rest;
        rest.figure = humanoid_build(1.7f, 1, 1, 1);
        rest.grid = {67, 63, 19, -0.99f, -0.05f, -0.27f, 0.03f};
        rest.sdf = humanoid_sdf_fill(rest.figure, rest.grid).value();
        st_.rest = std::move(rest);
        ASSERT_TRUE(body_preview_mesh(st_));
        ASSERT_TRUE(mesh_is_closed(st_.mesh->indices));
        // The sub-folder and the upper-case extension are part of the check, as the GLB tests read
        // that very path.
        for (const char* name : {"out/Body.GLB", "b.stl", "b.obj"})
            ASSERT_TRUE(body_export_mesh(st_, path(name))) << name;
    }
    std::size_t vertices() const { return st_.mesh->positions.size() / 3; }
    std::size_t triangles() const { return st_.mesh->indices.size() / 3; }
    BodyState st_;
};

TEST_F(MeshReaders, AssimpReadsAllThree) {
    if (!have_program("assimp")) GTEST_SKIP() << "assimp (Debian assimp-utils) is not installed";
    // Only the face count is compared for all three formats, because an STL repeats the corners of
    // each facet and so has no shared vertex count.
    for (const char* name : {"out/Body.GLB", "b.stl", "b.obj"}) {
        const auto [report, status] =
            run_command_output("assimp info '" + path(name) + "' -r 2>&1");
        ASSERT_EQ(status, 0) << report;
        EXPECT_EQ(field(report, "Faces"), static_cast<double>(triangles())) << name;
    }
    const std::string glb =
        run_command_output("assimp info '" + path("out/Body.GLB") + "' -r 2>&1").first;
    // Vertices and bones are asked of the GLB alone, the one export here that carries a skin.
    EXPECT_EQ(field(glb, "Vertices"), static_cast<double>(vertices()));
    EXPECT_EQ(field(glb, "Bones"), 21);
}

TEST_F(MeshReaders, AdmeshFindsOneClosedOutwardSolid) {
    if (!have_program("admesh")) GTEST_SKIP() << "admesh is not installed";
    const auto [report, status] = run_command_output("admesh '" + path("b.stl") + "' 2>&1");
    ASSERT_EQ(status, 0) << report;
    // Matches the report's text literally, column spacing included.
    EXPECT_NE(report.find("Header             : zunt-body"), std::string::npos) << report;
    EXPECT_EQ(field(report, "Number of facets"), static_cast<double>(triangles()));
    // One part with no loose, reversed or backward facet means that the surface is a single closed
    // solid with consistent winding.
    EXPECT_EQ(field(report, "Number of parts"), 1);
    EXPECT_EQ(field(report, "Total disconnected facets"), 0);
    EXPECT_EQ(field(report, "Facets reversed"), 0);
    EXPECT_EQ(field(report, "Backwards edges"), 0);
    EXPECT_GT(field(report, "Volume"), 0.05);
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per facet: 1000 triangles
    // make 50,084 bytes.
    EXPECT_EQ(std::filesystem::file_size(path("b.stl")), 84 + 50 * triangles());
}

TEST_F(MeshReaders, KhronosValidatorFindsNoError) {
    if (!have_program("node") || !have_program("npm"))
        GTEST_SKIP() << "node and npm are not installed";
    const std::string root = run_command_output("npm root -g 2>/dev/null").first;
    // npm ends the path with a line break, which must not become part of it.
    const std::string node_path = root.substr(0, root.find('\n'));
    if (!std::filesystem::exists(node_path + "/gltf-validator"))
        GTEST_SKIP() << "the npm package gltf-validator is not installed (scripts/setup installs "
                        "it when the npm registry can be reached)";
    // NODE_PATH lets node find a globally installed package. The standard error stream is not
    // merged in here, since the output is parsed as JSON.
    const auto [out, status] =
        run_command_output("NODE_PATH='" + node_path + "' node '" ZUNT_GLTF_VALIDATE "' '" +
                           path("out/Body.GLB") + "'");
    ASSERT_EQ(status, 0) << out;
    const nlohmann::json r = nlohmann::json::parse(out);
    EXPECT_EQ(r["issues"]["numErrors"], 0) << out;
    EXPECT_EQ(r["issues"]["numWarnings"], 0) << out;
    EXPECT_EQ(r["info"]["hasSkins"], true);
    EXPECT_EQ(r["info"]["totalVertexCount"], vertices());
    EXPECT_EQ(r["info"]["totalTriangleCount"], triangles());
    // Four is the width of the single JOINTS_0 and WEIGHTS_0 set in the export.
    EXPECT_EQ(r["info"]["maxInfluences"], 4);
}

}  // namespace
}  // namespace zunt::body
