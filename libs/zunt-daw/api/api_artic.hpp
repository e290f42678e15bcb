#pragma once
// Inside the script API: the dispatcher of the "daw_artic_" family, the articulation tool's six
// builtins (begin, prompt, system, apply, info, end). The run they share lives in the DawState.

#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_artic_dispatch(DawState& state, std::string_view name,
                             std::span<const DawValue> args);

}  // namespace zunt::daw
