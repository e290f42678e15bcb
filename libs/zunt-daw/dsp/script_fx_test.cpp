/*
 * Exercises the Script FX effect from script text to samples, and the saved slots built around it.
 * Scripts are compiled for real and short interleaved blocks are processed in place, so the
 * expected numbers follow from the channel rules and the knob scaling. Other tests read the state
 * back through the params, config, path and error queries after good and failed loads. The last
 * two go through slot creation, checking restored parameter values and that parameter names remain
 * readable after reloads.
 */
#include "script_fx.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kScriptFxRate = 48000.0f;

std::unique_ptr<ScriptFx> fx_of(std::string_view source) {
    auto fx = std::make_unique<ScriptFx>(kScriptFxRate);
    auto r = fx->load_source(source);
    // The streamed message is evaluated only when the expectation fails, so error() is read only
    // when there is an error.
    EXPECT_TRUE(r) << r.error();
    return fx;
}

TEST(ScriptFx, ChannelsFollowWhatTheScriptWrites) {
    struct Case {
        std::string source;
        float left, right;  // from the frame (0.5, -0.25)
    };
    // The first two scripts write no output variable, so the input passes through. `out = l + r`
    // gives 0.5 - 0.25 = 0.25 on both sides. In the last case the default 5 in the range 0 to 10
    // is stored as 0.5 and scaled back to 5, while 48000 / 100000 gives 0.48.
    const std::vector<Case> cases = {
        {"", 0.5f, -0.25f},
        {"y = 3", 0.5f, -0.25f},
        {"out = l + r", 0.25f, 0.25f},
        {"out_l = r", -0.25f, -0.25f},
        {"out_r = 1", 0.5f, 1},
        {"out = 9\nout_r = out", 0.5f, 9},
        {"param g 0.5\nout = l * g", 0.25f, 0.25f},
        {"param g 5 0 10\nout_l = g\nout_r = sr / 100000", 5, 0.48f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto fx = fx_of(c.source);
        std::vector<float> block = {0.5f, -0.25f};
        fx->process(block);
        EXPECT_FLOAT_EQ(block[0], c.left);
        EXPECT_FLOAT_EQ(block[1], c.right);
    }
}

TEST(ScriptFx, KnobsSetTheirVariablesAndAnOddLastSampleStays) {
    auto fx = fx_of("param g 0.5 0 2\nout = l * g");
    // Values are normalised: 0.25 in the range 0 to 2 makes g = 0.5. The NaN and the unknown name
    // that follow must leave it so.
    fx->set_param("g", 0.25f);
    fx->set_param("g", NAN);
    fx->set_param("other", 1.0f);
    std::vector<float> block = {1, 1, 2, 2, 3, 3, 7};
    fx->process(block);
    // Seven samples make three frames; the unpaired 7 is not touched.
    EXPECT_EQ(block, (std::vector<float>{0.5f, 0.5f, 1, 1, 1.5f, 1.5f, 7}));
    // 9 is clamped to 1, the top of the range, so g becomes 2.
    fx->set_param("g", 9.0f);
    std::vector<float> one = {1, 1};
    fx->process(one);
    EXPECT_EQ(one, (std::vector<float>{2, 2}));
}

TEST(ScriptFx, ReinstallingKeepsValuesByName) {
    auto fx = fx_of("param mix 0.5\nparam old 0.1\nout = l * mix");
    fx->set_param("mix", 0.8f);
    // `mix` keeps 0.8 although its position and default changed, `drive` and `big` start from
    // their defaults (5 in 0 to 10 is 0.5), and `old` disappears.
    ASSERT_TRUE(fx->load_source("param drive 0.3\nparam big 5 0 10\nparam mix 0.2\nout = l * mix"));
    EXPECT_EQ(fx->query("params"),
              R"([["drive",0.30000001192092896],["big",0.5],["mix",0.800000011920929]])");
    // A failed source keeps the running one and reports why.
    EXPECT_TRUE(fx->command("load_source", {}, "out = l +").empty());
    EXPECT_EQ(fx->query("error"), "line 1: unexpected None");
    // The gain is still 0.8 after the failed load, which shows that the program and its values
    // both survived.
    std::vector<float> block = {1, 1};
    fx->process(block);
    EXPECT_FLOAT_EQ(block[0], 0.8f);
    EXPECT_EQ(fx->command("load_source", {}, "out = l"), std::vector<double>{1.0});
    // A successful install clears the earlier error, and a script without knobs leaves the
    // parameter list empty.
    EXPECT_EQ(fx->query("error"), "");
    EXPECT_EQ(fx->query("params"), "[]");
}

TEST(ScriptFx, ConfigCarriesPathAndSource) {
    ScriptFx fx(kScriptFxRate);
    EXPECT_EQ(fx.query("params"), "[]");
    EXPECT_EQ(fx.query("config"), R"({"path":"","source":""})");
    std::vector<float> block = {0.5f, 0.5f};
    // With no program there is no knob to set, so this call must have no effect and must not fail.
    fx.set_param("g", 1.0f);
    fx.process(block);
    EXPECT_EQ(block, (std::vector<float>{0.5f, 0.5f}));  // no program: passes through
    EXPECT_EQ(fx.command("load_config", {},
                         R"({"path":"fx/half.dsp","source":"param g 0.5\nout = l * g"})"),
              std::vector<double>{1.0});
    EXPECT_EQ(fx.query("path"), "fx/half.dsp");
    EXPECT_EQ(fx.query("config"), R"({"path":"fx/half.dsp","source":"param g 0.5\nout = l * g"})");
    // Not JSON: nothing changes.
    EXPECT_TRUE(fx.command("load_config", {}, "out = l").empty());
    EXPECT_EQ(fx.query("path"), "fx/half.dsp");
    // Without a path the path is cleared.
    EXPECT_EQ(fx.command("load_config", {}, R"({"source":"out = r"})"), std::vector<double>{1.0});
    EXPECT_EQ(fx.query("path"), "");
    EXPECT_TRUE(fx.command("other", {}, "").empty());
    EXPECT_EQ(fx.query("other"), "");
    // A source that never compiled is still what the configuration reports.
    ScriptFx broken(kScriptFxRate);
    // The load fails, but the path was stored before compiling and the source is kept because no
    // program exists.
    EXPECT_TRUE(
        broken.command("load_config", {}, R"({"path":"b.dsp","source":"out = ("})").empty());
    EXPECT_EQ(broken.query("config"), R"({"path":"b.dsp","source":"out = ("})");
}

TEST(ScriptFx, SavedSlotsComeBackUnderTheirName) {
    FxDoc doc;
    doc.name = "Half";
    doc.config = R"({"path":"fx/half.dsp","source":"param g 0.5\nparam h 0.1\nout = l * g"})";
    // Covers three saved values: one in range, one for a knob the script lacks, which is dropped,
    // and one above the range, which is clamped to 1.
    doc.params = {{"g", 0.25f}, {"nope", 1.0f}, {"h", 7.0f}};
    doc.bypass = true;
    auto slot = fx_slot_from_doc(doc, std::nullopt, kScriptFxRate);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->name, "Half");
    EXPECT_TRUE(slot->bypass);
    ASSERT_EQ(slot->params.size(), 2u);
    EXPECT_EQ(slot->params[0].name, "g");
    EXPECT_EQ(slot->params[0].value, 0.25f);
    EXPECT_EQ(slot->params[1].value, 1.0f);
    // The effect itself must hold the restored values, not just the slot's list.
    EXPECT_EQ(slot->effect->query("params"), R"([["g",0.25],["h",1.0]])");
    EXPECT_EQ(slot->effect->query("path"), "fx/half.dsp");
    // A configuration without a script, or an unknown name without one, makes nothing.
    doc.config = R"({"path":"x"})";
    EXPECT_FALSE(fx_slot_from_doc(doc, std::nullopt, kScriptFxRate));
    doc.config = "";
    EXPECT_FALSE(fx_slot_from_doc(doc, std::nullopt, kScriptFxRate));
    // Effects of the table keep their own way.
    doc.name = "Delay";
    // The name belongs to a built-in effect here, so the script in the configuration must not turn
    // it into a Script FX.
    doc.config = R"({"source":"out = 1"})";
    auto delay = fx_slot_from_doc(doc, std::nullopt, kScriptFxRate);
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->effect->name(), "Delay");
}

TEST(ScriptFx, SlotNamesOutliveReloads) {
    auto slot = script_fx_slot_from_config(
        "S", R"({"source":"param long_knob_name_here 0.5\nout = l"})", kScriptFxRate);
    ASSERT_TRUE(slot);
    auto* fx = dynamic_cast<ScriptFx*>(slot->effect.get());
    ASSERT_NE(fx, nullptr);
    // Each reload replaces the program before it, so the slot's first name can only be read
    // afterwards if it does not live in the program that introduced it.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(fx->load_source(fmt::format("param other_knob_{} 0.5\nout = l", i)));
    EXPECT_EQ(slot->params[0].name, "long_knob_name_here");
    EXPECT_EQ(fx->param_specs()[0].name, "other_knob_19");
}

}  // namespace
}  // namespace zunt::daw::dsp
