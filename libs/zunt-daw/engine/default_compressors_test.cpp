/*
 * Checks that the default compressors are added once, at the front, with the right values, and
 * never over one that is already there. The chains are built with the real effect factory, and the
 * helpers reduce them to lists of names and values that can be compared whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dsp/basic_fx.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw {
namespace {

constexpr float kRate = 48000.0f;

std::vector<std::string> names(const FxChain& chain) {
    std::vector<std::string> out;
    for (const FxSlot& s : chain) out.push_back(s.name);
    return out;
}

// Values come in the order of the slot's parameters, so the expected lists must follow that order
// too.
std::vector<float> values(const FxSlot& slot) {
    std::vector<float> out;
    for (const FxParamSpec& p : slot.params) out.push_back(p.value);
    return out;
}

TEST(DefaultCompressors, AnEmptyChainGetsOneAtItsSettings) {
    struct Case {
        void (*ensure)(FxChain&, float);
        std::vector<float> values;
    };
    for (const Case& c : {Case{ensure_master_compressor, {0.833f, 0.0526f, 0.146f, 0.192f, 0.5417f}},
                          Case{ensure_track_compressor, {0.767f, 0.079f, 0.06f, 0.13f, 0.5417f}}}) {
        FxChain chain;
        c.ensure(chain, kRate);
        // The second call must add nothing; the name check below would show two slots otherwise.
        c.ensure(chain, kRate);
        ASSERT_EQ(names(chain), std::vector<std::string>{"Compressor"});
        EXPECT_EQ(values(chain[0]), c.values);
        EXPECT_FALSE(chain[0].bypass);
        // The effect holds the same values as the slot.
        const auto& comp = dynamic_cast<const dsp::CompressorEffect&>(*chain[0].effect);
        // Reads the setting back from the effect itself: 0.833 on the slot must be about -10 dB
        // inside, and 0.767 about -14 dB.
        EXPECT_FLOAT_EQ(comp.settings().threshold_db, c.values[0] * 60.0f - 60.0f);
        EXPECT_FLOAT_EQ(comp.settings().makeup_db, c.values[4] * 24.0f - 12.0f);
    }
}

TEST(DefaultCompressors, GoesInFrontAndOnlyAnExactNameCounts) {
    FxChain chain;
    chain.push_back(*fx_create("EQ", kRate));
    chain.push_back(*fx_create("Delay", kRate));
    ensure_track_compressor(chain, kRate);
    EXPECT_EQ(names(chain), (std::vector<std::string>{"Compressor", "EQ", "Delay"}));

    FxChain master;
    FxSlot other = *fx_create("Compressor", kRate);
    // Only the case differs, so this slot must not count as a compressor and a second one goes in
    // front.
    other.name = "compressor";
    master.push_back(std::move(other));
    ensure_master_compressor(master, kRate);
    EXPECT_EQ(names(master), (std::vector<std::string>{"Compressor", "compressor"}));

    FxChain held;
    held.push_back(*fx_create("Reverb", kRate));
    held.push_back(*fx_create("Compressor", kRate));
    ensure_master_compressor(held, kRate);
    EXPECT_EQ(names(held), (std::vector<std::string>{"Reverb", "Compressor"}));
    // The master table would have written 0.833 here, so 0.7 shows that neither the values nor the
    // place of the existing slot changed.
    EXPECT_EQ(held[1].params[0].value, 0.7f) << "a compressor already there keeps its values";
}

}  // namespace
}  // namespace zunt::daw
