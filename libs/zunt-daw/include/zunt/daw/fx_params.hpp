#pragma once
// The parameter table of the workstation's effects: for each display name its parameters in
// order with their defaults. The order is the parameter index of the script side and the order of
// a saved slot's (name, value) pairs. The table is static; a slot copies it and changes the copy.

#include <span>
#include <string_view>

namespace zunt::daw {

struct FxParamSpec {
    std::string_view name;  // static text, compared byte for byte
    float value = 0;        // 0..1
};

// The table of one effect by exact display name ("EQ", not "eq"); empty for any other name.
std::span<const FxParamSpec> fx_param_specs(std::string_view effect_name);

// The display names of the effects the table knows, in table order.
std::span<const std::string_view> fx_effect_names();

}  // namespace zunt::daw
