/*
 * Checks the preset table by itself and against the parameter table. One test looks up effects by
 * exact name and compares counts and end entries, one walks every preset to match its pairs with
 * the effect's parameters, and one compares chosen values with their literals. The link between
 * the tables is plain text, so a misspelt parameter shows up here and not when compiling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "zunt/daw/fx_params.hpp"
#include "zunt/daw/fx_presets.hpp"

namespace zunt::daw {
namespace {

TEST(FxPresets, TablesByExactEffectName) {
    struct Case {
        std::string_view effect;
        std::size_t count;
        std::string_view first, last;
    };
    // The cases with a count of 0 cover effects that have parameters but no presets, and a name
    // that differs only in case.
    for (const Case& c : {Case{"Ducker", 4, "Kick duck", "Tight gate"},
                          Case{"Vocoder", 14, "Classic Robot", "Sample Stutter"},
                          Case{"Vurorez Uviziredur", 13, "Init", "Sub Rattler"},
                          Case{"Dazevevaz", 20, "Clean Sparkle", "Worship Ambient"},
                          Case{"EQ", 0, "", ""}, Case{"Reverb", 0, "", ""},
                          Case{"ducker", 0, "", ""}}) {
        SCOPED_TRACE(c.effect);
        const auto presets = fx_presets_for(c.effect);
        ASSERT_EQ(presets.size(), c.count);
        // Calling front() or back() on an empty span is undefined, so these cases stop here.
        if (c.count == 0) continue;
        EXPECT_EQ(presets.front().name, c.first);
        EXPECT_EQ(presets.back().name, c.last);
    }
    for (const FxPreset& p : fx_presets_for("Dazevevaz")) EXPECT_TRUE(p.pairs.empty()) << p.name;
}

TEST(FxPresets, EveryPairNamesAParameterOfItsEffectOnce) {
    for (std::string_view effect : {"Ducker", "Vocoder", "Vurorez Uviziredur", "Dazevevaz"}) {
        const auto specs = fx_param_specs(effect);
        std::set<std::string_view> preset_names;
        for (const FxPreset& p : fx_presets_for(effect)) {
            EXPECT_TRUE(preset_names.insert(p.name).second) << p.name;
            std::set<std::string_view> seen;
            for (const FxPresetPair& pair : p.pairs) {
                SCOPED_TRACE(std::string(p.name) + " " + std::string(pair.param));
                // The insert reports false for a name already in the set, which catches a
                // parameter listed twice in one preset.
                EXPECT_TRUE(seen.insert(pair.param).second);
                EXPECT_TRUE(std::ranges::any_of(
                    specs, [&](const FxParamSpec& s) { return s.name == pair.param; }));
                EXPECT_GE(pair.value, 0.0f);
                EXPECT_LE(pair.value, 1.0f);
            }
        }
    }
}

TEST(FxPresets, ValuesAreTheWrittenDecimals) {
    const FxPreset& zado = fx_presets_for("Vurorez Uviziredur")[1];
    ASSERT_EQ(zado.name, "Zadodaveza");
    // Stops the test before index 16 is read if the preset has become shorter.
    ASSERT_EQ(zado.pairs.size(), 17u);
    EXPECT_EQ(zado.pairs[2].param, "table");
    EXPECT_EQ(zado.pairs[2].value, 0.7083f);
    EXPECT_EQ(zado.pairs[16].param, "grand");
    EXPECT_EQ(zado.pairs[16].value, 0.1f);
    const FxPreset& speaker = fx_presets_for("Vocoder")[8];
    ASSERT_EQ(speaker.name, "Small Speaker");
    EXPECT_EQ(speaker.pairs.back().param, "mix");
    EXPECT_EQ(speaker.pairs.back().value, 0.85f);
    const FxPreset& gate = fx_presets_for("Ducker")[3];
    EXPECT_EQ(gate.pairs[0].value, 1.0f);
    EXPECT_EQ(fx_presets_for("Vurorez Uviziredur")[0].pairs.size(), 1u);
}

}  // namespace
}  // namespace zunt::daw
