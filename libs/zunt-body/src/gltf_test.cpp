/*
 * Checks the glTF reader at two levels: through gltf_doc_read, which takes a document's text and
 * its path and returns meshes, nodes and roots or an error, and through the gltf helpers called
 * directly. The documents are small JSON texts or hand-packed binary containers built inside the
 * tests. Meshes are compared by the x values of their triangle corners, which show both the
 * vertices used and their order. Tests that read buffer files work in a temporary folder. Failures
 * are compared by their text, so rewording an error in the reader means changing it here as well.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "gltf_ops.hpp"
#include "zunt/body/gltf.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/physics/testing/gltf_fixture.hpp"

namespace zunt::body {
namespace {

using physics::testing::base64;

// Needs a container with contiguous storage and copies its memory in the machine's byte order, the
// same order in which the accessor readers load values. values[0] stands only inside sizeof and is
// not evaluated, so an empty container is fine.
std::string bytes_of(const auto& values) {
    return std::string(reinterpret_cast<const char*>(values.data()),
                       values.size() * sizeof(values[0]));
}

// Vertex k of the fixtures lies at (k, 10 k, 0): a soup's x values name the vertices it used.
const std::vector<float> kFour = {0, 0, 0, 1, 10, 0, 2, 20, 0, 3, 30, 0};

// The x values of a soup's corners: the vertex numbers of the triangles.
std::vector<float> corner_xs(const std::vector<float>& soup) {
    std::vector<float> xs;
    // Each corner is three floats, so two triangles are 18 floats and give six values. The y and z
    // values are not compared.
    for (std::size_t i = 0; i < soup.size(); i += 3) xs.push_back(soup[i]);
    return xs;
}

// A document with one buffer as a data URI: the four vertices (48 bytes) then u16 indices
// 0, 1, 2, 3 (8 bytes). View 0 is the vertices, view 1 the indices. `accessors` and `prim` are
// JSON members and objects; `more` further top-level members.
std::string doc_text(const std::string& accessors, const std::string& prim,
                     const std::string& more = "") {
    // The offset 48 of view 1 below is 4 vertices x 3 floats x 4 bytes, so a change to kFour has
    // to change it too. `more` is pasted in after the meshes and must begin with a comma. It may
    // repeat a key: tests pass a second "bufferViews" and count on the later one being used.
    const std::vector<std::uint16_t> idx = {0, 1, 2, 3};
    const std::string bin = bytes_of(kFour) + bytes_of(idx);
    return fmt::format(
        R"({{"buffers":[{{"uri":"data:application/octet-stream;base64,{}"}}],)"
        R"("bufferViews":[{{"buffer":0}},{{"buffer":0,"byteOffset":48}}],"accessors":[{}],)"
        R"("meshes":[{{"name":"M","primitives":[{}]}}]{}}})",
        base64(bin), accessors, prim, more);
}

// Covers the first 48 bytes exactly; a count of 5 would run past the buffer, since only the 8
// index bytes follow.
constexpr const char* kPos = R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"})";
// Has no "type", which the index reader does not ask for. Tests join it after kPos, so a primitive
// names the positions as accessor 0 and the indices as accessor 1.
constexpr const char* kIdx = R"({"bufferView":1,"componentType":5123,"count":4})";

// Each document reaches one failure, and its message must match in full. The messages of the
// accessor readers come back as they are, while the Draco one has the path in front.
TEST(GltfDoc, EveryFailureHasItsMessage) {
    const std::string pos = kPos, idx = kIdx;
    // A binary container is a 12-byte header followed by chunks of length, type and data. This one
    // declares two buffers without a URI but brings a single BIN chunk, which can serve only the
    // first, so the second is left without data.
    const std::string two_bins = [] {
        const std::string j = R"({"buffers":[{"byteLength":4},{"byteLength":4}]})";
        std::string out = "glTF" + std::string(8, '\0');
        auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        u32(static_cast<std::uint32_t>(j.size()));
        out += "JSON" + j;
        u32(4);
        // The explicit length keeps the zero byte of the chunk type; built from the bare literal,
        // the string would stop after "BIN".
        out += std::string("BIN\0", 4) + std::string(4, '\0');
        return out;
    }();
    std::string truncated = "glTF" + std::string(8, '\0');
    // The chunk announces 0x64 = 100 bytes, but only 10 follow its length and type.
    truncated += std::string("\x64\0\0\0JSON{}          ", 18);
    // One well-formed chunk of 4 zero bytes, but of type BIN, so no JSON text is found.
    std::string bin_only =
        "glTF" + std::string(8, '\0') + std::string("\x04\0\0\0BIN\0\0\0\0\0", 12);
    struct Case {
        std::string name, text, message;
    };
    // Several numbers sit on a limit. 67108865 is 2^26 + 1, one more than an accessor without a
    // view or with a zero stride may claim. The huge count is 2^64 - 1, whose last element's
    // offset leaves 64 bits. In "corner past the positions" the strip's second triangle needs
    // vertex 3 where only three were read. The counts and views written 2.0 and 1.0 fail because a
    // fraction makes them no index.
    const std::vector<Case> cases = {
        {"truncated chunk", truncated, "truncated GLB chunk"},
        {"no JSON chunk", bin_only, "GLB without JSON chunk"},
        {"bad data URI", R"({"buffers":[{"uri":"data:abc"}]})", "bad data URI"},
        {"line break in base64", R"({"buffers":[{"uri":"data:,AA\nAA"}]})",
         "invalid base64 in glTF buffer"},
        {"second buffer without data", two_bins, "buffer without data"},
        {"no buffer, no BIN", R"({"buffers":[{}]})", "buffer without data"},
        {"draco",
         doc_text(
             pos,
             R"({"attributes":{"POSITION":0},"extensions":{"KHR_draco_mesh_compression":{}}})"),
         "m.gltf: Draco-compressed meshes are not supported"},
        {"no count",
         doc_text(R"({"bufferView":0,"componentType":5126,"type":"VEC3"})",
                  R"({"attributes":{"POSITION":0}})"),
         "accessor count"},
        {"count 2.0",
         doc_text(R"({"bufferView":0,"componentType":5126,"count":2.0})",
                  R"({"attributes":{"POSITION":0}})"),
         "accessor count"},
        {"type MAT4",
         doc_text(R"({"bufferView":0,"componentType":5126,"count":1,"type":"MAT4"})",
                  R"({"attributes":{"POSITION":0}})"),
         "unsupported accessor type"},
        {"no componentType",
         doc_text(R"({"bufferView":0,"count":1,"type":"VEC3"})",
                  R"({"attributes":{"POSITION":0}})"),
         "componentType"},
        {"signed 32-bit",
         doc_text(R"({"bufferView":0,"componentType":5124,"count":1})",
                  R"({"attributes":{"POSITION":0}})"),
         "unsupported component type"},
        {"float indices",
         doc_text(pos + R"(,{"bufferView":1,"componentType":5126,"count":1})",
                  R"({"attributes":{"POSITION":0},"indices":1})"),
         "unsupported index type"},
        {"view 1.0",
         doc_text(R"({"bufferView":1.0,"componentType":5126,"count":1})",
                  R"({"attributes":{"POSITION":0}})"),
         "accessor without bufferView"},
        {"index accessor without view",
         doc_text(pos + R"(,{"componentType":5123,"count":3})",
                  R"({"attributes":{"POSITION":0},"indices":1})"),
         "accessor without bufferView"},
        {"buffer 2 of 1",
         doc_text(R"({"bufferView":0,"componentType":5126,"count":1})",
                  R"({"attributes":{"POSITION":0}})", R"(,"bufferViews":[{"buffer":2}])"),
         "buffer index"},
        {"positions past the end",
         doc_text(R"({"bufferView":0,"componentType":5126,"count":5,"type":"VEC3"})",
                  R"({"attributes":{"POSITION":0}})"),
         "accessor out of range"},
        {"huge count",
         doc_text(R"({"bufferView":0,"componentType":5126,"count":18446744073709551615})",
                  R"({"attributes":{"POSITION":0}})"),
         "accessor out of range"},
        {"indices past the end",
         doc_text(pos + R"(,{"bufferView":1,"componentType":5123,"count":5})",
                  R"({"attributes":{"POSITION":0},"indices":1})"),
         "index accessor out of range"},
        {"corner past the positions",
         doc_text(R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)" + idx,
                  R"({"attributes":{"POSITION":0},"indices":1,"mode":5})"),
         "index out of range"},
        {"viewless count past 2^26",
         doc_text(R"({"componentType":5126,"count":67108865})", R"({"attributes":{"POSITION":0}})"),
         "accessor count"},
        {"zero stride",
         doc_text(R"({"bufferView":1,"componentType":5126,"count":67108865})",
                  R"({"attributes":{"POSITION":0}})",
                  R"(,"bufferViews":[{"buffer":0},{"byteStride":0}])"),
         "accessor count"},
    };
    for (const Case& c : cases) {
        auto doc = gltf_doc_read(c.text, "m.gltf");
        // Ends the test when a document loads against expectation, because there is then no error
        // to read on the next line.
        ASSERT_FALSE(doc) << c.name;
        EXPECT_EQ(doc.error(), c.message) << c.name;
    }
}

TEST(GltfDoc, SyntaxErrorsNameThePathAndThePlace) {
    // Twenty bytes beginning "glTF" are too short for a container: they are read as JSON text.
    const std::string twenty = "glTF" + std::string(16, ' ');
    // Three kinds of error: text that is not JSON at all, a comma before a closing bracket, and
    // further text after a complete value.
    for (const std::string& text :
         {twenty, std::string("{\"a\": [1,\n 2,]}"), std::string("{} x")}) {
        auto doc = gltf_doc_read(text, "m.glb");
        ASSERT_FALSE(doc);
        EXPECT_TRUE(doc.error().starts_with("m.glb: ")) << doc.error();
        EXPECT_NE(doc.error().find(" at line "), std::string::npos) << doc.error();
    }
    // The stray comma comes after the line break, so the line number must be 2; the column is left
    // open.
    EXPECT_NE(gltf_doc_read("{\"a\": [1,\n 2,]}", "p").error().find("at line 2 column"),
              std::string::npos);
    EXPECT_TRUE(gltf_doc_read("{}\r\n\t ", "p"));  // only JSON white space may follow
}

// Positions are accessor 0 and the indices 0, 1, 2, 3 accessor 1, so the expected lists show
// directly how each mode joins its corners.
TEST(GltfDoc, ModesMakeTheirTriangles) {
    struct Case {
        std::string prim;
        std::vector<float> vertices;  // three a triangle
    };
    // A list takes whole triples, so the fourth index is left over, and "mode" 4.0 gives the same
    // as no mode. A strip (5) swaps the first two corners of its second triangle to keep the
    // winding: 0 1 2, then 2 1 3. A fan (6) keeps vertex 0: 0 1 2, then 0 2 3. Mode 1 gives no
    // triangles.
    const std::vector<Case> cases = {
        {R"({"attributes":{"POSITION":0},"indices":1})", {0, 1, 2}},
        {R"({"attributes":{"POSITION":0},"indices":1,"mode":4.0})", {0, 1, 2}},
        {R"({"attributes":{"POSITION":0},"indices":1,"mode":5})", {0, 1, 2, 2, 1, 3}},
        {R"({"attributes":{"POSITION":0},"indices":1,"mode":6})", {0, 1, 2, 0, 2, 3}},
        {R"({"attributes":{"POSITION":0},"indices":1,"mode":1})", {}},
        {R"({"attributes":{"POSITION":0},"mode":6})", {0, 1, 2, 0, 2, 3}},  // no indices: 0..V-1
        {R"({"attributes":{"NORMAL":0},"indices":1})", {}},                 // no positions: skipped
    };
    for (const Case& c : cases) {
        auto doc = gltf_doc_read(doc_text(std::string(kPos) + "," + kIdx, c.prim), "m.gltf");
        ASSERT_TRUE(doc) << c.prim << ": " << doc.error();
        // The mesh is expected even where its primitive yields no triangle; only its soup is then
        // empty.
        ASSERT_EQ(doc->meshes.size(), 1u);
        EXPECT_EQ(doc->meshes[0].name, "M");
        EXPECT_EQ(corner_xs(doc->meshes[0].soup), c.vertices) << c.prim;
    }
}

// Calls read_accessor_floats directly, so the values can be compared before any triangle is made
// of them.
TEST(GltfDoc, ComponentsReadAsTheirTypesSay) {
    // One accessor a case over the bytes given, read as a viewless or viewed SCALAR list.
    struct Case {
        std::string bytes, accessor;
        std::vector<float> values;
    };
    auto u8 = [](std::vector<std::uint8_t> v) { return bytes_of(v); };
    // Exact comparison works for these values: 51 / 255 rounds to the same float as 0.2, and 2^31
    // is a power of two. Byte 0x80 is -128 and is clamped to -1 when normalised. The 32-bit case
    // shows that "normalized" leaves that type unchanged.
    const std::vector<Case> cases = {
        {bytes_of(std::vector<std::uint16_t>{65535, 0}),
         R"("componentType":5123,"normalized":true,"count":2)",
         {1, 0}},
        {u8({0x80, 0x7F}), R"("componentType":5120,"normalized":true,"count":2)", {-1, 1}},
        {u8({0x80, 0xFF}), R"("componentType":5120,"count":2)", {-128, -1}},
        {u8({255, 51}), R"("componentType":5121,"normalized":true,"count":2)", {1, 0.2f}},
        {bytes_of(std::vector<std::int16_t>{-32768, 32767}),
         R"("componentType":5122,"normalized":true,"count":2)",
         {-1, 1}},
        {bytes_of(std::vector<std::uint32_t>{7, 1u << 31}),
         R"("componentType":5125,"normalized":true,"count":2)",
         {7, 2147483648.0f}},
        // A stride steps over the bytes between elements; the accessor's offset adds to the view's.
        {u8({1, 9, 2, 9, 3}), R"("componentType":5121,"count":3,"byteOffset":0)", {1, 2, 3}},
        {"", R"("componentType":5126,"count":2,"type":"VEC2","bufferView":null)", {0, 0, 0, 0}},
    };
    // Goes by index because case 6 alone gets a stride. With 2 bytes a step, elements 0, 1 and 2
    // lie at bytes 0, 2 and 4, so both 9s are passed over. A case added before it means changing
    // the 6 below.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        // A case that writes its own null view is found by that word and must not get the usual
        // "bufferView" member as well.
        const bool viewless = c.accessor.find("null") != std::string::npos;
        const std::string stride = k == 6 ? R"(,"byteStride":2)" : "";
        const std::string text = fmt::format(
            R"({{"buffers":[{{"uri":"data:,{}"}}],"bufferViews":[{{"buffer":0{}}}],"accessors":[{{{}{}}}]}})",
            base64(c.bytes), stride, viewless ? "" : R"("bufferView":0,)", c.accessor);
        const auto json = nlohmann::json::parse(text);
        // The reader takes its bytes from this list; the data URI in the text is not decoded here.
        auto buffers = std::vector<std::string>{c.bytes};
        // A new budget for each case, so that no case uses up values meant for a later one.
        gltf::Budget budget{kModelValueLimit};
        auto values = gltf::read_accessor_floats(json, buffers, json["accessors"][0], budget);
        ASSERT_TRUE(values) << k << ": " << values.error();
        EXPECT_EQ(*values, c.values) << k;
    }
}

// For the tests that need real files, which they create under dir_.
class GltfFiles : public TempDirTest {};

// Covers each source a buffer can have: a file beside the document, a data URI and the chunk of a
// binary container.
TEST_F(GltfFiles, BuffersComeFromFilesUrisAndTheBinaryChunk) {
    const std::string dir = dir_.string();
    // An external file whose name holds a space, written "%20" in the document.
    std::ofstream(dir + "/my mesh.bin", std::ios::binary) << bytes_of(kFour);
    // The stream above is a temporary that closes at the end of its statement, so the file is
    // complete before it is read. The accessor takes three of its four vertices, and without
    // indices they form one triangle.
    const std::string external =
        R"({"buffers":[{"uri":"my%20mesh.bin"}],"bufferViews":[{"buffer":0}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})";
    // The document's text is passed in and no m.gltf is created; the path serves to find the
    // folder for the buffer's name and to label errors.
    auto doc = gltf_doc_read(external, dir + "/m.gltf");
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(corner_xs(doc->meshes[0].soup), (std::vector<float>{0, 1, 2}));
    // A missing file names the joined path; a folder is no buffer.
    auto missing = gltf_doc_read(R"({"buffers":[{"uri":"no%20such.bin"}]})", dir + "/m.gltf");
    EXPECT_EQ(missing.error(), dir + "/no such.bin: No such file or directory (os error 2)");
    std::filesystem::create_directory(dir + "/sub");
    EXPECT_EQ(gltf_doc_read(R"({"buffers":[{"uri":"sub"}]})", dir + "/m.gltf").error(),
              dir + "/sub: not a regular file");
    // Without a folder in the path the buffer is read from the working folder's.
    EXPECT_EQ(gltf_doc_read(R"({"buffers":[{"uri":"no.bin"}]})", "m.gltf").error(),
              "./no.bin: No such file or directory (os error 2)");

    // A GLB with two buffers: the binary chunk (the indices) and a data URI (the positions).
    physics::testing::GltfDoc d;
    // These indices are accessor 0, held in the binary chunk. The entries pushed next add accessor
    // 1 over view 1, which points at buffer 1, the one to come from a data URI.
    d.indices({2, 1, 0});
    d.accessors.push_back(R"({"bufferView":1,"componentType":5126,"count":4,"type":"VEC3"})");
    d.views.push_back(R"({"buffer":1})");
    d.meshes.push_back(R"({"primitives":[{"attributes":{"POSITION":1},"indices":0}]})");
    // The fixture writes one buffer entry, which is looked up by its exact text and exchanged for
    // two. Should the fixture write it differently, find returns npos and replace throws.
    const std::string old_buffers = fmt::format(R"("buffers":[{{"byteLength":{}}}])", d.bin.size());
    const std::string new_buffers =
        fmt::format(R"("buffers":[{{"byteLength":{}}},{{"uri":"data:,{}"}}])", d.bin.size(),
                    base64(bytes_of(kFour)));
    std::string json = d.json("", true);
    json.replace(json.find(old_buffers), old_buffers.size(), new_buffers);
    while (json.size() % 4) json += ' ';
    std::string out = "glTF" + std::string(8, '\0');
    auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(static_cast<std::uint32_t>(json.size()));
    out += "JSON" + json;
    // The chunk is filled up with zeros to 8 bytes, a multiple of 4. d.bin must not be longer than
    // that, or the unsigned 8 - d.bin.size() would wrap.
    u32(8);
    out += std::string("BIN\0", 4) + d.bin + std::string(8 - d.bin.size(), '\0');
    auto two = gltf_doc_read(out, "two.glb");
    ASSERT_TRUE(two) << two.error();
    // The reversed order can come only from the indices in the chunk, and the x values only from
    // the data URI, so both buffers were used.
    EXPECT_EQ(corner_xs(two->meshes[0].soup), (std::vector<float>{2, 1, 0}));
}

// The model lies in model/ and a neighbouring folder outside/ holds a file with the same bytes, so
// a refused case fails because of where its name leads and not because of what the file holds.
TEST_F(GltfFiles, BuffersStayInsideTheModelsFolder) {
    const std::string dir = dir_.string();
    std::filesystem::create_directories(dir + "/model/parts");
    std::filesystem::create_directories(dir + "/outside");
    std::ofstream(dir + "/outside/secret.bin", std::ios::binary) << bytes_of(kFour);
    std::ofstream(dir + "/model/parts/mesh.bin", std::ios::binary) << bytes_of(kFour);
    // Two links lead out, one to a file and one to a folder in the middle of a path; the third
    // stays inside. Since in.bin must load, a link is judged by its target and not refused for
    // being a link.
    std::filesystem::create_symlink(dir + "/outside/secret.bin", dir + "/model/out.bin");
    std::filesystem::create_symlink(dir + "/outside", dir + "/model/parts/away");
    std::filesystem::create_symlink("parts/mesh.bin", dir + "/model/in.bin");
    // The stated byteLength of 7 is less than the 36 bytes the accessor reads, yet two of the
    // cases load, so the file's real size is what counts.
    const auto doc = [](const std::string& uri) {
        return R"({"buffers":[{"uri":")" + uri +
               R"(","byteLength":7}],"bufferViews":[{"buffer":0}],)"
               R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
               R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})";
    };
    // The names are tried in several forms: climbing out at once, climbing out after entering a
    // subfolder, absolute, with a scheme, and through links. /dev/zero has no end, so it must be
    // refused before anything tries to read it whole.
    const struct {
        std::string uri;
        std::string error;  // empty: loads
    } cases[] = {
        {"parts/mesh.bin", ""},
        {"in.bin", ""},
        {"../outside/secret.bin", "paths may not leave the model's folder"},
        {"parts/../../outside/secret.bin", "paths may not leave the model's folder"},
        {"..", "paths may not leave the model's folder"},
        {dir + "/outside/secret.bin", "absolute paths are refused"},
        {"/dev/zero", "absolute paths are refused"},
        {"file:///etc/passwd", "only data URIs may name a scheme"},
        {"out.bin", "links out of the model's folder are refused"},
        {"parts/away/secret.bin", "links out of the model's folder are refused"},
        {"", "empty file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        auto read = gltf_doc_read(doc(c.uri), dir + "/model/m.gltf");
        if (c.error.empty()) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(corner_xs(read->meshes.at(0).soup), (std::vector<float>{0, 1, 2}));
            continue;
        }
        ASSERT_FALSE(read);
        // The reason, and nothing of the outside file (not its size).
        EXPECT_TRUE(read.error().ends_with(": " + c.error)) << read.error();
        // 48 is the size of the outside file: four vertices of 12 bytes.
        EXPECT_EQ(read.error().find("48"), std::string::npos) << read.error();
    }
}

TEST(GltfOps, Base64AndSmallReaders) {
    // 'A' stands for 0, so four of them are 24 zero bits, or three zero bytes.
    EXPECT_EQ(*gltf::base64_decode("AAAA"), std::string(3, '\0'));
    // "QQ" holds 12 bits: the first 8 are 65, 'A', and the other 4 are dropped. Had decoding gone
    // on, "QUFB" would have added "AAA".
    EXPECT_EQ(*gltf::base64_decode("QQ==QUFB"), "A");  // "=" ends the text wherever it stands
    EXPECT_EQ(*gltf::base64_decode("-_-_"), *gltf::base64_decode("+/+/"));
    EXPECT_EQ(*gltf::base64_decode("QUJD"), "ABC");
    // White space is not skipped; the blank fails like any other byte outside the alphabets.
    EXPECT_FALSE(gltf::base64_decode("QU JD"));

    using nlohmann::json;
    const float zero[3] = {0, 0, 0}, quat[4] = {0, 0, 0, 1};
    // Two numbers against three defaults: the length differs, so the 1 and the 2 are not used
    // either.
    EXPECT_EQ(gltf::json_f32_array(json::parse(R"({"t":[1,2]})"), "t", zero),
              (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(gltf::json_f32_array(json::parse(R"({"t":[1,"x",3]})"), "t", zero),
              (std::vector<float>{1, 0, 3}));
    EXPECT_EQ(gltf::json_f32_array(json::parse(R"({"r":[0,0,1,0]})"), "r", quat),
              (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(gltf::json_f32_array(json::parse(R"({"t":[1e300,0,0]})"), "t", zero)[0], INFINITY);
    // Only 3 and 4 count as indices: -1 is signed, "x" is a string, and 2.5 and 1e2 are stored as
    // floating point although 1e2 is a whole number.
    const json children = json::parse(R"([3, -1, 2.5, 4, "x", 1e2])");
    EXPECT_EQ(gltf::json_index_list(&children), (std::vector<std::uint64_t>{3, 4}));

    std::vector<float> out;
    const std::vector<float> three = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_TRUE(gltf::push_triangle_positions(three, out, 0, 1, 2));
    EXPECT_EQ(gltf::push_triangle_positions(three, out, 0, 1, 3).error(), "index out of range");
    // Nine floats from the first call and six from vertices 0 and 1 of the second, which stops at
    // vertex 3.
    EXPECT_EQ(out.size(), 15u);  // the corners before the bad one stay

    // A view index past the array reads buffer 0 from the accessor's own offset.
    const json doc = json::parse(R"({"bufferViews":[]})");
    const std::vector<std::string> buffers = {"abcd"};
    auto view =
        gltf::gltf_accessor_view(doc, buffers, json::parse(R"({"bufferView":7,"byteOffset":2})"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->offset, 2u);
    // Compares addresses: the view refers to the caller's string and holds no copy of it.
    EXPECT_EQ(view->buffer, &buffers[0]);
    EXPECT_FALSE(view->stride);
}

TEST(GltfDoc, NodesAndRoots) {
    // Node 0 has a matrix one number short next to a translation, node 1 is its child and has a
    // rotation of length 2, and node 2 has a full matrix.
    const std::string nodes =
        R"(,"nodes":[{"name":"a","matrix":[1,0,0,0,0,1,0,0,0,0,1,0,5,6,7],"translation":[1,2,3],"children":[1]},)"
        R"({"rotation":[0,0,2,0],"scale":[2,2,2],"mesh":0},)"
        R"({"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1]}],"scenes":[{"nodes":[]}])";
    auto doc = gltf_doc_read(doc_text(kPos, R"({"attributes":{"POSITION":0}})", nodes), "m.gltf");
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->nodes.size(), 3u);
    // 15 numbers: the translation is used instead.
    EXPECT_EQ(doc->nodes[0].local[12], 1);
    // Elements 12 to 14 hold the translation, so [1, 2, 3] puts 3 here; the short matrix would
    // have put 7.
    EXPECT_EQ(doc->nodes[0].local[14], 3);
    EXPECT_EQ(doc->nodes[0].name, "a");
    // A half turn about z, scaled by 2.
    EXPECT_NEAR(doc->nodes[1].local[0], -2, 1e-6);
    EXPECT_NEAR(doc->nodes[1].local[5], -2, 1e-6);
    EXPECT_NEAR(doc->nodes[1].local[10], 2, 1e-6);
    EXPECT_EQ(doc->nodes[1].mesh, 0u);
    EXPECT_EQ(doc->nodes[2].local[13], 6);
    // An empty scene: every parentless node is a root.
    EXPECT_EQ(doc->roots, (std::vector<std::uint64_t>{0, 2}));
}

// Valid JSON of the wrong shape is no error, be it the whole document or, as in the last text,
// "meshes" as an object and "nodes" as a number.
TEST(GltfDoc, ANonObjectDocumentIsEmpty) {
    for (const char* text : {"[]", "3", R"({"meshes":{},"nodes":7})"}) {
        auto doc = gltf_doc_read(text, "m.gltf");
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->meshes.empty() && doc->nodes.empty());
    }
}

// Pins the limit from both sides: 128 open brackets pass and the 129th is refused, which is why
// the error names column 129.
TEST(GltfDoc, NestingIsLimitedBeforeParsing) {
    const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    EXPECT_TRUE(gltf_doc_read(nested(128), "m.gltf"));
    // At a depth of three million, a parser that recursed once per bracket could exhaust the
    // stack, so the limit has to act first.
    EXPECT_EQ(gltf_doc_read(nested(3'000'000), "m.gltf").error(),
              "m.gltf: recursion limit exceeded at line 1 column 129");
    // Brackets inside strings do not count.
    EXPECT_TRUE(gltf_doc_read(R"({"name":")" + std::string(1000, '[') + R"(\"[["})", "m.gltf"));
}

}  // namespace
}  // namespace zunt::body
