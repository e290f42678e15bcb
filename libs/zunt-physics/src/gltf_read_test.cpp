// Reading model files: the files beside a model, the binary container, and files that must fail
// with one message instead of hanging, exhausting memory or reading outside the model's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>

#include "zunt/common/test_dir.hpp"
#include "zunt/physics/gltf.hpp"
#include "zunt/physics/testing/gltf_fixture.hpp"

namespace zunt::physics {
namespace {

using testing::GltfDoc;

class GltfRead : public TempDirTest {
  protected:
    // Makes the parent folders as needed, so a name may hold subfolders, and returns the full
    // path. An existing file of that name is overwritten.
    std::string write(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    // A one-triangle document with its indices.
    static GltfDoc triangle() {
        GltfDoc d;
        // Positions go in first, so they are accessor 0 and the indices accessor 1; the tests
        // below replace entries and expect messages by those numbers.
        int pos = d.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
        int idx = d.indices({0, 1, 2});
        d.mesh({fmt::format(R"({{"attributes":{{"POSITION":{}}},"indices":{}}})", pos, idx)});
        return d;
    }
};

TEST_F(GltfRead, BuffersBesideTheModelAndBinaryContainers) {
    GltfDoc d = triangle();
    write("models/tri.bin", d.bin);
    write("shared/tri.bin", d.bin);
    write("models/beside.gltf", d.json("tri.bin"));
    // %2E is an encoded dot: the reference must be decoded before the file is looked up, and then
    // names the same tri.bin.
    write("models/spaced.gltf", d.json("tri%2Ebin"));
    write("models/tri.glb", d.glb());
    write("models/embedded.gltf", d.json());
    write("models/parts/tri.bin", d.bin);
    write("models/below.gltf", d.json("parts/tri.bin"));
    // The link's target is relative to the link's own folder, so it resolves to
    // models/parts/tri.bin. That stays inside the model's folder, which is why this link is
    // followed while those in the next test are refused.
    std::filesystem::create_symlink("parts/tri.bin", path("models/linked.bin"));
    write("models/linked.gltf", d.json("linked.bin"));
    for (const char* name : {"models/beside.gltf", "models/spaced.gltf", "models/tri.glb",
                             "models/embedded.gltf", "models/below.gltf", "models/linked.gltf"}) {
        SCOPED_TRACE(name);
        auto model = gltf_read_file(path(name));
        ASSERT_TRUE(model) << model.error();
        EXPECT_EQ(model->meshes.at(0).indices, (std::vector<std::uint32_t>{0, 1, 2}));
        // The second vertex is checked because the first is all zeros and would also match a
        // vertex that was never filled in.
        EXPECT_EQ(model->meshes[0].vertices.at(1).position, (std::array<float, 3>{1, 0, 0}));
    }
}

// Each file written here is broken in one way, and the table further down pairs its path with the
// text its failure must contain. Several references name files that do exist, so a reader that
// followed them would load the model or hang rather than fail.
TEST_F(GltfRead, FailuresGiveOneMessage) {
    GltfDoc good = triangle();
    // Eight bytes are fewer than the triangle's nine position floats alone need (36 bytes), so the
    // file is found and read but cannot fill the buffer.
    write("short.bin", good.bin.substr(0, 8));
    write("hostname.gltf", good.json("/etc/hostname"));
    write("zero.gltf", good.json("/dev/zero"));
    write("zero_up.gltf", good.json("../../../../../../../../dev/zero"));
    // Files outside the model's folder, however the name reaches them.
    write("outside/tri.bin", good.bin);
    write("models/up.gltf", good.json("../outside/tri.bin"));
    write("models/encoded_up.gltf", good.json("%2E%2E/outside/tri.bin"));
    // The four backslashes are two in the string, which JSON reads as one: the reference is then
    // ..\outside/tri.bin, and the backslash has to count as a separator for the climb to be
    // noticed.
    write("models/back_slash_up.gltf", good.json("..\\\\outside/tri.bin"));
    // Goes down one folder and up two, so looking only for a leading ".." would miss it.
    write("models/down_up.gltf", good.json("sub/../../outside/tri.bin"));
    std::filesystem::create_directories(path("models/sub"));
    // The reference "out.bin" looks harmless as text; only resolving the link shows that it ends
    // outside models/.
    std::filesystem::create_symlink(path("outside/tri.bin"), path("models/out.bin"));
    write("models/link_out.gltf", good.json("out.bin"));
    // The same with the link in the middle of the path: the last part, tri.bin, is an ordinary
    // file, so checking the final name alone is not enough.
    std::filesystem::create_symlink(path("outside"), path("models/sub/out"));
    write("models/folder_link_out.gltf", good.json("sub/out/tri.bin"));
    GltfDoc pictured = triangle();
    // The buffer is embedded and valid here, so the image reference is the one thing that can fail
    // the load.
    pictured.rest = R"("images":[{"uri":"../outside/tri.bin"}],)";
    write("models/image_up.gltf", pictured.json());
    write("scheme.gltf", good.json("file:///etc/hostname"));
    write("short.gltf", good.json("short.bin"));
    write("missing.gltf", good.json("nothing.bin"));
    write("folder.gltf", good.json("sub"));
    std::filesystem::create_directories(path("sub"));

    GltfDoc beyond = triangle();
    // Three 16-bit indices starting at byte 2 end at byte 8, past the end of the view, although
    // the view itself lies inside its buffer.
    beyond.accessors[1] =
        R"({"bufferView":1,"byteOffset":2,"componentType":5123,"count":3,"type":"SCALAR"})";
    write("beyond_view.gltf", beyond.json());
    GltfDoc huge = triangle();
    // With no buffer view there are no stored bytes to hold the count against. Taken at its word
    // it would need 4,000,000,000 * 3 * 4 bytes, 48 GB, so it must be refused before anything is
    // allocated.
    huge.accessors[0] = R"({"componentType":5126,"count":4000000000,"type":"VEC3"})";
    write("huge.gltf", huge.json());
    GltfDoc out = triangle();
    // The view starts where the 36 bytes of positions end, but would run to byte 636 of a far
    // smaller buffer.
    out.views[1] = R"({"buffer":0,"byteOffset":36,"byteLength":600})";
    write("view_beyond_buffer.gltf", out.json());
    GltfDoc wild = GltfDoc();
    wild.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Three vertices allow indices 0 to 2, so 3 is the smallest bad value and also catches a bound
    // that is off by one.
    int idx = wild.indices({0, 1, 3});
    wild.mesh({fmt::format(R"({{"attributes":{{"POSITION":0}},"indices":{}}})", idx)});
    write("wild_index.gltf", wild.json());
    std::string glb = good.glb();
    // Bytes 8 to 11 of the header are the total length, lowest byte first; the highest byte is
    // left alone.
    glb[8] = glb[9] = glb[10] = '\xff';  // the header claims about 16 MiB more than the file holds
    write("lying.glb", glb);
    write("garbage.gltf", "{\"asset\":");

    struct Case {
        std::string path;
        const char* message;  // a part of the failure's text
    };
    // The first three cases give the reader a bad model path directly; the others open a readable
    // model file whose content is at fault.
    const std::vector<Case> cases = {
        {path("nothing.gltf"), "No such file or directory"},
        {dir_.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {path("hostname.gltf"), "absolute paths are refused"},
        {path("zero.gltf"), "absolute paths are refused"},
        {path("zero_up.gltf"), "paths may not leave the model's folder"},
        {path("models/up.gltf"), "paths may not leave the model's folder"},
        {path("models/encoded_up.gltf"), "paths may not leave the model's folder"},
        {path("models/back_slash_up.gltf"), "paths may not leave the model's folder"},
        {path("models/down_up.gltf"), "paths may not leave the model's folder"},
        {path("models/link_out.gltf"), "links out of the model's folder are refused"},
        {path("models/folder_link_out.gltf"), "links out of the model's folder are refused"},
        {path("models/image_up.gltf"), "paths may not leave the model's folder"},
        {path("scheme.gltf"), "only data URIs may name a scheme"},
        {path("folder.gltf"), "not a regular file"},
        {path("short.gltf"), "short.bin"},
        {path("missing.gltf"), "nothing.bin"},
        {path("beyond_view.gltf"), "reads beyond buffer view 1"},
        {path("huge.gltf"), "accessor 0 claims more elements"},
        {path("view_beyond_buffer.gltf"), "buffer view 1 lies beyond its buffer"},
        {path("wild_index.gltf"), "accessor 1 has an index out of range"},
        {path("lying.glb"), "Invalid glTF binary"},
        {path("garbage.gltf"), "parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto model = gltf_read_file(c.path);
        // An ASSERT ends the whole test at the first file that loads, since there would be no
        // error to look at; the EXPECT lines below let the remaining cases run.
        ASSERT_FALSE(model);
        EXPECT_NE(model.error().find(c.message), std::string::npos) << model.error();
        EXPECT_EQ(model.error().find('\n'), std::string::npos) << model.error();
        EXPECT_FALSE(model.error().empty());
    }
}

TEST_F(GltfRead, ImagesAreCheckedByTheirHeaders) {
    // A 1 x 1 PNG's signature and header chunk: enough to tell its size, never decoded.
    const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0"
        "\x90\x77\x53\xde",
        33);
    // The string was built with an explicit length because its zero bytes would otherwise end it
    // early: 8 bytes of signature, then 4 of length, 4 of type, 13 of data and 4 of checksum make
    // 33.
    write("pic.png", png);
    write("text.png", "not a picture");
    write("empty.png", "");
    // File references go through the reader's file callback, which already refuses an empty,
    // missing or irregular file. Data URIs skip it and reach the header check directly, so the
    // last case, which only starts like a GIF, tests that check alone.
    const struct {
        std::string image;  // the image object's members
        bool loads;
    } cases[] = {
        {R"("uri":"pic.png")", true},
        {R"("uri":"data:image/png;base64,)" + testing::base64(png) + "\"", true},
        {R"("uri":"text.png")", false},
        {R"("uri":"empty.png")", false},
        {R"("uri":"none.png")", false},
        {R"("uri":"/dev/zero")", false},
        {R"("uri":"data:image/png;base64,)" + testing::base64("GIF8 and more") + "\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        GltfDoc d = triangle();
        d.rest = "\"images\":[{" + c.image + "}],";
        // The same file is overwritten in each round, so a case must be loaded before the next one
        // is written.
        write("pictured.gltf", d.json());
        auto model = gltf_read_file(path("pictured.gltf"));
        EXPECT_EQ(static_cast<bool>(model), c.loads) << (model ? "" : model.error());
        if (!model) {
            EXPECT_EQ(model.error().find('\n'), std::string::npos) << model.error();
        }
    }
}

TEST_F(GltfRead, BytesInMemoryReadNoFilesWithoutAFolder) {
    GltfDoc d = triangle();
    write("tri.bin", d.bin);
    std::string json = d.json("tri.bin");
    // The span only points into `json`, which has to stay alive and unchanged for both reads.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    // An empty folder means no outside file may be read, even though tri.bin exists in the test's
    // folder.
    auto refused = gltf_read_memory(bytes, "");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("outside files are not allowed"), std::string::npos)
        << refused.error();
    // The same bytes load once a folder is given. It has no trailing slash here; the reader adds
    // one before comparing paths.
    auto model = gltf_read_memory(bytes, dir_.string());
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(gltf_triangle_count(*model), 1u);
}

}  // namespace
}  // namespace zunt::physics
