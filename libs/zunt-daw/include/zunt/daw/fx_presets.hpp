#pragma once
// The built-in parameter presets of the effects that have them, chosen by the effect's exact
// display name. A preset names only the parameters it changes, as (name, value 0..1) pairs; a
// host resets the slot to its defaults and then applies the pairs whose names the slot has. The
// guitar rig's presets are names alone: its own node settings come through its command.

#include <span>
#include <string_view>

namespace zunt::daw {

struct FxPresetPair {
    std::string_view param;
    float value = 0;
};

struct FxPreset {
    std::string_view name;
    std::span<const FxPresetPair> pairs;
};

// The presets of an effect in their fixed order; empty for an effect without presets.
std::span<const FxPreset> fx_presets_for(std::string_view effect_name);

}  // namespace zunt::daw
