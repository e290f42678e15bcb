#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>

#include "zunt/body/model_load.hpp"
#include "zunt/body/rest_body.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/physics/testing/gltf_fixture.hpp"

namespace zunt::body {
namespace {

// A mesh file of `t` records (triangle k's corners at (k, 0.5, 0), (k, 1, 0), (k, 0, 1)), cut
// or padded to `size` bytes when given.
std::string zmesh(std::uint32_t t, std::optional<std::size_t> size = {}) {
    std::string out = "ZMSH" + std::string(8, '\0');
    out.append(reinterpret_cast<const char*>(&t), 4);
    for (std::uint32_t k = 0; k < t; ++k) {
        const float c[9] = {static_cast<float>(k), 0.5f, 0, static_cast<float>(k), 1, 0,
                            static_cast<float>(k), 0,    1};
        out.append(reinterpret_cast<const char*>(c), sizeof c);
        out += "rgb";
    }
    if (size) out.resize(*size, '\0');
    return out;
}

class ModelFiles : public TempDirTest {
  protected:
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
};

// The one-based vertex numbers of an OBJ soup's triangles, vertex k lying at (k, 0, 0).
std::vector<float> obj_vertices(const BodyModel& m) {
    std::vector<float> xs;
    for (std::size_t i = 0; i < m.parts[0].soup.size(); i += 3) xs.push_back(m.parts[0].soup[i]);
    return xs;
}

TEST(ObjReader, FacesAndVertices) {
    const std::string four = "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\n";
    struct Case {
        std::string text;
        std::vector<float> vertices;
    };
    const std::vector<Case> cases = {
        {four + "f 1/1/1 2/2/2 3/3/3 4/4/4\n", {1, 2, 3, 1, 3, 4}},
        {"v 1 0 0\nv 2 0 0\nv 3 0 0\nf -3 -2 -1\n", {1, 2, 3}},
        {four + "f 1 2 9\n", {}},
        {four + "f 1 2 0\n", {}},
        {four + "f -5 1 2\n", {}},                    // before the first vertex
        {"f 1 2 3\n" + four, {}},                     // faces use only vertices above them
        {"v 1 2\n" + four + "f 1 2 3\n", {1, 2, 3}},  // two numbers add no vertex
        {"v 1 x 0 0\r\nv 2 0 0 7\r\nv +3 0 0\r\nf 1 2 3\r\n",
         {1, 2, 3}},                                           // unreadable numbers skipped
        {four + "f 1 x 2 ++3 3\n", {1, 2, 3}},                 // unreadable indices skipped
        {four + "f 1 2 99999999999999999999 3\n", {1, 2, 3}},  // overflow skipped
        {four + "vn 0 0 1\n# f 1 2 3\nfo 1 2 3\n f 1 2 4\n", {1, 2, 4}},
    };
    for (const Case& c : cases) {
        auto m = obj_model_read(c.text, "m.obj");
        ASSERT_TRUE(m) << c.text;
        ASSERT_EQ(m->parts.size(), 1u);
        EXPECT_EQ(m->parts[0].name, "obj");
        EXPECT_TRUE(m->joints.empty());
        EXPECT_EQ(obj_vertices(*m), c.vertices) << c.text;
    }
    EXPECT_EQ(obj_model_read("v 1 0 0\xff\n", "m.obj").error(),
              "m.obj: stream did not contain valid UTF-8");
}

TEST_F(ModelFiles, OwnMeshFiles) {
    auto two = body_model_load_file(write("a.zmesh", zmesh(2, 94)));
    ASSERT_TRUE(two) << two.error();
    ASSERT_EQ(two->parts.size(), 1u);
    EXPECT_EQ(two->parts[0].name, "body");
    ASSERT_EQ(two->parts[0].soup.size(), 18u);
    EXPECT_EQ(two->parts[0].soup[1], -0.5f);  // the file's y points the other way
    EXPECT_EQ(two->parts[0].soup[9], 1.0f);
    const std::string cut = write("b.zmesh", zmesh(2, 93));
    EXPECT_EQ(body_model_load_file(cut).error(), cut + ": truncated");
    const std::string bad = write("c.zmesh", "ZMSX" + std::string(12, '\0'));
    EXPECT_EQ(body_model_load_file(bad).error(), bad + ": not an ZMSH file");
    const std::string shortfile = write("d.zmesh", "ZMSH");
    EXPECT_EQ(body_model_load_file(shortfile).error(), shortfile + ": not an ZMSH file");
    // The largest count a header can claim fails on its size, before anything is allocated.
    const std::string huge = write("e.zmesh", zmesh(0).replace(12, 4, "\xff\xff\xff\xff"));
    EXPECT_EQ(body_model_load_file(huge).error(), huge + ": truncated");
    const std::string empty = write("f.zmesh", zmesh(0));
    EXPECT_EQ(body_model_load_file(empty).error(), empty + ": no triangles");
}

TEST_F(ModelFiles, KindsByExtensionAndRegularFilesOnly) {
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string upper = write("M.OBJ", obj);
    auto m = body_model_load_file(upper);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->source, upper);
    // Extensions are lower-cased by Unicode's rules, not ASCII's alone.
    EXPECT_TRUE(
        body_model_load_file(write("x.ÖBJ", obj)).error().starts_with("unsupported mesh format"));
    EXPECT_EQ(body_text_lower("ÄÖÜ.OBJ"), "äöü.obj");
    const std::string txt = write("body.zmesh.txt", zmesh(1));
    EXPECT_EQ(body_model_load_file(txt).error(), "unsupported mesh format: " + txt);
    const std::string only_vertices = write("v.obj", "v 0 0 0\n");
    EXPECT_EQ(body_model_load_file(only_vertices).error(), only_vertices + ": no triangles");
    EXPECT_EQ(body_model_load_file(path("none.obj")).error(),
              path("none.obj") + ": No such file or directory (os error 2)");
    std::filesystem::create_directory(path("dir.obj"));
    EXPECT_EQ(body_model_load_file(path("dir.obj")).error(),
              path("dir.obj") + ": not a regular file");
    ASSERT_EQ(mkfifo(path("pipe.glb").c_str(), 0600), 0);
    EXPECT_EQ(body_model_load_file(path("pipe.glb")).error(),
              path("pipe.glb") + ": not a regular file");
    EXPECT_EQ(body_file_read("/dev/zero").error(), "/dev/zero: not a regular file");
}

// Models that could never be a body are refused when loaded, saying why; triangles with corners
// that are not finite numbers are dropped from one that can.
TEST_F(ModelFiles, BrokenModelsAreRefused) {
    const std::string tetra = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n";
    const struct {
        std::string obj, error;  // error empty: loads
    } cases[] = {
        {"v 0 inf 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "no triangle has corners that are finite numbers"},
        {"v nan nan nan\nv nan nan nan\nv nan nan nan\nf 1 2 3\n",
         "no triangle has corners that are finite numbers"},
        {"v 2 2 2\nf 1 1 1\nf 1 1 1\n", "the model has no volume (every corner is one point)"},
        {"v 0 0 0\nv 1 1 1\nv 3 3 3\nv 2 2 2\nf 1 2 3\nf 2 3 4\n",
         "the model has no volume (every corner lies on one line)"},
        {"v 0 1 0\nv 1 1 0\nv 0 1 1\nv 5 1 5\nf 1 2 3 4\n",
         "the model has no height (every corner lies at one height)"},
        {tetra + "v -inf 0 0\nf 1 2 5\n", ""},         // the triangle with -inf is dropped
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ""},  // an upright sheet: a thin slab
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obj);
        const std::string file = write("m.obj", c.obj);
        const auto m = body_model_load_file(file);
        if (c.error.empty()) {
            ASSERT_TRUE(m) << m.error();
            for (float v : m->parts[0].soup) EXPECT_TRUE(std::isfinite(v));
        } else {
            EXPECT_EQ(m.error(), file + ": " + c.error);
        }
    }
    const auto dropped = body_model_load_file(write("d.obj", tetra + "v 0 nan 0\nf 1 2 5\n"));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->parts[0].soup.size(), 18u);
}

