// The OBJ, STL and GLB bytes of small meshes, the joint weights, and the export's choice of format
// and its failures. Real readers (assimp, admesh, the Khronos validator) check the files of a
// whole body in tests/scripts/body_export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "zunt/body/mesh_export.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::body {
namespace {

using json = nlohmann::json;

// Two triangles sharing an edge, with normals and texture coordinates.
BodyMesh quad() {
    BodyMesh m;
    // Vertex 3 is lifted to z = 0.25, so the two triangles have different normals. The coordinates
    // are exact in binary, which lets the tests compare floats for equality.
    m.positions = {0, 0, 0, 1, 0, 0, 1, 1.5f, 0, 0, 1.5f, 0.25f};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0.6f, 0.8f};
    m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

std::uint32_t u32_at(const std::string& s, std::size_t at) {
    std::uint32_t v;
    // The copy allows offsets that are not multiples of 4, as in the second STL facet at 134. It
    // reads in the machine's byte order, so the expected values assume a little-endian host, and
    // the caller must leave four bytes after the offset.
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
float f32_at(const std::string& s, std::size_t at) {
    float v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(MeshExport, ObjText) {
    // Fixes the whole text: the order v, vt, vn, f, six decimals for positions and texture
    // coordinates, five for normals, and indices from 1.
    EXPECT_EQ(mesh_to_obj(quad()),
              "# zunt-body\no body\n"
              "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
              "v 1.000000 1.500000 0.000000\nv 0.000000 1.500000 0.250000\n"
              "vt 0.000000 0.000000\nvt 1.000000 0.000000\nvt 1.000000 1.000000\n"
              "vt 0.000000 1.000000\n"
              "vn 0.00000 0.00000 1.00000\nvn 0.00000 0.00000 1.00000\n"
              "vn 0.00000 0.00000 1.00000\nvn 0.00000 0.60000 0.80000\n"
              "f 1/1/1 2/2/2 3/3/3\nf 1/1/1 3/3/3 4/4/4\n");
}

TEST(MeshExport, ObjCornersFollowWhatWasWritten) {
    const struct {
        bool normals, uvs;
        const char* face;
    } cases[] = {{true, true, "f 1/1/1 3/3/3 4/4/4\n"},
                 {true, false, "f 1//1 3//3 4//4\n"},
                 {false, true, "f 1/1 3/3 4/4\n"},
                 {false, false, "f 1 3 4\n"}};
    for (const auto& c : cases) {
        BodyMesh m = quad();
        // Eleven normal values against twelve position values fail the length check, which stands
        // for a broken list and not just a missing one.
        if (!c.normals) m.normals.pop_back();  // a list of the wrong length is left out
        if (!c.uvs) m.uvs.clear();
        const std::string obj = mesh_to_obj(m);
        // The faces come last in the text, so the ending is the second triangle.
        EXPECT_TRUE(obj.ends_with(c.face)) << obj;
        EXPECT_EQ(obj.find("\nvn ") != std::string::npos, c.normals);
        EXPECT_EQ(obj.find("\nvt ") != std::string::npos, c.uvs);
    }
    // Zero vertices match zero texture coordinates and normals, so both count as present but add
    // no lines.
    EXPECT_EQ(mesh_to_obj({}), "# zunt-body\no body\n");
}

TEST(MeshExport, StlBytes) {
    BodyMesh m = quad();
    // Corners 1 and 1 coincide, so this third facet has no area. It brings the file to 84 + 3 * 50
    // = 234 bytes.
    m.indices.insert(m.indices.end(), {0, 1, 1});  // degenerate: zero normal
    const std::string stl = mesh_to_stl(m);
    ASSERT_EQ(stl.size(), 84u + 50 * 3);
    EXPECT_EQ(stl.substr(0, 9), "zunt-body");
    EXPECT_EQ(stl.substr(9, 71), std::string(71, '\0'));
    EXPECT_EQ(u32_at(stl, 80), 3u);
    // The first facet as stored: its normal (0, 0, 1), then corners 0, 1 and 2. These 48 bytes end
    // at 132, where the attribute field starts.
    const float first[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1.5f, 0};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(f32_at(stl, 84 + 4 * k), first[k]) << k;
    EXPECT_EQ(stl.substr(132, 2), std::string(2, '\0'));
    // Second facet (0, 2, 3): (1, 1.5, 0) × (0, 1.5, 0.25) normalised.
    const float n[3] = {0.375f, -0.25f, 1.5f};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(f32_at(stl, 134 + 4 * k), n[k] / len);
    // The third facet starts at 84 + 2 * 50 = 184; its normal must be plain zeros, not NaN.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f32_at(stl, 184 + 4 * k), 0.0f);
    // An empty mesh still gives a whole file: the header and a count of 0.
    EXPECT_EQ(mesh_to_stl({}).size(), 84u);
}

// The GLB's two chunks, checked for their framing; the JSON parsed.
struct Glb {
    json doc;
    std::string json_text, bin;
};
Glb read_glb(const std::string& b) {
    Glb g;
    // A 12-byte header holds the magic, version 2 and the total length; each chunk then has a
    // 4-byte length and a 4-byte type before its data. EXPECT is used throughout because ASSERT
    // cannot appear in a function that returns a value.
    EXPECT_EQ(b.substr(0, 4), "glTF");
    EXPECT_EQ(u32_at(b, 4), 2u);
    EXPECT_EQ(u32_at(b, 8), b.size());
    const std::uint32_t j = u32_at(b, 12);
    EXPECT_EQ(j % 4, 0u);
    EXPECT_EQ(b.substr(16, 4), "JSON");
    g.json_text = b.substr(20, j);
    const std::uint32_t n = u32_at(b, 20 + j);
    // The length 4 is passed because the literal contains a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(b.substr(24 + j, 4), std::string("BIN\0", 4));
    // The two chunks must fill the file exactly, with nothing after the binary one.
    EXPECT_EQ(28 + j + n, b.size());
    g.bin = b.substr(28 + j, n);
    g.doc = json::parse(g.json_text);
    return g;
}

TEST(MeshExport, GlbDocumentAndBuffer) {
    const BodyMesh m = quad();
    const auto skeleton = mesh_export_skeleton(m.positions);
    ASSERT_EQ(skeleton.size(), 21u);
    const Glb g = read_glb(mesh_to_glb(m, skeleton));
    // Compares raw text, since a parsed comparison would miss the key order and whether a float is
    // spelt 1.0 or 1.
    EXPECT_TRUE(g.json_text.starts_with(
        R"({"accessors":[{"bufferView":0,"componentType":5126,"count":4,"max":[1.0,1.5,0.25],)"
        R"("min":[0.0,0.0,0.0],"type":"VEC3"},)"))
        << g.json_text.substr(0, 200);
    EXPECT_EQ(g.doc["asset"], (json{{"generator", "zunt-body"}, {"version", "2.0"}}));
    const json& prim = g.doc["meshes"][0]["primitives"][0];
    EXPECT_EQ(prim["attributes"],
              (json{{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}, {"JOINTS_0", 3},
                    {"WEIGHTS_0", 4}}));
    EXPECT_EQ(prim["indices"], 5);
    // The scene lists the body at node 0 and the root joint at node 1; the other joints hang below
    // the root.
    EXPECT_EQ(g.doc["scenes"], json::parse(R"([{"nodes":[0,1]}])"));
    EXPECT_EQ(g.doc["skins"][0]["inverseBindMatrices"], 6);
    EXPECT_EQ(g.doc["skins"][0]["joints"].size(), 21u);
    EXPECT_EQ(g.doc["buffers"][0]["byteLength"], g.bin.size());
    const json& views = g.doc["bufferViews"];
    ASSERT_EQ(views.size(), 7u);
    // For 4 vertices: positions and normals 4 * 12, texture coordinates 4 * 8, joints 4 * 4 single
    // bytes, weights 4 * 16. Then six 4-byte indices and a 64-byte matrix for each of the 21
    // joints.
    const std::size_t lengths[] = {48, 48, 32, 16, 64, 24, 21 * 64};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(views[i]["byteLength"], lengths[i]) << i;
        EXPECT_EQ(views[i]["byteOffset"].get<std::size_t>() % 4, 0u) << i;
        // The matrices in the last view are neither vertex nor index data, so that view names no
        // target.
        EXPECT_EQ(views[i].contains("target"), i < 6) << i;
    }
    // 34963 is the target for index data, and view 5 holds the indices.
    EXPECT_EQ(views[5]["target"], 34963);
    // The inverse bind matrix of the root moves it back to the origin.
    const std::size_t ibm = views[6]["byteOffset"];
    // Matrices are stored column by column, so element 13 is the y translation and element 15 the
    // closing 1.
    EXPECT_EQ(f32_at(g.bin, ibm + 4 * 13), -skeleton[0].y);
    EXPECT_EQ(f32_at(g.bin, ibm + 4 * 15), 1.0f);
    // Nodes: the body, then one a joint with its children and its offset from its parent.
    const json& nodes = g.doc["nodes"];
    ASSERT_EQ(nodes.size(), 22u);
    EXPECT_EQ(nodes[0], (json{{"mesh", 0}, {"name", "body"}, {"skin", 0}}));
    EXPECT_EQ(nodes[1]["name"], skeleton[0].name);
    EXPECT_EQ(nodes[1]["translation"][1].get<double>(), static_cast<double>(skeleton[0].y));
    // Joint i is node i + 1, because the body takes node 0. Each joint with a parent must appear
    // among that parent's children, and only joint 0 may have none.
    for (std::size_t i = 0; i < skeleton.size(); ++i)
        if (skeleton[i].parent)
            EXPECT_NE(std::find(nodes[*skeleton[i].parent + 1]["children"].begin(),
                                nodes[*skeleton[i].parent + 1]["children"].end(), json(i + 1)),
                      nodes[*skeleton[i].parent + 1]["children"].end());
        else
            EXPECT_EQ(i, 0u);
}

TEST(MeshExport, GlbOfAnEmptyMeshAndWithoutTextureCoordinates) {
    const Glb e = read_glb(mesh_to_glb({}, mesh_export_skeleton({})));
    // JSON has no infinity, so the bounds of an empty mesh must come out as zeros.
    EXPECT_EQ(e.doc["accessors"][0]["min"], json::parse("[0.0,0.0,0.0]"));
    EXPECT_EQ(e.doc["accessors"][0]["count"], 0);
    // Zero normals and texture values match zero vertices: all five attributes, each of count 0.
    EXPECT_EQ(e.doc["meshes"][0]["primitives"][0]["attributes"].size(), 5u);
    // With no vertices or indices the buffer holds just the 21 joint matrices.
    EXPECT_EQ(e.doc["buffers"][0]["byteLength"], 21 * 64);
    // Without positions the skeleton still has a size, with its root at 0.53 * 1.7 = 0.901.
    EXPECT_NEAR(e.doc["nodes"][1]["translation"][1].get<double>(), 0.53 * 1.7, 1e-6);

    BodyMesh m = quad();
    m.uvs.clear();
    const Glb g = read_glb(mesh_to_glb(m, mesh_export_skeleton(m.positions)));
    const json& attr = g.doc["meshes"][0]["primitives"][0]["attributes"];
    EXPECT_FALSE(attr.contains("TEXCOORD_0"));
    // Accessors are numbered by what is written: without texture coordinates the joints move from
    // 3 to 2 and the indices from 5 to 4.
    EXPECT_EQ(attr["JOINTS_0"], 2);
    EXPECT_EQ(g.doc["meshes"][0]["primitives"][0]["indices"], 4);
}

TEST(MeshExport, JointWeights) {
    // A chain 0 - 1 - 2 - 3 along x, and joint 4 hanging from 1 far up in y.
    std::vector<SkeletonJoint> sk = {{std::nullopt, "a", 0, 0, 0},
                                     {0, "b", 1, 0, 0},
                                     {1, "c", 2, 0, 0},
                                     {2, "d", 3, 0, 0},
                                     {1, "e", 1, 10, 0}};
    // Three vertices, chosen for one clear winner, a tie at a shared joint, and a point off the
    // chain.
    const std::vector<float> p = {0.5f, 0, 0,  // on bone 0-1 only
                                  1.0f, 0, 0,  // on the joint between two bones: equal distances
                                  1.5f, 0.5f, 0};
    const JointWeights w = mesh_joint_weights(p, sk);
    ASSERT_EQ(w.joints.size(), 12u);
    EXPECT_EQ(w.joints[0], 0);
    // The vertex lies on bone 0-1 while the next bones are 0.5 away, so a distance of 0 takes
    // nearly all the weight.
    EXPECT_GT(w.weights[0], 0.999f);
    // Bones belong to parents: 0-1 to joint 0, 1-2 and 1-4 to joint 1, 2-3 to joint 2. At x = 1
    // bones 0-1, 1-2 and 1-4 all touch: equal distances keep bone order, joint 1 counted once.
    EXPECT_EQ(std::vector<std::uint8_t>(w.joints.begin() + 4, w.joints.begin() + 8),
              (std::vector<std::uint8_t>{0, 1, 2, 0}));
    EXPECT_EQ(w.weights[7], 0.0f);  // no fourth joint: slot holds joint 0, weight 0
    // The four weights of a vertex must add up to 1, whether or not all slots are in use.
    for (std::size_t v = 0; v < 3; ++v) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += w.weights[4 * v + k];
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << v;
    }
    // Bone 1-4 also passes at 0.5, at the point (1, 0.5), but it belongs to joint 1 as well, so
    // the tie cannot change the answer. Bone 0-1 is about 0.71 away.
    EXPECT_EQ(w.joints[8], 1);  // nearest is bone 1-2 (distance 0.5)
}

class MeshExportFile : public TempDirTest {};

TEST_F(MeshExportFile, ChoosesTheFormatByTheLowerCasedEnding) {
    BodyState st;
    // The steps follow the order of the export's own checks: first no mesh, then no triangles,
    // then the ending.
    EXPECT_EQ(body_export_mesh(st, path("a.obj")).error(),
              "no mesh to export; simulate or preview first");
    st.mesh = BodyMesh{};
    EXPECT_EQ(body_export_mesh(st, path("e.stl")).error(),
              "the mesh has no triangles; nothing to export");
    // The refusal must come before the file is opened, so not even an empty one is left.
    EXPECT_FALSE(std::filesystem::exists(path("e.stl")));
    st.mesh = quad();
    // Covers names shorter than four bytes, an ending without its dot and one with an extra
    // letter. These bare names leave nothing in the working directory because the format is
    // refused before any write.
    for (const std::string bad : {"b.ply", "a.o", "", "obj", "x.objx", "x.gl"})
        EXPECT_EQ(body_export_mesh(st, bad).error(), "export format must be .obj, .stl or .glb")
            << bad;
    // Neither folder exists yet, so the export has to create them. The message must repeat the
    // path with its capitals.
    const std::string glb = path("out/deeper/Body.GLB");
    EXPECT_EQ(body_export_mesh(st, glb).value(), "2 triangles → " + glb);
    std::ifstream in(glb, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "glTF");
    // Ö lowers to ö, which is not o. It takes two bytes in UTF-8, so the last four bytes are "öbj"
    // without the dot.
    EXPECT_EQ(body_export_mesh(st, path("m.ÖBJ")).error(), "export format must be .obj, .stl or .glb");
    ASSERT_TRUE(body_export_mesh(st, path("m.ObJ")));
    EXPECT_EQ(std::filesystem::file_size(path("m.ObJ")), mesh_to_obj(quad()).size());
    ASSERT_TRUE(body_export_mesh(st, path("M.STL")));
    // 84 + 2 * 50 = 184 bytes for the two triangles.
    EXPECT_EQ(std::filesystem::file_size(path("M.STL")), 184u);
}

TEST_F(MeshExportFile, WriteFailuresNameThePath) {
    BodyState st;
    st.mesh = quad();
    // A plain file sits where the path needs a directory, so the folders below it cannot be made.
    std::ofstream(path("file")) << "x";
    const std::string under_file = path("file/sub/b.stl");
    const auto r = body_export_mesh(st, under_file);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(under_file + ": ")) << r.error();
    // Here the target itself is a directory: the export must fail and leave it in place.
    std::filesystem::create_directory(path("dir.obj"));
    EXPECT_FALSE(body_export_mesh(st, path("dir.obj")));
    EXPECT_TRUE(std::filesystem::is_directory(path("dir.obj")));
}

}  // namespace
}  // namespace zunt::body
