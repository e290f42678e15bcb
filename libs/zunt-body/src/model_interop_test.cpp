// The rest-body model reader on files another program wrote: Assimp's `assimp export` turns an
// OBJ of two objects (a cube of quads and a tetrahedron) into a GLB and into a glTF with an
// external buffer; each loads with the triangle count `assimp info` reports. Skips without the
// assimp command (Debian's assimp-utils).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "zunt/body/model_load.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::body {
namespace {

class AssimpFiles : public TempDirTest {
  protected:
    // The command's standard output, or none when it failed.
    std::optional<std::string> run(const std::string& command) {
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return std::nullopt;
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        return ::pclose(p) == 0 ? std::optional(out) : std::nullopt;
    }
};

TEST_F(AssimpFiles, ExportedModelsLoadWithTheirFaces) {
    if (std::system("command -v assimp > /dev/null 2>&1") != 0) GTEST_SKIP() << "no assimp command";
    std::ofstream(path("two.obj"))
        << "o Torso\n"
           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
           "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"
           "o Head\n"
           "v 0 2 0\nv 1 2 0\nv 0 3 0\nv 0 2 1\n"
           "f 9 11 10\nf 9 10 12\nf 10 11 12\nf 9 12 11\n";
    for (const auto& [name, format] :
         {std::pair{"two.glb", "glb2"}, std::pair{"two.gltf", "gltf2"}}) {
        const std::string file = path(name);
        ASSERT_TRUE(
            run(fmt::format("assimp export '{}' '{}' -f{} 2>&1", path("two.obj"), file, format)));
        const auto info = run(fmt::format("assimp info '{}' 2>&1", file));
        ASSERT_TRUE(info);
        std::smatch faces;
        ASSERT_TRUE(std::regex_search(*info, faces, std::regex(R"(Faces:\s+(\d+))"))) << *info;
        auto m = body_model_load_file(file);
        ASSERT_TRUE(m) << m.error();
        std::uint64_t tris = 0;
        for (const ModelPartInfo& row : body_model_parts(std::span(&*m, 1), 0))
            tris += row.triangles;
        EXPECT_EQ(tris, std::stoull(faces[1])) << name;
        EXPECT_EQ(tris, 16u) << name;
        EXPECT_GE(m->parts.size(), 2u) << name;
    }
}

}  // namespace
}  // namespace zunt::body
