#pragma once
// Inside the script API: what one builtin body receives, and the lookup of the bodies built so far
// by name.

#include <optional>
#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

struct DawCall {
    DawState& state;
    DawEngine& engine;  // the engine the call started with; lock it around every use
    std::string_view name;
    std::span<const DawValue> args;
};

using DawArm = DawResult (*)(DawCall& call);

// The body of a builtin of the name table; null when it is not built yet.
DawArm daw_arm(std::string_view name);

// The position of a name in the name table; none for names outside it.
std::optional<std::size_t> daw_name_index(std::string_view name);
// The family prefix a name begins with; none for names outside every family.
std::optional<std::string_view> daw_family_of(std::string_view name);

}  // namespace zunt::daw