TEST(ModelNames, PropsAndJoints) {
    for (const char* prop : {"LightProbe", "camera_rig", "Wings", "Spotlight", "Ground_Plane",
                             "StarField", "Swing", "CUBE.001", "ÉTOILE_STAR"})
        EXPECT_TRUE(body_name_is_prop(prop)) << prop;
    for (const char* body : {"Body", "Head", "Torso", ""})
        EXPECT_FALSE(body_name_is_prop(body)) << body;
    for (const char* joint : {"J_Bip_C_Hips", "Armature_Bip01_Spine", "BIP01", "J_Bip"})
        EXPECT_TRUE(body_name_is_joint(joint)) << joint;
    for (const char* other : {"J_Bi", "j_bip_c", "bip0"})
        EXPECT_FALSE(body_name_is_joint(other)) << other;
}

// A glTF model: one triangle mesh "Tri" shown by the nodes given.
std::string model_gltf(const std::string& nodes, const std::string& mesh_name = "Tri") {
    physics::testing::GltfDoc d;
    d.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    d.mesh({R"({"attributes":{"POSITION":0}})"}, mesh_name);
    d.rest = nodes;
    return d.json();
}

TEST_F(ModelFiles, GltfNodesBecomePartsAndJoints) {
    const std::string nodes =
        R"("nodes":[{"name":"J_Bip_C_Hips","translation":[0,1,0],"children":[1,2]},)"
        R"({"name":"Armature_Bip01_Spine","translation":[0,0.5,0]},)"
        R"({"mesh":0,"translation":[10,0,0]},)"
        R"({"name":"Cube","mesh":0},)"
        R"({"name":"Loose","mesh":0,"translation":[5,5,5]},)"
        R"({"name":"J_Bi","mesh":7}],"scene":0,"scenes":[{"nodes":[0,3]}],)";
    auto m = body_model_load_file(write("m.gltf", model_gltf(nodes)));
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->joints.size(), 2u);
    EXPECT_EQ(m->joints[0].name, "J_Bip_C_Hips");
    EXPECT_EQ(m->joints[1].name, "Armature_Bip01_Spine");
    EXPECT_EQ(m->joints[1].y, 1.5f);     // placed by its parent
    ASSERT_EQ(m->parts.size(), 3u);      // the node naming mesh 7 has none
    EXPECT_EQ(m->parts[0].name, "Tri");  // no node name: the mesh's
    EXPECT_TRUE(m->parts[0].enabled);
    EXPECT_EQ(m->parts[0].soup[0], 10.0f);
    EXPECT_EQ(m->parts[0].soup[1], 1.0f);
    EXPECT_EQ(m->parts[1].name, "Cube");
    EXPECT_FALSE(m->parts[1].enabled);
    // No root reaches "Loose": the identity places it, whatever its own translation.
    EXPECT_EQ(m->parts[2].soup, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // A prop mesh name disables the part whatever the node's name.
    auto prop = body_model_load_file(
        write("p.gltf", model_gltf(R"("nodes":[{"name":"Arm","mesh":0}],)", "Ribbon")));
    ASSERT_TRUE(prop);
    EXPECT_FALSE(prop->parts[0].enabled);
}

