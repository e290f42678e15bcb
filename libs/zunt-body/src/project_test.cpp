/*
 * Checks how a project document is written, read, saved and loaded: the recipe together with the
 * active model's source and one switch for each of its parts. The tests fill a BodyState by hand
 * or from a small glTF in a temporary folder, run it through the project functions and compare
 * text, restored state or error messages. A load puts the new recipe in place before it fetches
 * the model, so the failure tests separate faults that leave the state alone from a model fault
 * that comes after the recipe has changed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "zunt/body/model_load.hpp"
#include "zunt/body/project.hpp"
#include "zunt/body/recipe_json.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::body {
namespace {

class Projects : public TempDirTest {
  protected:
    // The stream is a temporary that is destroyed at the end of its statement, so the text is
    // flushed and the file closed before the path goes back to the caller. Binary mode keeps the
    // bytes exactly as given, which the comparisons with read() rely on.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A model file of three parts ("obj" has one, so a glTF of three nodes).
    std::string three_part_model() {
        // The three nodes share one mesh of a single triangle, so the parts differ only in name
        // and place in the list. The buffer is a data URI, which keeps the model in one file.
        return write(
            "three.gltf",
            R"({"buffers":[{"uri":"data:,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)"
            R"("bufferViews":[{"buffer":0}],)"
            R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
            R"("nodes":[{"name":"a","mesh":0},{"name":"b","mesh":0},{"name":"c","mesh":0}]})");
    }
};

TEST_F(Projects, TheDocumentNamesTheActiveModelAndItsSwitches) {
    BodyState st;
    const std::string none = body_project_to_json(st);
    const auto doc = nlohmann::json::parse(none);
    EXPECT_TRUE(doc["model"].is_null());
    EXPECT_TRUE(doc["parts"].is_null());
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    // The parsed object holds its keys in sorted order, so this proves which keys exist and not
    // the order in which the text lists them.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "model", "params", "parts", "sources"}));
    // Both searches meeting at one offset shows that the key stands on its own line, indented by
    // two spaces, with null and a comma after it.
    EXPECT_EQ(none.find("\n  \"model\": null,\n"), none.find("\n  \"model\""));
    EXPECT_FALSE(none.ends_with("\n"));

    // The parts have empty soups because the document stores only the source and the switches,
    // never the geometry.
    st.models.push_back({"m.glb", {{"a", {}, true}, {"b", {}, false}, {"c", {}, true}}, {}});
    st.active_model = 0;
    const std::string text = body_project_to_json(st);
    EXPECT_NE(text.find("\"model\": \"m.glb\""), std::string::npos);
    EXPECT_NE(text.find("\"parts\": [\n    true,\n    false,\n    true\n  ]"), std::string::npos)
        << text;
    // With one model in the list, index 4 is out of range and must give the same text as no active
    // model: model and parts both null.
    st.active_model = 4;  // no longer a loaded model
    EXPECT_EQ(body_project_to_json(st), none);
}

TEST_F(Projects, ReadingReportsTheReaderAndTheRecipe) {
    // Column 14 of the second line is the comma: two spaces, nine characters of key and colon, a
    // space and the brace fill columns 1 to 13.
    auto bad = body_project_read("{\n  \"params\": {,\n}");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().ends_with(" at line 2 column 14")) << bad.error();
    // An array is valid JSON, so the parser lets it through and the recipe reader is the one to
    // refuse it.
    EXPECT_EQ(body_project_read("[1]").error(), "missing params");
    auto p = body_project_read(R"({"params":{"height":2},"model":"x.obj","parts":[false,1,true]})");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->model, "x.obj");
    EXPECT_EQ(p->parts, (std::vector<bool>{false, true, true}));  // not a Bool: enabled
    EXPECT_EQ(body_params_get(p->recipe.params, "height"), 2);
}

TEST_F(Projects, SaveThenLoadRestoresTheModelAndItsSwitches) {
    const std::string model = three_part_model();
    BodyState st;
    body_state_param_set(st, "height", 2);
    ASSERT_TRUE(body_model_add_file(st, model));
    body_model_select(st, 0);
    // Only the middle part is switched off, so a restored list that was shifted, reversed in
    // meaning or reset to its defaults would show up below.
    body_model_part_enable(st, 0, 1, false);
    const std::string file = path("p.json");
    EXPECT_EQ(*body_project_save(st, file), "saved " + file);

    // The receiving state already holds another model and a built body, so the load has something
    // to append to and something to drop. The former model keeps index 0 and the loaded one
    // becomes index 1.
    BodyState back;
    back.models.push_back({"other.obj", {{"obj", std::vector<float>(9), true}}, {}});
    back.mesh.emplace();
    back.creases.push_back({});
    back.detail_base.emplace();
    back.mesh_from_file = true;
    EXPECT_EQ(*body_project_load(back, file), "loaded " + file);
    ASSERT_EQ(back.models.size(), 2u);  // models are only ever appended
    EXPECT_EQ(back.active_model, 1u);
    EXPECT_EQ(back.models[1].source, model);
    EXPECT_FALSE(back.models[1].parts[1].enabled);
    EXPECT_TRUE(back.models[1].parts[2].enabled);
    EXPECT_EQ(back.recipe, st.recipe);
    EXPECT_FALSE(back.mesh);
    EXPECT_TRUE(back.creases.empty());
    EXPECT_FALSE(back.detail_base);
    EXPECT_FALSE(back.mesh_from_file);
    // Saving what was loaded writes the same document.
    const std::string again = path("q.json");
    ASSERT_TRUE(body_project_save(back, again));
    EXPECT_EQ(read(again), read(file));
}

// A document without a model key clears the active index, and with it the mesh, creases, detail
// base and rest cache that belonged to the former model. The height still comes from the document.
TEST_F(Projects, ALoadWithoutAModelDropsTheBodyBuiltFromTheFormerOne) {
    BodyState st;
    st.models.push_back({"m.obj", {{"obj", std::vector<float>(9), true}}, {}});
    st.active_model = 0;
    st.mesh.emplace();
    st.creases.push_back({});
    st.detail_base.emplace();
    st.mesh_from_file = true;
    st.rest.emplace();
    const std::string file = write("p.json", R"({"params":{"height":1.5}})");
    EXPECT_TRUE(body_project_load(st, file));
    EXPECT_FALSE(st.active_model);
    EXPECT_FALSE(st.mesh);
    EXPECT_FALSE(st.rest);
    EXPECT_TRUE(st.creases.empty());
    EXPECT_FALSE(st.detail_base);
    EXPECT_FALSE(st.mesh_from_file);
    EXPECT_EQ(body_params_get(st.recipe.params, "height"), 1.5);
}

TEST_F(Projects, FailuresChangeNothingBeforeTheRecipeIsRead) {
    BodyState st;
    body_state_param_set(st, "height", 2);
    st.mesh.emplace();
    const BodyRecipe before = st.recipe;
    // The cases stop at different stages: text that does not parse, a document without params, a
    // path that does not exist, and a device. Reading /dev/zero would never reach an end, so it
    // has to be refused by its kind. One state serves all four, and its recipe and mesh are
    // compared after each.
    for (const auto& [file, message] : std::vector<std::pair<std::string, std::string>>{
             {write("a.json", "{\n x"), "at line 2 column 2"},
             {write("b.json", "{}"), "missing params"},
             {path("none.json"), "No such file or directory (os error 2)"},
             {"/dev/zero", "not a regular file"},
         }) {
        auto r = body_project_load(st, file);
        ASSERT_FALSE(r) << file;
        EXPECT_NE(r.error().find(message), std::string::npos) << r.error();
        EXPECT_EQ(st.recipe, before);
        EXPECT_TRUE(st.mesh);
    }
    // A model that fails to load leaves the new recipe, no mesh and no active model.
    const std::string file =
        write("c.json", R"({"params":{"height":1.25},"model":")" + path("gone.obj") + R"("})");
    auto r = body_project_load(st, file);
    EXPECT_EQ(r.error(), path("gone.obj") + ": No such file or directory (os error 2)");
    EXPECT_EQ(body_params_get(st.recipe.params, "height"), 1.25);
    EXPECT_FALSE(st.mesh);
    EXPECT_FALSE(st.active_model);
}

TEST_F(Projects, AFailedSaveKeepsTheFormerProject) {
    BodyState st;
    const std::string file = write("p.json", "former");
    // The folder cannot take the part file: the former project stays whole.
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto r = body_project_save(st, file);
    // Write permission returns before the first assertion, because a failing ASSERT leaves the
    // test at once and the folder would stay read-only.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    // Root is not bound by the permission bits, so the save may succeed there and the failure is
    // checked only for other users.
    if (geteuid() != 0) {
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(file + ": ")) << r.error();
        EXPECT_EQ(read(file), "former");
    }
    // Missing folders are made, as every body writer makes them.
    ASSERT_TRUE(body_project_save(st, path("no/such/p.json")));
    EXPECT_TRUE(std::filesystem::is_regular_file(path("no/such/p.json")));
}

}  // namespace
}  // namespace zunt::body
