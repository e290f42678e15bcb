/*
 * Checks the recipe document in both directions: a recipe becomes JSON, then text, and the text is
 * parsed and turned back into a recipe. The writer is pinned to an exact text and tried in compact
 * and indented form, while tables of small documents show how the reader treats missing, mistyped
 * and out-of-range values. A Python run confirms that another JSON reader accepts the same text.
 */
#include "zunt/body/recipe_json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "zunt/common/test_dir.hpp"

namespace zunt::body {
namespace {

// The default recipe with the source that `body_src_add()` makes, written compactly.
constexpr const char* kDefaultWithOneSource =
    "{\"format\":\"zunt-body/1\",\"params\":{\"arm_span\":1.0,\"band\":6.0,\"build\":1.0,\"c_air\":343.0,\"c_b"
    "ody\":1.0,\"coupling\":1.0,\"crease_depth\":3.5,\"crease_levels\":3.0,\"crease_min\":60.0,\"crease_m"
    "ode\":0.0,\"crease_tol\":2.0,\"crease_width\":5.0,\"damping\":0.002,\"decimate\":0.0,\"detail_level\""
    ":1.0,\"drive_mode\":1.0,\"drive_tau\":0.01,\"head_scale\":1.0,\"height\":1.7,\"iso\":0.0,\"margin\":16"
    ".0,\"mem_every\":8.0,\"mem_time\":3.0,\"mic_dist\":0.15,\"mic_sep\":0.18,\"noise_amp\":1.2,\"noise_fr"
    "eq\":60.0,\"reinit_every\":20.0,\"relief\":0.008,\"rho_body\":4.0,\"seal\":3.0,\"sig_dur\":0.5,\"sig_e"
    "xcite\":1.0,\"sig_rho\":40.0,\"sig_sr\":16000.0,\"smooth\":3.0,\"sponge\":8.0,\"sr\":22050.0,\"steps\":"
    "800.0,\"stiffness\":1.0,\"tension\":0.5,\"threshold\":0.0,\"up\":2.0,\"wav_bits\":16.0,\"wav_gain\":0."
    "9,\"wav_gap\":0.25,\"wav_repeat\":4.0},\"sources\":[{\"amp\":1.0,\"duration\":0.019999999552965164,\""
    "freq\":220.0,\"name\":\"src0\",\"phase\":0.0,\"pos\":[0.0,1.0,0.0],\"start\":0.0,\"waveform\":\"ricker\"}"
    "]}";

// The first three numbers are the position, the fourth the waveform index and the last the
// frequency, as the pos, waveform and freq entries of the expected text show.
BodyRecipe default_with_one_source() {
    BodyState st;
    body_sources_add(st, 0, 1, 0, 0, 220);
    return st.recipe;
}

// The recipe written in one form and read back.
BodyRecipe read_back(const BodyRecipe& recipe, bool indented) {
    // Failures throw because this function returns a value, and GoogleTest's fatal assertions work
    // only in functions that return void.
    const std::string text = body_json_text(body_recipe_to_json(recipe), indented);
    auto doc = body_json_parse(text);
    if (!doc) throw std::runtime_error("written text does not parse: " + text);
    auto back = body_recipe_from_json(*doc);
    if (!back) throw std::runtime_error(back.error());
    return *back;
}

// Comparing with a literal pins what a round trip cannot see: the sorted keys, the missing spaces
// and the .0 on whole numbers.
TEST(RecipeJson, DefaultRecipeTextReadsBackEqual) {
    const BodyRecipe recipe = default_with_one_source();
    EXPECT_EQ(body_json_text(body_recipe_to_json(recipe), false), kDefaultWithOneSource);
    EXPECT_EQ(read_back(recipe, false), recipe);
}

TEST(RecipeJson, EveryFieldRoundTripsInBothForms) {
    BodyRecipe recipe;
    body_params_set(recipe.params, "damping", 0.1234567);
    body_params_set(recipe.params, "threshold", -1.75);
    BodySource s;
    // The quote, the line feed and the control byte each need an escape in JSON, so the name tests
    // the string writer. The coordinates below add very small, negative and very large floats.
    s.name = "a \"quoted\"\n\x01 name";
    s.x = 1e-7f;
    s.y = -3.25f;
    s.z = 1e30f;
    s.freq = 39999.5f;
    s.amp = -0.3f;
    s.phase = 6.283185f;
    s.start = 0.125f;
    s.duration = 3;
    s.wave = 2;
    recipe.sources = {s, BodySource{}};
    for (bool indented : {false, true}) EXPECT_EQ(read_back(recipe, indented), recipe);
}

TEST(RecipeJson, IndentedFormUsesTwoSpaces) {
    // The keys are given as b, a, c but come out sorted, because nlohmann::json keeps its objects
    // in key order.
    nlohmann::json doc = {{"b", nlohmann::json::array({1.5, nullptr})},
                          {"a", nlohmann::json::object()},
                          {"c", nlohmann::json::array()}};
    EXPECT_EQ(body_json_text(doc, true),
              "{\n  \"a\": {},\n  \"b\": [\n    1.5,\n    null\n  ],\n  \"c\": []\n}");
    EXPECT_EQ(body_json_text(f32x3_to_json({NAN, INFINITY, 2}), false), "[null,null,2.0]");
}

using RecipeFileTest = TempDirTest;

TEST_F(RecipeFileTest, PythonReadsFortySevenParameters) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string path = this->path("recipe.json");
    // The temporary stream closes at the end of this statement, so Python finds the complete file.
    std::ofstream(path) << body_json_text(body_recipe_to_json(default_with_one_source()), false);
    // The script's exit status carries the verdict: 0 only if there are 47 parameters and the
    // first source has a frequency of 220.
    const std::string cmd = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                            "sys.exit(0 if len(d['params'])==47 and d['sources'][0]['freq']==220.0 "
                            "else 1)\" " + path;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// A document and what reading it should give. In rows that name a failure the numbers are
// placeholders that the loop never compares.
struct ReadCase {
    const char* text;
    const char* failure;  // empty when the document reads
    double height, steps, sr;
    std::size_t sources;
};

TEST(RecipeJson, ReaderCases) {
    // The fourth text mixes several rules: height 5 is cut to 2.4, steps 10 is raised to 50, the
    // unknown volume is ignored, and sr given as a string keeps 22050. In the last, three entries
    // that are hardly sources still count as three.
    const ReadCase cases[] = {
        {"{\"params\":{}}", "", 1.7, 800, 22050, 0},
        {"{}", "missing params", 0, 0, 0, 0},
        {"[]", "missing params", 0, 0, 0, 0},
        {"3", "missing params", 0, 0, 0, 0},
        {"{\"params\":{\"height\":5,\"steps\":10,\"volume\":3,\"sr\":\"44100\"}}", "", 2.4, 50,
         22050, 0},
        {"{\"params\":[1,2],\"sources\":{\"a\":1}}", "", 1.7, 800, 22050, 0},
        {"{\"params\":{},\"sources\":[1,{},null]}", "", 1.7, 800, 22050, 3},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = body_json_parse(c.text);
        ASSERT_TRUE(doc);
        auto r = body_recipe_from_json(*doc);
        if (*c.failure) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.failure);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(body_params_get(r->params, "height"), c.height);
        EXPECT_EQ(body_params_get(r->params, "steps"), c.steps);
        EXPECT_EQ(body_params_get(r->params, "sr"), c.sr);
        // The count stays at 47 even for the text with an unknown name, so reading adds no
        // parameter.
        EXPECT_EQ(r->params.size(), 47u);
        EXPECT_EQ(r->sources.size(), c.sources);
    }
}

TEST(RecipeJson, SourceFieldCases) {
    // Each row is a single source and the value that one field should have. 1e39 is past the range
    // of a 32-bit float and ends as 0 for amp and x, but as the lower limit 1 for freq. The
    // default duration is expected as 0.02f because the double 0.02 is a different number and the
    // comparison is exact.
    const struct {
        const char* source;
        const char* field;
        double want;
    } cases[] = {
        {"{\"freq\":0}", "freq", 1},
        {"{\"freq\":50000}", "freq", 40000},
        {"{}", "freq", 220},
        {"{\"freq\":\"300\"}", "freq", 220},
        {"{\"freq\":1e39}", "freq", 1},
        {"{\"duration\":-1}", "dur", 0},
        {"{}", "dur", 0.02f},
        {"{\"start\":-2}", "start", 0},
        {"{\"amp\":1e39}", "amp", 0},
        {"{}", "amp", 1},
        {"{\"waveform\":\"Ricker\"}", "wave", 0},
        {"{\"waveform\":\"sine_burst\"}", "wave", 1},
        {"{\"waveform\":\"impulse\"}", "wave", 2},
        {"{\"waveform\":2}", "wave", 0},
        {"{\"pos\":[1]}", "x", 1},
        {"{\"pos\":[1]}", "y", 0},
        {"{\"pos\":[1,\"2\",3,4]}", "z", 3},
        {"{\"pos\":[1,\"2\",3,4]}", "y", 0},
        {"{\"pos\":\"1,2,3\"}", "x", 0},
        {"{\"pos\":[-1e39,0,0]}", "x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto doc = body_json_parse(std::string("{\"params\":{},\"sources\":[") + c.source + "]}");
        ASSERT_TRUE(doc);
        auto r = body_recipe_from_json(*doc);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->sources.size(), 1u);
        EXPECT_EQ(*body_source_field(r->sources[0], c.field), c.want);
    }
    auto doc = body_json_parse("{\"params\":{},\"sources\":[{}, 7]}");
    auto r = body_recipe_from_json(*doc);
    EXPECT_EQ(r->sources[0].name, "src");
    EXPECT_EQ(r->sources[1].name, "src");
    EXPECT_EQ(r->sources[1].x, 0);
}

// The first four texts must be refused by the parser: nothing at all, text after the document,
// bytes that are not UTF-8, and a number past the range of a double.
TEST(RecipeJson, HostileTexts) {
    EXPECT_FALSE(body_json_parse(""));
    EXPECT_FALSE(body_json_parse("{\"params\":{}} x"));
    EXPECT_FALSE(body_json_parse("\xff\xfe"));
    EXPECT_FALSE(body_json_parse("{\"params\":{\"sr\":1e400}}"));
    // At 200,000 levels, a parser or writer that called itself once per level would risk running
    // out of stack. The text comes back unchanged, and as an array it still fails as a recipe for
    // want of params.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    auto doc = body_json_parse(deep);
    ASSERT_TRUE(doc);
    EXPECT_EQ(body_json_text(*doc, false), deep);
    EXPECT_FALSE(body_recipe_from_json(*doc));
}

}  // namespace
}  // namespace zunt::body
