// The model built from a document: primitives assembled into meshes, accessors of every
// component type, sparse accessors, node transforms and the scene's roots.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>

#include "zunt/physics/gltf.hpp"
#include "zunt/physics/testing/gltf_fixture.hpp"

namespace zunt::physics {
namespace {

using testing::GltfDoc;

// Writes small glTF documents as JSON text, reads them from memory and compares the resulting
// model with values worked out by hand. A GltfDoc collects the data: its helpers return the number
// of the view or accessor they added, and that number is put into the JSON of whatever refers to
// it. So data is added first, then the accessor, then the mesh, and json() is called last. Each
// test asserts that reading succeeded before it looks into the result, since a failed result holds
// an error and no model.
Result<GltfModel> read_doc(const std::string& json) {
    return gltf_read_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), "");
}

const std::vector<float> kTri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// The corners run round the unit square, so the strip and fan cases differ in their index order
// and not in their vertices.
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// `more` is pasted in after the attributes object, so it has to start with its own comma:
// `,"mode":5` gives {"attributes":{"POSITION":0},"mode":5}. The doubled braces are how fmt writes
// a single one.
std::string prim(int pos, const std::string& more = "") {
    return fmt::format(R"({{"attributes":{{"POSITION":{}}}{}}})", pos, more);
}

struct AssemblyCase {
    const char* name;
    // Fills an empty document with the one mesh of the case. It runs inside the loop, so the cases
    // share no data.
    std::function<void(GltfDoc&)> build;
    std::size_t vertices;
    // Expected triangle list after conversion. A strip's second triangle is 1, 3, 2 rather than 1,
    // 2, 3, which keeps the winding of the first, and a fan names its centre last. Points and
    // lines keep their vertices but add no indices.
    std::vector<std::uint32_t> indices;
};