TEST_F(ModelFiles, ACubeOnlyModelLoadsWithItsPartOff) {
    const std::string file = write("c.glb", [] {
        physics::testing::GltfDoc d;
        d.positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
        d.mesh({R"({"attributes":{"POSITION":0}})"});
        d.rest = R"("nodes":[{"name":"Cube","mesh":0}],)";
        return d.glb();
    }());
    BodyState st;
    auto index = body_model_add_file(st, file);
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(*index, 0u);
    EXPECT_FALSE(st.active_model);
    EXPECT_FALSE(st.models[0].parts[0].enabled);
    EXPECT_FALSE(body_model_add_file(st, path("none.glb")));
    EXPECT_EQ(st.models.size(), 1u);
    // Made active, its rest body has nothing to sample.
    body_model_select(st, 0);
    auto rest = rest_body_ensure(st);
    ASSERT_FALSE(rest);
    EXPECT_EQ(rest.error(), "body has no triangles");
    EXPECT_FALSE(st.rest);
}

TEST(ModelList, PartsSwitchesAndSelection) {
    BodyState st;
    st.models.push_back(
        {"a.obj", {{"x", std::vector<float>(36), true}, {"y", std::vector<float>(40), true}}, {}});
    st.models.push_back({"b.obj", {{"z", std::vector<float>(9), true}}, {}});
    const auto rows = body_model_parts(st.models, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].triangles, 4u);
    EXPECT_EQ(rows[1].triangles, 4u);  // 40 floats round down
    EXPECT_TRUE(body_model_parts(st.models, 5).empty());

    // Switching a part of a model that is not active keeps the rest body.
    st.rest.emplace();
    body_model_part_enable(st, 1, 0, false);
    EXPECT_FALSE(st.models[1].parts[0].enabled);
    EXPECT_TRUE(st.rest);
    body_model_part_enable(st, 1, 9, true);  // no such part: nothing
    EXPECT_FALSE(st.models[1].parts[0].enabled);

    st.creases.push_back({});
    st.detail_base.emplace();
    st.mesh.emplace();
    st.mesh_from_file = true;
    body_model_select(st, 1);
    EXPECT_EQ(st.active_model, 1u);
    EXPECT_FALSE(st.rest);
    EXPECT_TRUE(st.creases.empty());
    EXPECT_FALSE(st.detail_base);
    EXPECT_FALSE(st.mesh_from_file);
    EXPECT_TRUE(st.mesh);  // kept until something builds a new one

    st.rest.emplace();
    st.sim.emplace();
    body_model_part_enable(st, 1, 0, true);  // the active model: its rest body goes
    EXPECT_FALSE(st.rest);
    EXPECT_FALSE(st.sim);
    for (const std::optional<std::uint64_t> none :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{2},
          std::optional<std::uint64_t>{UINT64_MAX}}) {
        body_model_select(st, 1);
        body_model_select(st, none);
        EXPECT_FALSE(st.active_model);
    }
}

}  // namespace
}  // namespace zunt::body
