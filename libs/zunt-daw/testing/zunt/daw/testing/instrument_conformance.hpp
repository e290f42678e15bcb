#pragma once
// Test helper: the rules every instrument follows, checked once here and joined by each
// instrument's own test: rendering an empty buffer, silence without notes, an odd trailing float
// left alone, parameter clamping, the not-a-number and infinity rule, get_param against params,
// load_params(save_params()) round trips, and the defaults of the operations the instrument does
// not define.
//
//     TEST(MySynth, Conforms) {
//         check_instrument_conformance([] { return std::make_unique<MySynth>(48000.0f); },
//                                      {.defines_presets = true});
//     }

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "zunt/daw/instrument.hpp"

namespace zunt::daw::testing {

struct ConformanceTraits {
    // The sampler and the script synthesiser clamp infinities like any value (+inf acts as 1);
    // every other instrument ignores them as it ignores NaN.
    bool clamps_infinities = false;
    // Operations the instrument defines itself; their defaults are not checked.
    bool defines_tempo = false;
    bool defines_variants = false;
    bool defines_presets = false;  // preset_names and load_preset
    bool defines_preset_groups = false;
    bool defines_programs = false;  // source_path, program_names, program, set_program, banks
    bool defines_command = false;   // command and query
    bool defines_curve = false;
    bool defines_randomize = false;
    std::uint8_t probe_key = 60;  // a key the instrument sounds
    // The instrument saves only what differs from its resting values, so a snapshot may list
    // fewer entries than `params` (the round trip must still restore every value).
    bool saves_changes_only = false;
};

using InstrumentFactory = std::function<std::unique_ptr<Instrument>()>;

namespace conformance_checks {

inline std::vector<float> param_values(const Instrument& inst) {
    std::vector<float> values;
    for (const Param& p : inst.params()) values.push_back(p.value);
    return values;
}

// The value a parameter holds after setting `set` on a fresh instrument.
inline std::optional<float> value_after(const InstrumentFactory& make, std::string_view name,
                                        float first, std::optional<float> then = std::nullopt) {
    auto inst = make();
    inst->set_param(name, first);
    if (then) inst->set_param(name, *then);
    return inst->get_param(name);
}

inline void check_parameters(const InstrumentFactory& make, const ConformanceTraits& traits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto inst = make();
    for (const Param& p : inst->params()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_EQ(inst->get_param(p.name), p.value);
        EXPECT_EQ(value_after(make, p.name, 2.0f), value_after(make, p.name, 1.0f));
        EXPECT_EQ(value_after(make, p.name, -1.0f), value_after(make, p.name, 0.0f));
        EXPECT_EQ(value_after(make, p.name, 0.25f, nan), value_after(make, p.name, 0.25f));
        if (traits.clamps_infinities) {
            EXPECT_EQ(value_after(make, p.name, 0.25f, inf), value_after(make, p.name, 1.0f));
            EXPECT_EQ(value_after(make, p.name, 0.25f, -inf), value_after(make, p.name, 0.0f));
        } else {
            EXPECT_EQ(value_after(make, p.name, 0.25f, inf), value_after(make, p.name, 0.25f));
            EXPECT_EQ(value_after(make, p.name, 0.25f, -inf), value_after(make, p.name, 0.25f));
        }
    }
    EXPECT_EQ(inst->get_param("no such parameter \x01"), std::nullopt);
    const auto before = param_values(*inst);
    inst->set_param("no such parameter \x01", 0.5f);
    EXPECT_EQ(param_values(*inst), before);

    // A snapshot restores the same values into a fresh instrument.
    float v = 0.1f;
    for (const Param& p : inst->params()) {
        inst->set_param(p.name, v);
        v = v >= 0.85f ? 0.1f : v + 0.13f;
    }
    auto copy = make();
    copy->load_params(inst->save_params());
    if (traits.saves_changes_only) {
        // Values within 0.001 of their resting value may be left out and restored at rest.
        const auto restored = param_values(*copy), set = param_values(*inst);
        ASSERT_EQ(restored.size(), set.size());
        for (std::size_t i = 0; i < set.size(); ++i) EXPECT_NEAR(restored[i], set[i], 0.001f) << i;
        return;
    }
    EXPECT_EQ(param_values(*copy), param_values(*inst));
    const auto saved = inst->save_params();
    const auto listed = inst->params();
    ASSERT_EQ(saved.size(), listed.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].name, listed[i].name);
        EXPECT_EQ(saved[i].value, listed[i].value);
    }
}

inline void check_buffers(const InstrumentFactory& make, const ConformanceTraits& traits) {
    auto inst = make();
    std::vector<float> buffer(129, 0.0f);
    inst->render(std::span<float>(buffer.data(), 0));
    inst->render(std::span<float>(buffer.data(), 128));
    for (float s : buffer) ASSERT_EQ(s, 0.0f) << "an instrument without notes must stay silent";
    inst->note_on(traits.probe_key, 1.0f);
    buffer.back() = 7.25f;
    for (int i = 0; i < 8; ++i) inst->render(buffer);
    EXPECT_EQ(buffer.back(), 7.25f) << "an odd trailing float is left alone";
    inst->all_notes_off();
}

inline void check_defaults(const InstrumentFactory& make, const ConformanceTraits& traits) {
    auto inst = make();
    const auto before = param_values(*inst);
    if (!traits.defines_variants) {
        EXPECT_TRUE(inst->variant_names().empty());
        EXPECT_EQ(inst->variant(), 0u);
        inst->set_variant(3);
        EXPECT_EQ(inst->variant(), 0u);
    }
    if (!traits.defines_presets) {
        EXPECT_TRUE(inst->preset_names().empty());
        inst->load_preset("anything");
    }
    if (!traits.defines_preset_groups) {
        EXPECT_TRUE(inst->preset_groups().empty());
    }
    if (!traits.defines_programs) {
        EXPECT_EQ(inst->source_path(), "");
        EXPECT_TRUE(inst->program_names().empty());
        EXPECT_EQ(inst->program(), 0u);
        inst->set_program(5);
        EXPECT_EQ(inst->program(), 0u);
        EXPECT_FALSE(inst->select_bank_program(0, 1, false));
    }
    if (!traits.defines_command) {
        const double numbers[] = {1.0, 2.0};
        EXPECT_TRUE(inst->command("anything", numbers, "text").empty());
        EXPECT_EQ(inst->query("config"), "");
    }
    if (!traits.defines_curve) {
        EXPECT_TRUE(inst->curve("anything", 16).empty());
    }
    if (!traits.defines_randomize) {
        EXPECT_FALSE(inst->randomize(7));
    }
    if (!traits.defines_tempo) inst->set_tempo(90.0);
    EXPECT_EQ(param_values(*inst), before) << "a default operation changed the parameters";
}

}  // namespace conformance_checks

inline void check_instrument_conformance(const InstrumentFactory& make,
                                         const ConformanceTraits& traits = {}) {
    {
        SCOPED_TRACE("buffers");
        conformance_checks::check_buffers(make, traits);
    }
    {
        SCOPED_TRACE("parameters");
        conformance_checks::check_parameters(make, traits);
    }
    {
        SCOPED_TRACE("defaults");
        conformance_checks::check_defaults(make, traits);
    }
}

}  // namespace zunt::daw::testing