TEST(GltfMeshes, PrimitivesAreAssembledByTheirTopology) {
    const std::vector<AssemblyCase> cases = {
        {"lists without indices",
         [](GltfDoc& d) {
             // Without indices the vertices are numbered in order, and the second primitive goes
             // on from 3, so 3 + 4 vertices give 0 to 6.
             d.mesh({prim(d.positions(kTri)), prim(d.positions(kQuad))});
         },
         7,
         {0, 1, 2, 3, 4, 5, 6}},
        {"indices rebased",
         [](GltfDoc& d) {
             // Both primitives use the same accessor. The second one's indices move up by the 3
             // vertices before it and become 3, 4, 5, while the quad's last corner stays in the
             // mesh unused.
             int i = d.indices({0, 1, 2});
             d.mesh({prim(d.positions(kTri), fmt::format(R"(,"indices":{})", i)),
                     prim(d.positions(kQuad), fmt::format(R"(,"indices":{})", i))});
         },
         7,
         {0, 1, 2, 3, 4, 5}},
        {"strip",
         [](GltfDoc& d) { d.mesh({prim(d.positions(kQuad), R"(,"mode":5)")}); },
         4,
         {0, 1, 2, 1, 3, 2}},
        {"fan",
         [](GltfDoc& d) { d.mesh({prim(d.positions(kQuad), R"(,"mode":6)")}); },
         4,
         {1, 2, 0, 2, 3, 0}},
        {"indexed strip",
         [](GltfDoc& d) {
             // The strip's rules apply to the index values, not to the vertex order: 3, 2, 1 comes
             // first, then the turned triangle 2, 0, 1.
             int i = d.indices({3, 2, 1, 0});
             d.mesh({prim(d.positions(kQuad), fmt::format(R"(,"indices":{},"mode":5)", i))});
         },
         4,
         {3, 2, 1, 2, 0, 1}},
        {"points", [](GltfDoc& d) { d.mesh({prim(d.positions(kTri), R"(,"mode":0)")}); }, 3, {}},
        {"line strip",
         [](GltfDoc& d) { d.mesh({prim(d.positions(kTri), R"(,"mode":3)")}); },
         3,
         {}},
        {"no positions",
         [](GltfDoc& d) {
             // A primitive without positions adds no vertices, so the triangle after it still
             // starts at index 0.
             d.mesh({R"({"attributes":{}})", prim(d.positions(kTri))});
         },
         3,
         {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GltfDoc d;
        c.build(d);
        auto model = read_doc(d.json());
        ASSERT_TRUE(model) << model.error();
        ASSERT_EQ(model->meshes.size(), 1u);
        EXPECT_EQ(model->meshes[0].vertices.size(), c.vertices);
        EXPECT_EQ(model->meshes[0].indices, c.indices);
        // Integer division: the seven indices of the first case count as 2 triangles.
        EXPECT_EQ(gltf_triangle_count(*model), c.indices.size() / 3);
    }
}

TEST(GltfMeshes, MissingAttributesTakeTheirDefaults) {
    GltfDoc d;
    int pos = d.positions(kTri);
    int normal = d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
    int uv = d.floats({0.5f, 0.25f, 1, 1, 0, 1}, "VEC2", 2);
    // Both primitives share the positions, and only the second has normals and texture
    // coordinates. Vertices 0 to 2 therefore show the defaults and 3 to 5 the stored values.
    d.mesh(
        {prim(pos), fmt::format(R"({{"attributes":{{"POSITION":{},"NORMAL":{},"TEXCOORD_0":{}}}}})",
                                pos, normal, uv)},
        "Body");
    auto model = read_doc(d.json());
    ASSERT_TRUE(model) << model.error();
    const auto& m = model->meshes[0];
    EXPECT_EQ(m.name, "Body");
    ASSERT_EQ(m.vertices.size(), 6u);
    // A newly made vertex carries the defaults itself, so comparing whole vertices checks every
    // field that takes part in equality.
    GltfVertex plain;
    plain.position = {1, 0, 0};
    EXPECT_EQ(m.vertices[1], plain);  // normal (0, 1, 0), uv (0, 0), weights (1, 0, 0, 0)
    EXPECT_EQ(m.vertices[3].normal, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(m.vertices[3].uv, (std::array<float, 2>{0.5f, 0.25f}));
}

TEST(GltfMeshes, ShortAttributeListsLeaveDefaultsOnTheRest) {
    GltfDoc d;
    int pos = d.positions(kTri);
    // One pair for three positions. The positions decide the number of vertices, and those past
    // the end of a shorter list keep their default.
    int uv = d.floats({0.5f, 0.5f}, "VEC2", 2);
    d.mesh({fmt::format(R"({{"attributes":{{"POSITION":{},"TEXCOORD_0":{}}}}})", pos, uv)});
    auto model = read_doc(d.json());
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->meshes[0].vertices[0].uv, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(model->meshes[0].vertices[2].uv, (std::array<float, 2>{0, 0}));
}

// An accessor over `data` stored with the given component type, as VEC2 texture coordinates.
template <typename T>
int stored_uv(GltfDoc& d, const std::vector<T>& data, int component_type, const char* more = "") {
    // `more` goes to the view, for instance to set a byte stride. The count is fixed at 3, so
    // `data` must hold three pairs at that stride; a stride of 16 bytes is four floats, which puts
    // the pairs at floats 0, 4 and 8.
    int v = d.view(data, more);
    return d.accessor(fmt::format(
        R"("bufferView":{},"componentType":{},"normalized":true,"count":3,"type":"VEC2")", v,
        component_type));
}

// Texture coordinates in each stored form, read back for the three vertices.
TEST(GltfAccessors, TextureCoordinatesOfEveryComponentType) {
    using Uv = std::array<float, 2>;
    struct Case {
        const char* name;
        std::function<int(GltfDoc&)> uv;
        std::array<Uv, 3> expect;
    };
    const std::vector<Case> cases = {
        {"normalised 8-bit",
         [](GltfDoc& d) {
             // 5121 is glTF's unsigned byte. Normalised values are divided by 255, so 51 gives 0.2
             // and 102 gives 0.4. Three pairs use six bytes, and the last two are not read.
             return stored_uv(d, std::vector<std::uint8_t>{255, 0, 51, 102, 0, 255, 0, 0}, 5121);
         },
         {Uv{1, 0}, Uv{0.2f, 0.4f}, Uv{0, 1}}},
        {"normalised 16-bit",
         [](GltfDoc& d) {
             // 5123 is the unsigned 16-bit type, divided by 65535: 13107 gives 0.2 and 26214 gives
             // 0.4, the same results as the 8-bit case.
             return stored_uv(d, std::vector<std::uint16_t>{65535, 0, 13107, 26214, 0, 65535},
                              5123);
         },
         {Uv{1, 0}, Uv{0.2f, 0.4f}, Uv{0, 1}}},
        {"strided floats",
         [](GltfDoc& d) {
             // Interleaved with a second pair of floats per vertex that must be stepped over.
             return stored_uv(d, std::vector<float>{0.5f, 0.25f, 9, 9, 0, 0, 9, 9, 0.75f, 1, 9, 9},
                              5126, R"(,"byteStride":16)");
         },
         {Uv{0.5f, 0.25f}, Uv{0, 0}, Uv{0.75f, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GltfDoc d;
        int pos = d.positions(kTri);
        int uv = c.uv(d);
        d.mesh({fmt::format(R"({{"attributes":{{"POSITION":{},"TEXCOORD_0":{}}}}})", pos, uv)});
        auto model = read_doc(d.json());
        ASSERT_TRUE(model) << model.error();
        const auto& vs = model->meshes[0].vertices;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 2; ++k) EXPECT_FLOAT_EQ(vs[i].uv[k], c.expect[i][k]) << i;
    }
}

TEST(GltfAccessors, IndicesOfEveryUnsignedType) {
    struct Case {
        const char* name;
        std::function<int(GltfDoc&)> indices;
    };
    const std::vector<Case> cases = {
        {"8-bit",
         [](GltfDoc& d) {
             // The view holds four bytes but the accessor counts three, so the 3 must not turn up
             // among the indices.
             int v = d.view(std::vector<std::uint8_t>{2, 1, 0, 3});
             return d.accessor(fmt::format(
                 R"("bufferView":{},"componentType":5121,"count":3,"type":"SCALAR")", v));
         }},
        {"16-bit",
         [](GltfDoc& d) {
             return d.indices({2, 1, 0});
         }},
        {"32-bit",
         [](GltfDoc& d) {
             // 5125 is glTF's unsigned 32-bit type, as wide as the model's own indices.
             int v = d.view(std::vector<std::uint32_t>{2, 1, 0});
             return d.accessor(fmt::format(
                 R"("bufferView":{},"componentType":5125,"count":3,"type":"SCALAR")", v));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GltfDoc d;
        int pos = d.positions(kTri);
        int idx = c.indices(d);
        d.mesh({prim(pos, fmt::format(R"(,"indices":{})", idx))});
        auto model = read_doc(d.json());
        ASSERT_TRUE(model) << model.error();
        // The descending order shows that the accessor was read, because a triangle without
        // indices would give 0, 1, 2.
        EXPECT_EQ(model->meshes[0].indices, (std::vector<std::uint32_t>{2, 1, 0}));
    }
}

TEST(GltfAccessors, SparseValuesReplaceTheBaseOrZeros) {
    for (bool with_view : {false, true}) {
        SCOPED_TRACE(with_view ? "over a view" : "over zeros");
        GltfDoc d;
        // Added on both passes but referred to only when with_view is set. Otherwise the accessor
        // has no view and starts from zeros.
        int base = d.view(std::vector<float>{7, 7, 7, 7, 7, 7, 7, 7, 7});
        // Each entry names the vertex that the value in the same place replaces, so (1, 2, 3) goes
        // to vertex 2 and (4, 5, 6) to vertex 0.
        int idx = d.view(std::vector<std::uint16_t>{2, 0});
        int val = d.view(std::vector<float>{1, 2, 3, 4, 5, 6});
        // Brings its own trailing comma, so leaving it out still gives valid JSON.
        std::string view_member = with_view ? fmt::format(R"("bufferView":{},)", base) : "";
        int pos = d.accessor(fmt::format(
            R"({}"componentType":5126,"count":3,"type":"VEC3","sparse":{{"count":2,"indices":{{"bufferView":{},"componentType":5123}},"values":{{"bufferView":{}}}}})",
            view_member, idx, val));
        d.mesh({prim(pos)});
        auto model = read_doc(d.json());
        ASSERT_TRUE(model) << model.error();
        const auto& vs = model->meshes[0].vertices;
        float b = with_view ? 7.0f : 0.0f;
        EXPECT_EQ(vs[0].position, (std::array<float, 3>{4, 5, 6}));
        // Vertex 1 is not among the replaced ones, so it shows the base: 7 over the view, 0
        // without one.
        EXPECT_EQ(vs[1].position, (std::array<float, 3>{b, b, b}));
        EXPECT_EQ(vs[2].position, (std::array<float, 3>{1, 2, 3}));
    }
}

TEST(GltfNodes, TransformsChildrenAndTheDefaultScene) {
    GltfDoc d;
    d.mesh({prim(d.positions(kTri))});
    // The sine and cosine of 45 degrees. A quaternion holds half the angle, so (0, 0, h, h) in x,
    // y, z, w order is a turn of 90 degrees about z.
    float h = std::sqrt(0.5f);
    // One node for each way to give a transform: separate parts, a whole matrix, and nothing at
    // all. The scenes have different roots, so the roots read back show which scene was used. The
    // text ends in a comma because it is placed before other members.
    d.rest = fmt::format(
        R"("nodes":[{{"name":"trs","mesh":0,"translation":[1,2,3],"rotation":[0,0,{},{}],"scale":[2,2,2],"children":[1]}},)"
        R"({{"matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]}},{{}}],)"
        R"("scenes":[{{"nodes":[2]}},{{"nodes":[0,2]}}],"scene":1,)",
        h, h);
    auto model = read_doc(d.json());
    ASSERT_TRUE(model) << model.error();
    ASSERT_EQ(model->nodes.size(), 3u);
    const auto& trs = model->nodes[0];
    EXPECT_EQ(trs.name, "trs");
    EXPECT_EQ(trs.mesh, std::optional<std::size_t>(0));
    EXPECT_EQ(trs.children, (std::vector<std::uint64_t>{1}));
    // 90 degrees about z, scaled by 2: x goes to 2y, y to -2x; then moved by (1, 2, 3).
    const std::array<float, 16> expect = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    // The matrix is stored column by column, so elements 12 to 14 are the translation. The
    // tolerance covers the rounding of h.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(trs.local[i], expect[i], 1e-6) << i;
    EXPECT_EQ(model->nodes[1].local[12], 5.0f);
    // No mesh is kept apart from mesh 0, which node 0 uses.
    EXPECT_EQ(model->nodes[1].mesh, std::nullopt);
    EXPECT_EQ(model->nodes[2].local,
              (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // Scene 1 is the default here; taking the first scene would give only node 2.
    EXPECT_EQ(model->roots, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_TRUE(model->skins.empty());
    EXPECT_TRUE(model->animations.empty());
    EXPECT_TRUE(model->rig.empty());
}

TEST(GltfNodes, RootsFallBackToTheFirstSceneThenNone) {
    GltfDoc d;
    // There is no "scene" member, so the first entry of "scenes" supplies the roots. Its root is
    // node 1, which tells it apart from the second scene and from simply taking node 0.
    d.rest = R"("nodes":[{},{}],"scenes":[{"nodes":[1]},{"nodes":[0]}],)";
    auto model = read_doc(d.json());
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->roots, (std::vector<std::uint64_t>{1}));
    // Replaces the earlier text in the same document. With nodes but no scenes the read still
    // succeeds, and no node is made a root in their place.
    d.rest = R"("nodes":[{}],)";
    model = read_doc(d.json());
    ASSERT_TRUE(model) << model.error();
    EXPECT_TRUE(model->roots.empty());
}

}  // namespace
}  // namespace zunt::physics
